/*
 * Turns mouse, wheel and arrow-key input into slider changes, each bracketed by a drag
 * notification. Presses and double-clicks pass through notifyInteractionStart, which first ends a
 * held run of steps and then runs onInteractionStart. Wheel and keys meet in stepBy, which keeps
 * one notification in heldDrag from step to step until the timer finds the run idle. Callbacks and
 * listeners may destroy the slider, so a SafePointer is checked before members are touched after
 * such a call.
 */
#include "FeelSlider.h"

namespace orvex::ui
{
    namespace
    {
        // Closes a drag notification, unless the slider went away inside it: the notification
        // would then touch a destroyed slider, so it is abandoned instead.
        void closeDragNotification (std::unique_ptr<juce::Slider::ScopedDragNotification> drag, bool sliderExists)
        {
            // release() gives up ownership without running the destructor, which is what would
            // report the drag end; otherwise the unique_ptr reports it on leaving this function.
            if (! sliderExists)
                drag.release();
        }

        // True when mods contains the flag, whatever other keys are held with it.
        bool includesFlag (const juce::ModifierKeys& mods, const juce::ModifierKeys& flag)
        {
            return mods.testFlags (flag.getRawFlags());
        }
    }

    // Marks an interaction in progress for its lifetime; restores the former mark if the slider still exists.
    class FeelSlider::InteractionScope
    {
    public:
        explicit InteractionScope (FeelSlider& s)
            : slider (&s), wasInProgress (s.interactionInProgress)
        {
            s.interactionInProgress = true;
        }

        ~InteractionScope()
        {
            if (slider != nullptr)
                slider->interactionInProgress = wasInProgress;
        }

    private:
        juce::Component::SafePointer<FeelSlider> slider;
        // Scopes can nest: an inner one restores true, so the mark is cleared when the outermost
        // ends.
        bool wasInProgress;
    };

    FeelSlider::~FeelSlider()
    {
        // The held notification refers to this slider, so it is closed while every member is still
        // alive.
        endKeyboardGesture();
        onInteractionStart = nullptr;
    }

    void FeelSlider::setFeel (const FeelSettings& settings)
    {
        feel = settings;
        // The velocity figures are passed back unchanged; the final false stops a held key from
        // swapping the drag between absolute and velocity mode.
        setVelocityModeParameters (getVelocitySensitivity(), getVelocityThreshold(), getVelocityOffset(), false);

        // Settings without a default leave an earlier return value in place.
        if (feel.hasDefault)
            setDoubleClickReturnValue (true, feel.defaultValue, juce::ModifierKeys::altModifier);
    }

    void FeelSlider::setGestureParameter (juce::AudioProcessorParameter* parameter)
    {
        if (parameter == gestureParameter)
            return;

        endKeyboardGesture();
        gestureParameter = parameter;
    }

    // Resetting heldDrag comes last because the drag end reaches listeners, which may destroy the
    // slider. The pointer is already null by then, so a nested call cannot end the same drag
    // twice.
    void FeelSlider::endKeyboardGesture()
    {
        stopTimer();
        heldRun.closed();
        heldDrag.reset();
    }

    // Returns true only if the slider still exists and is enabled afterwards. A call made from
    // inside the callback is refused through notifying.
    bool FeelSlider::notifyInteractionStart (bool endPending)
    {
        if (notifying)
            return false;

        notifying = true;
        juce::Component::SafePointer<FeelSlider> safe (this);

        if (endPending)
            endKeyboardGesture();

        if (safe == nullptr)
            return false;

        if (onInteractionStart != nullptr)
        {
            // Runs a copy, since the callback may replace onInteractionStart or destroy the slider
            // that owns it.
            auto callback = onInteractionStart;
            callback();
        }

        if (safe == nullptr)
            return false;

        notifying = false;
        return isEnabled();
    }

    void FeelSlider::mouseDown (const juce::MouseEvent& e)
    {
        if (notifying)
            return;

        juce::Component::SafePointer<FeelSlider> safe (this);

        // Other buttons, or left and right together, end the run but are left to the base class
        // without an interaction notice.
        if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        {
            endKeyboardGesture();

            if (safe != nullptr)
                juce::Slider::mouseDown (e);

            return;
        }

        if (! notifyInteractionStart (true))
            return;

        // Makes startedDragging return at once for drags begun below; without it
        // onInteractionStart would run a second time for the same press.
        InteractionScope scope (*this);

        // Only the exact reset modifier resets: with another key held as well it is a drag.
        if (isDoubleClickReturnEnabled() && e.mods.withoutMouseButtons() == feelModifiers().reset)
        {
            auto drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

            // Starting the drag may already have destroyed the slider, and setValue may do so too,
            // hence the fresh check for the closing call.
            if (safe != nullptr)
                setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);

            closeDragNotification (std::move (drag), safe != nullptr);
            return;
        }

        // The base class is given the virtual position in place of the real one; both start at the
        // press.
        lastMousePos = virtualMousePos = e.position;
        fineActive = includesFlag (e.mods, feelModifiers().fine);
        juce::Slider::mouseDown (e);
    }

    void FeelSlider::mouseDrag (const juce::MouseEvent& e)
    {
        // The fine modifier may go down or up mid-drag: only the movement from then on is scaled.
        fineActive = includesFlag (e.mods, feelModifiers().fine);
        // With a factor of 0.25, 40 pixels of normal movement and then 40 fine ones put the
        // virtual point 40 + 10 = 50 pixels from the press. Scaling the movement and not the
        // distance is what avoids a jump when the key changes.
        virtualMousePos += (e.position - lastMousePos) * (fineActive ? (float) feel.fineDragFactor : 1.0f);
        lastMousePos = e.position;

        if (isEnabled())
            juce::Slider::mouseDrag (e.withNewPosition (virtualMousePos));
    }

    void FeelSlider::mouseUp (const juce::MouseEvent& e)
    {
        juce::Component::SafePointer<FeelSlider> safe (this);
        juce::Slider::mouseUp (e.withNewPosition (virtualMousePos));

        if (safe != nullptr)
            fineActive = false;
    }

    void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
    {
        if (notifying)
            return;

        if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        {
            if (notifyInteractionStart (true))
            {
                InteractionScope scope (*this);
                juce::Slider::mouseDoubleClick (e);
            }
        }
        else if (isEnabled())
        {
            juce::Slider::mouseDoubleClick (e);
        }
    }

    void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
    {
        // The base class handles the cases the grid steps do not cover, two- and three-value
        // sliders among them.
        if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
        {
            juce::Slider::mouseWheelMove (e, details);
            return;
        }

        // Some platforms deliver the same wheel event twice.
        const auto eventTime = e.eventTime.toMilliseconds();

        // Equal timestamps are the whole test: of two events in a row with the same millisecond,
        // the first counts.
        if (eventTime == lastWheelEventTime)
            return;

        lastWheelEventTime = eventTime;

        if (e.mods.isAnyMouseButtonDown() || getMinimum() >= getMaximum())
            return;

        const auto steps = wheel.stepsFor (details, eventTime);

        if (steps == 0)
        {
            // Slow smooth scrolling keeps the run alive.
            if (heldDrag != nullptr)
                lastStepMs = juce::Time::getMillisecondCounter();

            return;
        }

        juce::Component::SafePointer<FeelSlider> safe (this);
        // False keeps what was being typed, so the step starts from the typed value. Committing it
        // can run listeners, hence the check below.
        hideTextBox (false);

        // The wheel's fine key is Shift in every host.
        if (safe != nullptr)
            stepBy (steps, e.mods.isShiftDown());
    }

    bool FeelSlider::keyPressed (const juce::KeyPress& key)
    {
        if (! isEnabled())
            return false;

        const auto mods = key.getModifiers().withoutMouseButtons();

        // Arrows with any other modifier go to the base class.
        if (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        {
            const auto code = key.getKeyCode();
            const auto fine = mods.isShiftDown();

            if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            {
                stepBy (1, fine);
                return true;
            }

            if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            {
                stepBy (-1, fine);
                return true;
            }
        }

        return juce::Slider::keyPressed (key);
    }

    void FeelSlider::stepBy (int steps, bool fine)
    {
        if (notifying || ! isEnabled())
            return;

        // The callback runs for the first step of a run only; later steps find heldDrag set.
        if (heldDrag == nullptr && ! notifyInteractionStart (false))
            return;

        juce::Component::SafePointer<FeelSlider> safe (this);
        InteractionScope scope (*this);
        lastStepMs = juce::Time::getMillisecondCounter();

        if (heldDrag == nullptr)
        {
            creatingHeldDrag = true;
            auto drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

            if (safe == nullptr)
            {
                closeDragNotification (std::move (drag), false);
                return;
            }

            heldDrag = std::move (drag);
            creatingHeldDrag = false;

            if (gestureParameter != nullptr)
                heldRun.opened (*gestureParameter);
        }

        if (! isTimerRunning())
            startTimer (gestureCheckPeriodMs);

        // The proportional grid is measured along the slider's length, so it follows its skew.
        const auto value = applyGridSteps (getValue(), steps, feel, fine, getMinimum(), getMaximum(),
                                           [this] (double v) { return valueToProportionOfLength (v); },
                                           [this] (double proportion) { return proportionOfLengthToValue (proportion); });

        // Comes last because synchronous listeners may destroy the slider; the scope's destructor
        // checks for that itself.
        setValue (value, juce::sendNotificationSync);
    }

    void FeelSlider::timerCallback()
    {
        // Unsigned subtraction survives the counter's wrap: from 0xfffffff0 to 0x180 gives 0x190,
        // which is 400 ms.
        if (juce::Time::getMillisecondCounter() - lastStepMs >= gestureIdleEndMs)
            endKeyboardGesture();
    }

    void FeelSlider::startedDragging()
    {
        if (interactionInProgress)
            return;

        juce::Component::SafePointer<FeelSlider> safe (this);

        // A drag begun by another path ends the held run before it is announced.
        if (! creatingHeldDrag)
            endKeyboardGesture();

        if (safe != nullptr && onInteractionStart != nullptr)
        {
            auto callback = onInteractionStart;
            callback();
        }
    }

    double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
    {
        // Values set outside a drag and fine drags pass through unsnapped.
        if (dragMode == notDragging || fineActive)
            return attemptedValue;

        return snapToGridOrDefault (attemptedValue, feel.snapStep, feel.snapTolerance, feel.snapDefault, feel.snapDefaultDistance);
    }
}
