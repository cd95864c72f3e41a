/*
 * Tests how deferred gestures share one parameter: a run of steps keeps its gesture open between
 * steps, and a gesture begun on that parameter from elsewhere must close the run before its own
 * begin. The fixture lets two run owners and a direct edit compete for gain, while the processor
 * records each begin, set and end in order. Tests open a run, interrupt it, then read the recorded
 * events back as a short string and check that no nesting was counted.
 */
#include <gtest/gtest.h>

#include "FeelTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "framework/FeelSlider.h"
#include "framework/GestureCoalescer.h"

#include <functional>

using orvex::ui::FeelSlider;
using orvex::ui::GestureCoalescer;
using quarl::test::decibelSteps;
using quarl::test::writeAsEditor;
using Kind = quarl::test::GestureCountingProcessor::Kind;

namespace
{
    // Two step-run owners (a coalescer and a feel slider attached to the gain parameter) and a
    // plain one-shot edit, all on the same processor.
    struct DeferredGestureRunTest : public ::testing::Test
    {
        quarl::test::ScopedFeelHost host { false };
        quarl::test::GestureCountingProcessor processor;
        juce::AudioParameterFloat& gain = *processor.linear;
        juce::AudioParameterFloat& freq = *processor.skewed;
        GestureCoalescer coalescer;
        FeelSlider slider;
        // Members are destroyed in reverse order, so the attachment goes before the slider and
        // parameter it refers to, and both run owners go before the processor.
        std::unique_ptr<juce::SliderParameterAttachment> attachment;

        DeferredGestureRunTest()
        {
            slider.setFeel (decibelSteps());
            attachment = std::make_unique<juce::SliderParameterAttachment> (gain, slider, nullptr);
            // The attachment carries values only between slider and gain; the parameter whose
            // gesture the key runs hold is set separately.
            slider.setGestureParameter (&gain);
            coalescer.setTarget (&gain);
        }

        ~DeferredGestureRunTest() override
        {
            // Closes runs that a test left open while the processor and its parameters still
            // exist.
            coalescer.endGesture();
            slider.endKeyboardGesture();
        }

        // The begin and end events of one parameter, in order: "be" per closed gesture.
        std::string gestureTrace (const juce::AudioProcessorParameter& p) const
        {
            std::string trace;

            // Set events are skipped, so a run of many steps still reads "be", while overlapping
            // gestures would read "bbee" instead of "bebe".
            for (auto& e : processor.events)
                if (e.parameterIndex == p.getParameterIndex() && e.kind != Kind::set)
                    trace += e.kind == Kind::begin ? 'b' : 'e';

            return trace;
        }
    };
}

TEST_F (DeferredGestureRunTest, AnyGestureBegunOnAParameterEndsTheStepRunHoldingItFirst)
{
    struct Case
    {
        const char* name;
        std::function<void (DeferredGestureRunTest&)> openRun, interrupt;
        float expectedGain;
    };

    // Gains are counted from 0: runs add up (2 + 1 = 3, 3 - 1 = 2), while a one-shot edit writes
    // its value outright.
    const Case cases[] = {
        { "coalescer run, then a one-shot edit",
          [] (auto& t) { t.coalescer.applySteps (2, decibelSteps(), false); },
          [] (auto& t) { writeAsEditor (t.gain, -7.0f); }, -7.0f },
        { "coalescer run, then the slider's key run",
          [] (auto& t) { t.coalescer.applySteps (2, decibelSteps(), false); },
          [] (auto& t) { t.slider.stepBy (1, false); }, 3.0f },
        { "slider key run, then the coalescer's run",
          [] (auto& t) { t.slider.stepBy (3, false); },
          [] (auto& t) { t.coalescer.applySteps (-1, decibelSteps(), false); }, 2.0f },
        { "slider key run, then a one-shot edit",
          [] (auto& t) { t.slider.stepBy (3, false); },
          [] (auto& t) { writeAsEditor (t.gain, 10.0f); }, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        coalescer.endGesture();
        slider.endKeyboardGesture();
        writeAsEditor (gain, 0.0f);
        // Cleared after the reset, whose own edit would otherwise put an extra "be" in the trace.
        processor.events.clear();
        processor.nestingErrors = 0;

        c.openRun (*this);
        EXPECT_TRUE (processor.isOpen (gain));
        c.interrupt (*this);
        EXPECT_EQ (processor.nestingErrors, 0);
        EXPECT_FLOAT_EQ (gain.get(), c.expectedGain);

        // The interrupting edit, when it is a run, is the one still open.
        coalescer.endGesture();
        slider.endKeyboardGesture();
        // Ending an owner whose run was already interrupted must add no event, or the trace would
        // grow past two pairs.
        EXPECT_EQ (gestureTrace (gain), "bebe");
        EXPECT_EQ (processor.nestingErrors, 0);
        EXPECT_FALSE (processor.isOpen (gain));
    }
}

TEST_F (DeferredGestureRunTest, GesturesOnOtherParametersLeaveTheRunOpen)
{
    coalescer.applySteps (1, decibelSteps(), false);
    writeAsEditor (freq, 500.0f);
    EXPECT_TRUE (processor.isOpen (gain));

    // The run still steps inside its one gesture.
    coalescer.applySteps (1, decibelSteps(), false);
    EXPECT_FLOAT_EQ (gain.get(), 2.0f);
    coalescer.endGesture();
    EXPECT_EQ (gestureTrace (gain), "be");
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (DeferredGestureRunTest, ASliderMovedToAnotherParameterEndsItsRunAndLeavesTheOldOneAlone)
{
    slider.stepBy (1, false);
    EXPECT_TRUE (processor.isOpen (gain));

    // Only the gesture parameter changes here; the attachment stays on gain.
    slider.setGestureParameter (&freq);
    EXPECT_FALSE (processor.isOpen (gain));

    // No longer registered on gain: an edit there is plain.
    writeAsEditor (gain, 4.0f);
    EXPECT_EQ (gestureTrace (gain), "bebe");
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (DeferredGestureRunTest, ARunEndedByAnotherBeginCanBeDestroyedFromItsEnd)
{
    // A host that reacts to the run's end by tearing the owner down.
    auto owned = std::make_unique<GestureCoalescer>();
    owned->setTarget (&gain);
    owned->applySteps (1, decibelSteps(), false);
    bool destroyed = false;

    struct EndWatcher : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onEnd;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { if (! starting && onEnd) onEnd(); }
    } watcher;

    // Runs inside the coalescer's own end notification, so the coalescer must not touch its
    // members afterwards. The one-shot edit's end calls it again, when the reset finds nothing
    // left to delete.
    watcher.onEnd = [&] { owned.reset(); destroyed = true; };
    gain.addListener (&watcher);
    writeAsEditor (gain, -3.0f);
    gain.removeListener (&watcher);

    EXPECT_TRUE (destroyed);
    EXPECT_EQ (gestureTrace (gain), "bebe");
    EXPECT_EQ (processor.nestingErrors, 0);
}
