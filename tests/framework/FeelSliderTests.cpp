/*
 * Drives a FeelSlider with made-up mouse, wheel and key events and checks both the slider's value
 * and the gestures the host sees. Most tests use the fixture, where an attachment carries slider
 * changes to the gain parameter and the processor logs the resulting begin, set and end events.
 * Wheel and key steps join into one run that stays open until it has been idle for a while, or
 * until a click, another drag or the slider's destruction ends it. Drags are tested for fine
 * movement, snapping and reset clicks, under both host answers where the modifier keys differ.
 */
#include <gtest/gtest.h>

#include "FeelTestSupport.h"
#include "TestSupport.h"
#include "framework/FeelSlider.h"

using orvex::ui::FeelSettings;
using orvex::ui::FeelSlider;
using orvex::ui::GridKind;
using quarl::test::decibelSteps;
using Kind = quarl::test::GestureCountingProcessor::Kind;

namespace
{
    const juce::ModifierKeys none, left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier),
        alt (juce::ModifierKeys::altModifier);

    // Merges the raw flag bits, so a test can write left + shift for a button held with a key.
    juce::ModifierKeys operator+ (juce::ModifierKeys a, juce::ModifierKeys b)
    {
        return juce::ModifierKeys (a.getRawFlags() | b.getRawFlags());
    }

    // The press position and time are those of the event itself, so an event carries no drag
    // distance. A drag is played by passing a new x to successive calls on the same slider. The
    // time matters for wheel events, where a repeated time stamp marks a duplicate.
    juce::MouseEvent mouseEvent (juce::Component& c, float x, juce::ModifierKeys mods, juce::Time time = juce::Time::getCurrentTime())
    {
        const juce::Point<float> pos (x, 12.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &c, &c, time, pos, time, 1, false };
    }

    // The empty braces zero the other fields, so the event is neither smooth nor inertial. The
    // sign of deltaY gives the direction.
    juce::MouseWheelDetails notch (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        return details;
    }

    // A horizontal linear slider bound to the processor's gain parameter the way the band panel binds its knobs.
    struct FeelSliderTest : public ::testing::Test
    {
        // Declaration order matters: gain refers to a parameter owned by processor, and attachment
        // refers to both gain and slider, so it has to come after them.
        quarl::test::GestureCountingProcessor processor;
        juce::AudioParameterFloat& gain = *processor.linear;
        FeelSlider slider;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
        int interactionStarts = 0;
        // Made-up event clock, independent of real time. It has to advance for a wheel event to
        // count as new.
        juce::int64 wheelTimeMs = 1'000'000;

        FeelSliderTest()
        {
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setBounds (0, 0, 220, 24);
            // The attachment also gives the slider the parameter's range, -30 to 30, and its
            // current value, so no test has to call setRange on this slider.
            attachment = std::make_unique<juce::SliderParameterAttachment> (gain, slider, nullptr);
            slider.onInteractionStart = [this] { ++interactionStarts; };
        }

        // The attachment goes first, while the slider and the parameter it listens to still exist.
        ~FeelSliderTest() override { attachment.reset(); }

        int count (Kind kind) const { return processor.count (kind); }

        // Moves the clock on by 100 ms before sending, so that two equal notches in a row are not
        // taken for one event delivered twice.
        void wheel (float deltaY, juce::ModifierKeys mods = none)
        {
            wheelTimeMs += 100;
            slider.mouseWheelMove (mouseEvent (slider, 100.0f, mods, juce::Time (wheelTimeMs)), notch (deltaY));
        }

        void expectIdleEndAfter (juce::uint32 lastActivityMs) { quarl::test::expectIdleEndAfter (processor, lastActivityMs); }
    };
}

TEST_F (FeelSliderTest, ThreeWheelNotchesAreOneHostGestureEndingAfterTheIdleTime)
{
    slider.setFeel (decibelSteps());

    // The steps come about 100 ms apart, well inside the idle time, so each one has to renew the
    // run rather than open another.
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            quarl::test::pumpMessages (100);

        wheel (0.1f);
    }

    // Read before messages are pumped: the idle time is measured from the last value set, not from
    // the moment the test starts waiting.
    const auto lastStepMs = processor.last (Kind::set)->timeMs;
    EXPECT_EQ (count (Kind::end), 0);
    expectIdleEndAfter (lastStepMs);

    EXPECT_EQ (count (Kind::begin), 1);
    EXPECT_EQ (count (Kind::set), 3);
    EXPECT_EQ (count (Kind::end), 1);
    EXPECT_EQ (interactionStarts, 1);
    EXPECT_FLOAT_EQ (gain.get(), 3.0f);
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (FeelSliderTest, WheelStepsFollowTheGridAndShiftIsFineInEveryHost)
{
    // One pass per host answer with the same expectations. The value goes 2.5 to 3, two notches
    // down to 1, a fine step to 1.1, then a coarse step from between two points to 2.
    for (bool proTools : { false, true })
    {
        SCOPED_TRACE (proTools ? "Pro Tools" : "other hosts");
        quarl::test::ScopedFeelHost host (proTools);
        slider.setFeel (decibelSteps());
        slider.setValue (2.5, juce::sendNotificationSync);

        wheel (0.1f);
        EXPECT_DOUBLE_EQ (slider.getValue(), 3.0); // to the next grid point
        wheel (-0.84f);
        EXPECT_DOUBLE_EQ (slider.getValue(), 1.0); // two notches
        wheel (0.1f, shift);
        // A tolerance is needed because the value passes through the parameter's float range,
        // where 1.1 has no exact form.
        EXPECT_NEAR (slider.getValue(), 1.1, 1.0e-5);
        wheel (0.1f, ctrl);
        EXPECT_NEAR (slider.getValue(), 2.0, 1.0e-5); // Ctrl is no wheel modifier, even in Pro Tools
        // Closes the run by hand, so the next pass does not begin with a gesture still open from
        // this one.
        slider.endKeyboardGesture();
    }
}

TEST_F (FeelSliderTest, DuplicateAndButtonHeldWheelEventsAreSwallowed)
{
    slider.setFeel (decibelSteps());
    const auto event = mouseEvent (slider, 100.0f, none, juce::Time (5000));

    // Both calls carry the time 5000, so the second is dropped and the value stays at 1 instead of
    // reaching 2.
    slider.mouseWheelMove (event, notch (0.1f));
    slider.mouseWheelMove (event, notch (0.1f));
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);

    // The time stamp is new here, so the held button alone accounts for the event being ignored.
    slider.mouseWheelMove (mouseEvent (slider, 100.0f, left, juce::Time (5100)), notch (0.1f));
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
}

TEST_F (FeelSliderTest, ArrowKeysRenewTheRunAndAClickEndsItAtOnce)
{
    slider.setFeel (decibelSteps());

    const juce::KeyPress up (juce::KeyPress::upKey), leftKey (juce::KeyPress::leftKey);
    EXPECT_TRUE (slider.keyPressed (up));
    // Two waits of 250 ms add up to more than the 400 ms idle time. The run survives only because
    // the key press between them restarts the count.
    quarl::test::pumpMessages (250);
    EXPECT_TRUE (slider.keyPressed (up)); // a key repeat renews the run
    quarl::test::pumpMessages (250);
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, shift, 0)));
    EXPECT_EQ (count (Kind::end), 0);
    EXPECT_EQ (count (Kind::begin), 1);
    // Two coarse steps reach 2 and the Shift step adds a tenth.
    EXPECT_NEAR (gain.get(), 2.1f, 1.0e-5f);

    // False tells the caller that the key was not used, which leaves Ctrl+Up free for other
    // handlers.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, ctrl, 0)));

    // The run has to end before the click opens its own gesture; the other order would count as a
    // nesting error.
    slider.mouseDown (mouseEvent (slider, 110.0f, left));
    EXPECT_EQ (processor.count (Kind::end), 1);
    slider.mouseUp (mouseEvent (slider, 110.0f, none));
    EXPECT_EQ (processor.nestingErrors, 0);

    EXPECT_TRUE (slider.keyPressed (leftKey));
    const auto lastStepMs = processor.last (Kind::set)->timeMs;
    // expectIdleEndAfter is satisfied by a gesture end already in the log, so the old ones must
    // go. This also removes the begin of the open run, and its end will then count as a nesting
    // error, which is why nestingErrors is checked before this point.
    processor.events.clear();
    expectIdleEndAfter (lastStepMs);
}

TEST_F (FeelSliderTest, TheProportionalGridFollowsTheSkew)
{
    FeelSlider skewedSlider;
    juce::SliderParameterAttachment binding (*processor.skewed, skewedSlider, nullptr);
    processor.skewed->setValueNotifyingHost (0.5f);
    skewedSlider.setValue (processor.skewed->convertFrom0to1 (0.5f), juce::sendNotificationSync);

    // The default feel steps by 0.05 of the normalised range: 0.5 goes to 0.55, then a fine step
    // of 0.01 down gives 0.54.
    skewedSlider.stepBy (1, false);
    EXPECT_NEAR (processor.normalisedValue (*processor.skewed), 0.55f, 1.0e-5f);
    skewedSlider.stepBy (-1, true);
    EXPECT_NEAR (processor.normalisedValue (*processor.skewed), 0.54f, 1.0e-5f);
    // Ends the run while the binding is still there to pass the end on to the parameter.
    skewedSlider.endKeyboardGesture();
}

TEST_F (FeelSliderTest, DestroyingTheSliderMidRunEndsTheGesture)
{
    auto owned = std::make_unique<FeelSlider>();
    owned->setRange (-30.0, 30.0);
    // Plain callbacks replace the attachment here. An attachment would have to be destroyed before
    // the slider and could not report what the slider's own destructor sends.
    owned->onDragStart = [this] { gain.beginChangeGesture(); };
    owned->onValueChange = [this, s = owned.get()] { gain.setValueNotifyingHost (gain.convertTo0to1 ((float) s->getValue())); };
    owned->onDragEnd = [this] { gain.endChangeGesture(); };

    owned->stepBy (2, false);
    EXPECT_EQ (count (Kind::begin), 1);
    owned.reset();
    EXPECT_EQ (count (Kind::end), 1);
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (FeelSliderTest, AnInteractionStartThatDisablesOrDestroysTheSliderDropsTheStep)
{
    // The callback runs before the step is applied, so the slider must look at its state again
    // afterwards. The empty log shows that not even a gesture begin went out.
    slider.onInteractionStart = [this] { slider.setEnabled (false); };
    slider.stepBy (1, false);
    EXPECT_TRUE (processor.events.empty());

    auto owned = std::make_unique<FeelSlider>();
    owned->setRange (0.0, 10.0);
    // Once this callback returns the slider is gone, so keyPressed may not touch its members any
    // more. The null check at the end confirms that the callback did run.
    owned->onInteractionStart = [&owned] { owned.reset(); };
    owned->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (owned, nullptr);
}

TEST_F (FeelSliderTest, FineDragScalesTheMovementFromWhenTheModifierChangesWithoutAJump)
{
    for (bool proTools : { false, true })
    {
        SCOPED_TRACE (proTools ? "Pro Tools" : "other hosts");
        quarl::test::ScopedFeelHost host (proTools);
        // Asked for after the host override is in place: Shift in the first pass, Ctrl in the
        // second.
        const auto fine = orvex::ui::feelModifiers().fine;
        slider.setFeel (FeelSettings()); // no snapping
        slider.setValue (0.0, juce::sendNotificationSync);

        // Value per pixel of a plain drag, measured on the slider itself.
        slider.mouseDown (mouseEvent (slider, 110.0f, left));
        // Read after the press, because pressing the track can itself move the value and would
        // distort the measured rate.
        const auto start = slider.getValue();
        slider.mouseDrag (mouseEvent (slider, 130.0f, left));
        const auto perPixel = (slider.getValue() - start) / 20.0;
        ASSERT_GT (perPixel, 0.0);

        const auto beforeFine = slider.getValue();
        // Same x as before, with only the modifier changed. Fine movement has to count from this
        // point; scaling the whole drag since the press would pull the value back.
        slider.mouseDrag (mouseEvent (slider, 130.0f, left + fine));
        EXPECT_DOUBLE_EQ (slider.getValue(), beforeFine) << "pressing the modifier must not move the value";

        slider.mouseDrag (mouseEvent (slider, 150.0f, left + fine));
        // 0.1 is the default fineDragFactor, so 20 pixels of fine drag move the value as far as 2
        // plain pixels.
        EXPECT_NEAR (slider.getValue() - beforeFine, 0.1 * 20.0 * perPixel, 1.0e-4);

        const auto afterFine = slider.getValue();
        slider.mouseDrag (mouseEvent (slider, 150.0f, left));
        EXPECT_DOUBLE_EQ (slider.getValue(), afterFine) << "releasing the modifier must not move the value";

        // After the release the drag goes on from the value the fine part reached, at full rate,
        // and does not catch up with the mouse position.
        slider.mouseDrag (mouseEvent (slider, 170.0f, left));
        EXPECT_NEAR (slider.getValue() - afterFine, 20.0 * perPixel, 1.0e-4);

        slider.mouseUp (mouseEvent (slider, 170.0f, none));
    }

    EXPECT_EQ (processor.nestingErrors, 0);
    // One gesture per pass: switching between plain and fine does not split a drag.
    EXPECT_EQ (count (Kind::begin), 2);
    EXPECT_EQ (count (Kind::end), 2);
}

TEST_F (FeelSliderTest, DragsSnapButFineDragsStepsAndTypedValuesDoNot)
{
    auto feel = decibelSteps();
    feel.snapStep = 1.0;
    feel.snapTolerance = 0.15;
    feel.snapDefaultDistance = 0.35;
    slider.setFeel (feel);

    // 4.9 is within 0.15 of 5. The next value, 0.3, is too far from a grid point but within 0.35
    // of the default 0, while 4.7 is near neither and stays. notDragging is the mode for values
    // that do not come from a drag.
    EXPECT_DOUBLE_EQ (slider.snapValue (4.9, juce::Slider::absoluteDrag), 5.0);
    EXPECT_DOUBLE_EQ (slider.snapValue (0.3, juce::Slider::velocityDrag), 0.0);
    EXPECT_DOUBLE_EQ (slider.snapValue (4.7, juce::Slider::absoluteDrag), 4.7);
    EXPECT_DOUBLE_EQ (slider.snapValue (4.9, juce::Slider::notDragging), 4.9);

    // The press with Shift starts a fine drag, and snapValue takes that into account although its
    // arguments do not mention it.
    slider.mouseDown (mouseEvent (slider, 110.0f, left + shift));
    EXPECT_DOUBLE_EQ (slider.snapValue (4.9, juce::Slider::absoluteDrag), 4.9);
    slider.mouseUp (mouseEvent (slider, 110.0f, none));
}

TEST_F (FeelSliderTest, ResetClickNeedsExactlyTheHostsResetModifier)
{
    struct Case { bool proTools; juce::ModifierKeys keys; bool resets; const char* why; };
    const Case cases[] = {
        { false, ctrl, true, "Ctrl-click resets" },
        { false, ctrl + shift, false, "Ctrl+Shift-click is a fine drag" },
        { false, alt, true, "Alt-click resets through the slider's own single-click reset" },
        { false, none, false, "a plain click drags" },
        { true, alt, true, "Alt-click resets in Pro Tools" },
        { true, ctrl, false, "Ctrl is the fine key in Pro Tools" },
        { true, alt + shift, false, "Alt+Shift-click is no reset in Pro Tools" },
    };

    // A press at three quarters of the length is far from the default of 0.
    constexpr float pressX = 165.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        quarl::test::ScopedFeelHost host (c.proTools);
        slider.setFeel (decibelSteps());
        slider.setValue (10.0, juce::sendNotificationSync);
        // Setting the value to 10 logs an event of its own, and earlier cases left theirs, so the
        // counts below need an empty log.
        processor.events.clear();

        slider.mouseDown (mouseEvent (slider, pressX, left + c.keys));

        if (c.resets)
        {
            EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
            EXPECT_FLOAT_EQ (gain.get(), 0.0f);
            // One complete gesture, closed before the button comes up.
            EXPECT_EQ (count (Kind::begin), 1);
            EXPECT_EQ (count (Kind::end), 1);
        }
        else
        {
            // A plain or fine press leaves the value well above the default, and its gesture stays
            // open until the button comes up.
            EXPECT_GT (slider.getValue(), 5.0);
            EXPECT_EQ (count (Kind::end), 0);
        }

        slider.mouseUp (mouseEvent (slider, pressX, c.keys));
        EXPECT_EQ (processor.nestingErrors, 0);
    }
}

TEST_F (FeelSliderTest, SetFeelInstallsTheResetValueAndForbidsTheVelocityKeySwap)
{
    auto feel = decibelSteps();
    feel.defaultValue = -6.0;
    // The last argument lets a held key swap velocity mode, which would compete with the fine and
    // reset keys. setFeel has to turn that off and leave the other three settings as they are.
    slider.setVelocityModeParameters (0.85, 1, 0.05, true);
    slider.setFeel (feel);

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), -6.0);
    EXPECT_FALSE (slider.getVelocityModeIsSwappable());
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 0.85);
    EXPECT_EQ (slider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.05);

    // With hasDefault off, the new defaultValue is ignored and the earlier return value of -6
    // remains, rather than being cleared.
    feel.hasDefault = false;
    feel.defaultValue = 3.0;
    slider.setFeel (feel);
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), -6.0);
}

TEST_F (FeelSliderTest, SlowSmoothScrollingKeepsTheRunAlive)
{
    slider.setFeel (decibelSteps());
    wheel (0.1f);
    quarl::test::pumpMessages (300);

    // Built by hand because the wheel helper cannot mark an event as smooth. A movement of 0.01 is
    // too small for a step, yet it shows that the user is still scrolling.
    auto smooth = notch (0.01f);
    smooth.isSmooth = true;
    wheelTimeMs += 100;
    slider.mouseWheelMove (mouseEvent (slider, 100.0f, none, juce::Time (wheelTimeMs)), smooth);
    const auto keptAliveMs = juce::Time::getMillisecondCounter();

    EXPECT_EQ (count (Kind::set), 1);
    // Without the renewal the run would end about 100 ms after this event, and the lower limit on
    // the idle time would fail.
    expectIdleEndAfter (keptAliveMs);
    EXPECT_EQ (count (Kind::begin), 1);
}

TEST_F (FeelSliderTest, ADragStartedElsewhereEndsTheRunFirst)
{
    slider.setFeel (decibelSteps());
    wheel (0.1f);
    ASSERT_EQ (count (Kind::begin), 1);

    {
        // Announces a drag start now and a drag end when the block closes, with no mouse event
        // involved. The wheel run has to close first, giving one end and two begins, and the drag
        // counts as a new interaction.
        juce::Slider::ScopedDragNotification drag (slider);
        EXPECT_EQ (count (Kind::end), 1);
        EXPECT_EQ (count (Kind::begin), 2);
        EXPECT_EQ (interactionStarts, 2);
    }

    EXPECT_EQ (count (Kind::end), 2);
    EXPECT_EQ (processor.nestingErrors, 0);
}
