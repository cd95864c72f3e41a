/*
 * Lets a readout edit its parameter by drag, wheel, arrow keys, reset or typing. A drag moves the
 * knob inside a host gesture opened here, while wheel and key steps go through the coalescer,
 * which keeps a run of them in one gesture. A new interaction first ends what the previous one
 * left open, so gestures do not overlap. Ending a gesture or changing focus runs outside callbacks
 * that may destroy the label, which is why a SafePointer is checked after such calls before
 * members are touched again.
 */
#include "ValueLabel.h"

#include "Rounding.h"
#include "ThemePalette.h"
#include "UndoSteps.h"
#include "framework/GlassFont.h"

#include <cmath>

namespace pendra::ui
{
    using namespace ThemePalette;

    // The first text describes an editor that is still open, the second the label once a refused
    // draft has been dropped.
    const char* const ValueLabel::invalidDraftDescription = "Invalid value or unit. Correct the draft, or press Escape to cancel.";
    const char* const ValueLabel::invalidValueDescription = "Invalid value or unit. The parameter is unchanged.";

    namespace
    {
        constexpr int dragThresholdPixels = 4;
        constexpr double fineDragFactor = 0.1;
        // Pixels of travel for the whole range when no pixelsPerUnit is set.
        constexpr double proportionalDragPixels = 300.0;
    }

    ValueLabel::ValueLabel()
    {
        coalescer.setOnGestureStart ([this]
        {
            beginNamedStep();
            // Set after beginNamedStep, which clears it. The next gesture start on the parameter
            // is then counted as a step run.
            expectingStepRun = true;
        });
    }

    ValueLabel::~ValueLabel()
    {
        cancelPendingOpen();
        coalescer.endGesture();

        // The host needs an end for the gesture begun in mouseDrag, even when the label goes away
        // in the middle of a drag.
        if (gestureOpen && parameter != nullptr)
            parameter->endChangeGesture();

        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    void ValueLabel::setParameter (juce::RangedAudioParameter* newParameter)
    {
        if (newParameter == parameter)
            return;

        // Both gestures end while parameter still points to the old one, since endDragGesture
        // closes its gesture through that pointer.
        endDragGesture();
        coalescer.endGesture();

        if (knob != nullptr)
            knob->setGestureParameter (newParameter);

        if (parameter != nullptr)
            parameter->removeListener (this);

        parameter = newParameter;
        // The listener has left the old parameter, so no gesture end from it can clear these flags
        // any more.
        stepRunOpen = expectingStepRun = false;

        if (parameter != nullptr)
            parameter->addListener (this);

        coalescer.setTarget (parameter);
    }

    void ValueLabel::parameterGestureChanged (int, bool starting)
    {
        // Only the coalescer's own gestures count: the run began just after its start callback.
        if (starting)
        {
            // A drag or reset also starts a gesture here, but beginNamedStep has cleared the
            // expectation by then, so it is not taken for a step run.
            stepRunOpen = stepRunOpen || expectingStepRun;
            expectingStepRun = false;
        }
        else
        {
            stepRunOpen = false;
        }
    }

    void ValueLabel::beginNamedStep()
    {
        // Cleared even without an undo manager, because parameterGestureChanged relies on it to
        // tell gestures apart.
        expectingStepRun = false;

        if (undoManager == nullptr)
            return;

        beginUndoStep (*undoManager, undoName);
    }

    void ValueLabel::endDragGesture()
    {
        if (! gestureOpen)
            return;

        // Cleared before the host call, so a nested call finds nothing left to end. No member is
        // touched after endChangeGesture; callers check for themselves whether the label still
        // exists.
        gestureOpen = false;
        setColour (textColourId, textPrimary);

        if (parameter != nullptr)
            parameter->endChangeGesture();
    }

    // Ends the knob's own key run and drag before the readout starts editing. Returns false when
    // the label was destroyed on the way, and the caller must then return at once.
    bool ValueLabel::endKnobInteraction()
    {
        juce::Component::SafePointer<ValueLabel> safe (this);

        if (knob != nullptr)
        {
            knob->endKeyboardGesture();

            // The first call may have run callbacks, so both the label and its knob pointer are
            // checked again.
            if (safe != nullptr && knob != nullptr)
                knob->finishPendingDrag();
        }

        return safe != nullptr;
    }

    void ValueLabel::resetToDefault()
    {
        if (parameter == nullptr)
            return;

        // The local copy keeps the pointer that was checked, whatever happens to the member while
        // the undo step begins.
        auto* p = parameter;
        beginNamedStep();
        setParameterAsGesture (*p, p->getDefaultValue());
    }

    void ValueLabel::applyStepsToParameter (int steps, bool fine)
    {
        // parameter is a public field, so the target is set again here in case it was assigned
        // without setParameter.
        coalescer.setTarget (parameter);
        coalescer.applySteps (steps, feel, fine);
    }

    void ValueLabel::abandonEdit()
    {
        juce::Component::SafePointer<ValueLabel> safe (this);
        cancelPendingOpen();

        // Passing true discards the draft, so the old value stays.
        if (isBeingEdited())
            hideEditor (true);

        if (safe == nullptr)
            return;

        setInvalid (false);
        coalescer.endGesture();

        if (safe == nullptr)
            return;

        if (knob != nullptr)
            knob->endKeyboardGesture();

        if (safe == nullptr)
            return;

        // Drag events that still arrive after this must pass the threshold again and open a new
        // gesture.
        dragging = false;
        endDragGesture();
    }

    // Marks the editor, if one is open, and the label itself. The label's mark can outlast the
    // editor, which is how a draft refused on focus loss stays visible.
    void ValueLabel::setInvalid (bool on)
    {
        invalid = on;

        if (auto* textEditor = getCurrentTextEditor())
        {
            const auto colour = on ? juce::Colour (invalidColour) : active;
            textEditor->setColour (juce::TextEditor::outlineColourId, colour);
            textEditor->setColour (juce::TextEditor::focusedOutlineColourId, colour);
            textEditor->setDescription (on ? invalidDraftDescription : "");
        }

        setDescription (on ? invalidValueDescription : "");
        repaint();
    }

    void ValueLabel::openEditor()
    {
        // Otherwise a click still waiting for its delay could open the editor a second time after
        // this one is closed.
        cancelPendingOpen();
        showEditor();
    }

    bool ValueLabel::draftIsValid (const juce::String& draft) const
    {
        // Without a validator, any draft is accepted.
        return isValidDraft == nullptr || isValidDraft (draft);
    }

    //==============================================================================
    void ValueLabel::mouseEnter (const juce::MouseEvent&)
    {
        if (! hovered)
        {
            hovered = true;
            repaint();
        }
    }

    void ValueLabel::mouseExit (const juce::MouseEvent&)
    {
        if (hovered)
        {
            hovered = false;
            repaint();
        }
    }

    void ValueLabel::mouseDown (const juce::MouseEvent& e)
    {
        // The second press of a double-click lands here and stops the first click from opening the
        // editor.
        cancelPendingOpen();

        if (e.mods.isRightButtonDown() || ! isEnabled() || isBeingEdited() || knob == nullptr)
            return;

        juce::Component::SafePointer<ValueLabel> safe (this);

        // Taking focus makes other components lose theirs, and their handlers may destroy this
        // label.
        if (isShowing())
            grabKeyboardFocus();

        if (safe == nullptr || ! endKnobInteraction())
            return;

        coalescer.endGesture();

        if (safe == nullptr)
            return;

        dragging = false;
        resetDone = false;

        // Compared for equality, so an extra modifier held down prevents the reset. resetDone then
        // keeps this press from also dragging or opening the editor.
        if (parameter != nullptr && e.mods.withoutMouseButtons() == orvex::ui::feelModifiers().reset)
        {
            resetToDefault();

            if (safe != nullptr)
                resetDone = true;
        }
    }

    void ValueLabel::mouseDrag (const juce::MouseEvent& e)
    {
        if (resetDone || ! isEnabled() || isBeingEdited() || knob == nullptr || e.mods.isRightButtonDown())
            return;

        if (! dragging)
        {
            // Distance counts in any direction, although only vertical travel changes the value.
            // It is rounded first: 3.4 pixels is still a click, 3.6 starts a drag.
            if (roundHalfToEven (e.position.getDistanceFrom (e.mouseDownPosition)) < dragThresholdPixels)
                return;

            // This event only records the starting point. The value moves from the next one on, so
            // crossing the threshold causes no jump.
            dragging = true;
            lastDragY = e.position.y;
            dragValue = knob->getValue();
            dragProportion = knob->valueToProportionOfLength (dragValue);

            if (parameter != nullptr && ! gestureOpen)
            {
                juce::Component::SafePointer<ValueLabel> safe (this);
                auto* p = parameter;
                // The undo step is named before the gesture begins, so the changes that follow
                // belong to it.
                beginNamedStep();
                p->beginChangeGesture();

                if (safe == nullptr)
                    return;

                gestureOpen = true;
                setColour (textColourId, juce::Colour (0xFFFFFFFF));
            }

            return;
        }

        const auto fine = e.mods.testFlags (orvex::ui::feelModifiers().fine.getRawFlags());
        // Screen y grows downwards, so moving up is positive. Ten pixels up gives 10, or 1 in fine
        // mode.
        const auto d = (double) (lastDragY - e.position.y) * (fine ? fineDragFactor : 1.0);
        lastDragY = e.position.y;
        double value;

        // With pixelsPerUnit the drag is linear in the value. Without it the drag is linear along
        // the knob's length, so 30 pixels cover 0.1 of the travel and the knob's own mapping gives
        // the value. Both accumulators are clamped, so reversing at a limit responds at once.
        if (pixelsPerUnit > 0.0)
        {
            // The accumulator keeps the unsnapped value, so the readout sticks at the detents.
            dragValue = juce::jlimit (knob->getMinimum(), knob->getMaximum(), dragValue + d / pixelsPerUnit);
            value = fine ? dragValue
                         : orvex::ui::snapToGridOrDefault (dragValue, feel.snapStep, feel.snapTolerance,
                                                           feel.snapDefault, feel.snapDefaultDistance);
        }
        else
        {
            dragProportion = juce::jlimit (0.0, 1.0, dragProportion + d / proportionalDragPixels);
            value = knob->proportionOfLengthToValue (dragProportion);
        }

        // The synchronous notification lets the knob's listeners run while the drag gesture is
        // still open.
        knob->setValue (value, juce::sendNotificationSync);
    }

    void ValueLabel::mouseUp (const juce::MouseEvent& e)
    {
        juce::Component::SafePointer<ValueLabel> safe (this);

        // Comes before the checks below, so the gesture ends even if the knob is gone or an editor
        // has opened.
        if (gestureOpen)
        {
            endDragGesture();

            if (safe == nullptr)
                return;
        }

        if (isBeingEdited() || knob == nullptr)
            return;

        // A plain left click opens the editor once a double-click can no longer follow.
        if (! dragging && ! resetDone && e.mods.isLeftButtonDown() && e.getNumberOfClicks() < 2 && onClick != nullptr)
        {
            // Each click gets its own number. If click 5 is cancelled and click 6 is waiting, the
            // timer of click 5 finds 6 and does nothing.
            const auto id = ++openCounter;
            pendingOpen = id;

            juce::Timer::callAfterDelay (juce::MouseEvent::getDoubleClickTimeout(), [safe, id]
            {
                if (safe == nullptr || safe->pendingOpen != id)
                    return;

                safe->pendingOpen = 0;

                // The label may have been disabled or put into editing during the delay, so its
                // state is checked again.
                if (safe->isEnabled() && ! safe->isBeingEdited() && safe->onClick != nullptr)
                {
                    // The copy keeps the callback alive if it replaces onClick or destroys the
                    // label.
                    auto callback = safe->onClick;
                    callback();
                }
            });
        }

        resetDone = false;
    }

    void ValueLabel::mouseDoubleClick (const juce::MouseEvent& e)
    {
        cancelPendingOpen();

        if (e.mods.isRightButtonDown() || ! isEnabled() || parameter == nullptr)
            return;

        juce::Component::SafePointer<ValueLabel> safe (this);
        // Closes an open editor and open gestures first, so the reset gets a gesture and undo step
        // of its own.
        abandonEdit();

        if (safe == nullptr)
            return;

        resetToDefault();

        if (safe != nullptr)
            resetDone = true;
    }

    void ValueLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
    {
        if (! isEnabled() || isBeingEdited() || parameter == nullptr)
        {
            // The base class passes the wheel on to the parent, so a surrounding view can still
            // scroll.
            juce::Component::mouseWheelMove (e, details);
            return;
        }

        if (! endKnobInteraction())
            return;

        const auto steps = wheel.stepsFor (details, e.eventTime.toMilliseconds());

        // A movement too small for a whole step changes nothing, but the coalescer is still told
        // that the wheel is in use.
        if (steps != 0)
            applyStepsToParameter (steps, e.mods.isShiftDown());
        else
            coalescer.keepAlive();
    }

    bool ValueLabel::keyPressed (const juce::KeyPress& key)
    {
        if (! isEnabled())
            return false;

        juce::Component::SafePointer<ValueLabel> safe (this);
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::returnKey)
        {
            abandonEdit();

            if (safe != nullptr)
                openEditor();

            return true;
        }

        if (code == juce::KeyPress::tabKey)
        {
            abandonEdit();

            if (safe != nullptr)
                moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());

            return true;
        }

        const auto mods = key.getModifiers().withoutMouseButtons();
        // Arrows with other modifiers return false below, which leaves them to the parent
        // components.
        const auto plainOrShift = mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        int direction = 0;

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            direction = 1;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            direction = -1;

        if (direction == 0 || ! plainOrShift || parameter == nullptr)
            return false;

        // The key counts as handled even if the label was destroyed on the way.
        if (endKnobInteraction())
            applyStepsToParameter (direction, mods.isShiftDown());

        return true;
    }

    void ValueLabel::focusGained (FocusChangeType)
    {
        repaint();
    }

    void ValueLabel::focusLost (FocusChangeType)
    {
        juce::Component::SafePointer<ValueLabel> safe (this);
        coalescer.endGesture();

        if (safe != nullptr)
            repaint();
    }

    //==============================================================================
    void ValueLabel::closeEditorAsOnFocusLoss()
    {
        auto* textEditor = getCurrentTextEditor();

        if (textEditor == nullptr)
            return;

        juce::Component::SafePointer<ValueLabel> safe (this);

        // A refused draft is thrown away here and only the mark stays, unlike Return, which keeps
        // the editor open for correction.
        if (! draftIsValid (textEditor->getText()))
        {
            hideEditor (true);

            if (safe != nullptr)
                setInvalid (true);

            return;
        }

        // The mark is cleared first because hiding the editor applies the text, and callbacks for
        // the change may destroy the label.
        setInvalid (false);
        hideEditor (false);
    }

    void ValueLabel::inputAttemptWhenModal()
    {
        // A click elsewhere while typing: the focus-loss rule, so an invalid draft never traps the window.
        closeEditorAsOnFocusLoss();
    }

    void ValueLabel::textEditorTextChanged (juce::TextEditor&)
    {
        // The first keystroke after a refusal removes the mark; later ones skip the repaint.
        if (invalid)
            setInvalid (false);
    }

    void ValueLabel::textEditorReturnKeyPressed (juce::TextEditor& ed)
    {
        if (getCurrentTextEditor() != &ed)
            return;

        if (! draftIsValid (ed.getText()))
        {
            setInvalid (true);
            return;
        }

        setInvalid (false);
        hideEditor (false);
    }

    void ValueLabel::textEditorEscapeKeyPressed (juce::TextEditor& ed)
    {
        if (getCurrentTextEditor() != &ed)
            return;

        setInvalid (false);
        hideEditor (true);
    }

    void ValueLabel::textEditorFocusLost (juce::TextEditor& ed)
    {
        // Hiding an editor can itself cause a focus loss; one that is no longer current is
        // ignored.
        if (getCurrentTextEditor() == &ed)
            closeEditorAsOnFocusLoss();
    }

    //==============================================================================
    void ValueLabel::paint (juce::Graphics& g)
    {
        if (! isBeingEdited())
        {
            const auto w = (float) getWidth(), h = (float) getHeight(), s = scale;
            // Clamped at zero so that a very small label does not get a negative size.
            const auto wInner = std::max (w - 2.0f, 0.0f), hInner = std::max (h - 2.0f, 0.0f);

            if (hovered || gestureOpen || hasKeyboardFocus (false))
            {
                const juce::Rectangle<float> box (1.0f, 1.0f, wInner, hInner);
                g.setColour (juce::Colour (0xDB151920));
                g.fillRoundedRectangle (box, 4.0f * s);
                // Keyboard focus decides the border colour even while the mouse is over the label.
                g.setColour (hasKeyboardFocus (false) ? textSecondary.withAlpha ((juce::uint8) 0xCC)
                                                      : accent.withAlpha ((juce::uint8) 0x38));
                g.drawRoundedRectangle (box, 4.0f * s, 1.0f);
            }
            else if (isEnabled())
            {
                g.setColour (textMuted.withAlpha ((juce::uint8) 0x38));
                // A thin line hints that the value can be edited. At scale 1 and width 60 it runs
                // from 8 to 8 + 58 - 14 = 52, leaving 8 pixels on each side.
                g.fillRect (juce::Rectangle<float> (1.0f + 7.0f * s, hInner, wInner - 14.0f * s, 1.0f));
            }
        }

        juce::Label::paint (g);
    }

    void ValueLabel::paintOverChildren (juce::Graphics& g)
    {
        // Drawn over the children because the open editor is one and would cover the mark.
        if (! invalid)
            return;

        const auto w = (float) getWidth(), h = (float) getHeight();
        g.setColour (juce::Colour (invalidColour));
        g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, 3.0f, 1.5f);

        // Halves round to even, so scale 1.25 gives 12.5 and then 12 pixels, and never more than
        // the label's width.
        const auto markWidth = std::min (getWidth(), roundHalfToEven (10.0 * scale));
        g.setFont (orvex::glass::makeFont (12.0f * scale, true));
        g.drawText ("!", juce::Rectangle<int> (getWidth() - markWidth, 0, markWidth, getHeight()),
                    juce::Justification::centred, false);
    }
}
