/*
 * Tests GestureCoalescer directly on parameters, with no slider between. The first step calls the
 * start callback, then sends the host a begin and a value; later steps add values to the same
 * gesture. It closes after the idle time, on a change of target, on endGesture or when the
 * coalescer is destroyed. Many cases call back into the coalescer from the start callback or from
 * a host reaction, since an end, a step or even destruction can arrive while a step is still under
 * way.
 */
#include <gtest/gtest.h>

#include "FeelTestSupport.h"
#include "TestSupport.h"
#include "framework/GestureCoalescer.h"

#include <limits>

using orvex::ui::FeelSettings;
using orvex::ui::GestureCoalescer;
using orvex::ui::GridKind;
using Kind = quarl::test::GestureCountingProcessor::Kind;
using quarl::test::decibelSteps;

namespace
{
    struct GestureCoalescerTest : public ::testing::Test
    {
        quarl::test::GestureCountingProcessor processor;
        juce::AudioParameterFloat& gain = *processor.linear;
        juce::AudioParameterFloat& freq = *processor.skewed;
        // Held by pointer so that a test can destroy it midway. It is declared after processor and
        // so is destroyed before the parameters it may still have to close.
        std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
        int gestureStarts = 0;

        GestureCoalescerTest()
        {
            coalescer->setOnGestureStart ([this] { ++gestureStarts; });
        }

        int count (Kind kind) const { return processor.count (kind); }

        // Converts the logged normalised values back to the parameter's unit, oldest first, so a
        // test can compare them with decibels.
        std::vector<float> valuesSet (const juce::RangedAudioParameter& p) const
        {
            std::vector<float> values;

            for (auto& e : processor.events)
                if (e.kind == Kind::set && e.parameterIndex == p.getParameterIndex())
                    values.push_back (p.convertFrom0to1 (e.value));

            return values;
        }
    };
}

TEST_F (GestureCoalescerTest, ARunOfStepsIsOneGestureEndingAfterTheIdleTime)
{
    coalescer->setTarget (&gain);

    // Three steps about 100 ms apart, each of which has to push the end back.
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            quarl::test::pumpMessages (100);

        coalescer->applySteps (1, decibelSteps(), false);
    }

    const auto lastStepMs = processor.last (Kind::set)->timeMs;
    quarl::test::expectIdleEndAfter (processor, lastStepMs);

    // The callback marks the start of a gesture, not a step, so three steps call it once.
    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (count (Kind::begin), 1);
    EXPECT_EQ (count (Kind::end), 1);
    EXPECT_EQ (valuesSet (gain), (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (GestureCoalescerTest, OnGestureStartRunsBeforeTheHostHearsOfTheGesture)
{
    // 99 would remain if the callback never ran, so finding 0 shows both that it ran and that the
    // log was still empty.
    size_t eventsSeenByCallback = 99;
    coalescer->setOnGestureStart ([&] { eventsSeenByCallback = processor.events.size(); });
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);

    EXPECT_EQ (eventsSeenByCallback, 0u);
    EXPECT_EQ (count (Kind::begin), 1);
}

TEST_F (GestureCoalescerTest, SeveralStepsInOneCallReachTheHostAsOneValue)
{
    coalescer->setTarget (&gain);
    // Three whole steps go from 0 to 3 as one value set, and two fine steps down give 2.8. The
    // host sees neither 1 and 2 nor 2.9.
    coalescer->applySteps (3, decibelSteps(), false);
    coalescer->applySteps (-2, decibelSteps(), true);

    EXPECT_EQ (valuesSet (gain).size(), 2u);
    EXPECT_NEAR (valuesSet (gain)[0], 3.0f, 1.0e-5f);
    EXPECT_NEAR (valuesSet (gain)[1], 2.8f, 1.0e-5f);
    EXPECT_EQ (count (Kind::begin), 1);
}

TEST_F (GestureCoalescerTest, StepsThatCannotApplyDoNothing)
{
    // A ratio grid anchored at infinity computes infinity times zero.
    const auto noValue = [] { auto f = decibelSteps(); f.grid = GridKind::ratio; f.step = 2.0; f.origin = std::numeric_limits<double>::infinity(); return f; }();

    struct Case { const char* why; juce::RangedAudioParameter* target; int steps; FeelSettings feel; };
    const Case cases[] = {
        { "zero steps", &gain, 0, decibelSteps() },
        { "no target", nullptr, 1, decibelSteps() },
        { "a value that is not finite", &gain, 1, noValue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        coalescer->setTarget (c.target);
        // A refused step must be found out before anything is announced: neither the start
        // callback nor a gesture begin may happen, or the host would be left with an empty
        // gesture.
        coalescer->applySteps (c.steps, c.feel, false);
        EXPECT_TRUE (processor.events.empty());
        EXPECT_EQ (gestureStarts, 0);
    }
}

TEST_F (GestureCoalescerTest, StepsFromInsideTheGestureStartCallbackAreIgnored)
{
    // The inner call arrives before the outer step has set its value. It is dropped, not queued,
    // so the parameter ends at 1 and the callback does not call itself without end.
    coalescer->setOnGestureStart ([this] { ++gestureStarts; coalescer->applySteps (5, decibelSteps(), false); });
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);

    EXPECT_EQ (gestureStarts, 1);
    EXPECT_EQ (valuesSet (gain), (std::vector<float> { 1.0f }));
}

TEST_F (GestureCoalescerTest, ANewTargetEndsTheGestureAtOnce)
{
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);
    coalescer->setTarget (&gain); // the same parameter again changes nothing
    EXPECT_EQ (count (Kind::end), 0);

    // The old parameter's gesture closes inside this call, without waiting for the idle time.
    // Otherwise its end could come while the new parameter is already being changed.
    coalescer->setTarget (&freq);
    EXPECT_EQ (processor.count (Kind::end, gain), 1);
    EXPECT_FALSE (processor.isOpen (gain));

    coalescer->applySteps (1, decibelSteps(), false);
    // The step on freq opens a gesture of its own, so the start callback runs a second time.
    EXPECT_EQ (gestureStarts, 2);
    EXPECT_TRUE (processor.isOpen (freq));
    EXPECT_EQ (processor.count (Kind::set, freq), 1);
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (GestureCoalescerTest, AnEndAskedForByTheGestureStartCallbackDropsTheStep)
{
    bool endOnce = true;
    // std::exchange returns the old flag and clears it, so only the first callback asks for the
    // end.
    coalescer->setOnGestureStart ([&] { ++gestureStarts; if (std::exchange (endOnce, false)) coalescer->endGesture(); });
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);

    // The callback comes before the begin, so dropping the step here leaves the host with nothing
    // to close.
    EXPECT_TRUE (processor.events.empty());

    // The dropped step leaves no end pending: the next one opens a gesture as usual.
    coalescer->applySteps (1, decibelSteps(), false);
    EXPECT_EQ (gestureStarts, 2);
    EXPECT_EQ (count (Kind::begin), 1);
    EXPECT_EQ (valuesSet (gain), (std::vector<float> { 1.0f }));
}

TEST_F (GestureCoalescerTest, AHostThatEndsTheGestureSynchronouslyIsHonouredAfterItsCallReturns)
{
    struct Case { const char* why; bool duringBegin; int expectedSets; };
    // An end during the begin still prevents the value, so no set is logged. During the set the
    // value has already gone out, so one is.
    const Case cases[] = { { "during the gesture begin", true, 0 }, { "during the value set", false, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Clearing is possible here because the previous case closed its last gesture before it
        // finished.
        processor.events.clear();
        gestureStarts = 0;
        bool endOnce = true;
        auto endFromHost = [&] { if (std::exchange (endOnce, false)) coalescer->endGesture(); };
        processor.onBegin = c.duringBegin ? std::function<void()> (endFromHost) : nullptr;
        processor.onSet = c.duringBegin ? nullptr : std::function<void()> (endFromHost);

        coalescer->setTarget (&gain);
        coalescer->applySteps (1, decibelSteps(), false);

        // The end arrives right after the host's call, never nested inside it.
        ASSERT_EQ (count (Kind::begin), 1);
        EXPECT_EQ (count (Kind::set), c.expectedSets);
        EXPECT_EQ (count (Kind::end), 1);
        EXPECT_EQ (processor.events.back().kind, Kind::end);
        // The end was requested inside a reaction, so passing it on at once would have logged it
        // while reacting was still true.
        EXPECT_EQ (processor.reentrantCalls, 0);
        EXPECT_EQ (processor.nestingErrors, 0);

        // The next step starts a fresh gesture.
        coalescer->applySteps (1, decibelSteps(), false);
        EXPECT_EQ (gestureStarts, 2);
        EXPECT_EQ (count (Kind::begin), 2);
        // Closes the second gesture, which the host reaction left open because endOnce was already
        // used up.
        coalescer->endGesture();
        // The reactions refer to endOnce, which goes out of scope with this pass, so they must not
        // stay installed.
        processor.onBegin = processor.onSet = nullptr;
    }
}

TEST_F (GestureCoalescerTest, DestroyingTheHandleEndsAnOpenGestureAtOnce)
{
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);
    coalescer.reset();

    EXPECT_EQ (count (Kind::end), 1);
    // Longer than the idle time, so a timer left running by the destroyed coalescer would show up
    // as a second end.
    quarl::test::pumpMessages (500);
    EXPECT_EQ (count (Kind::end), 1);
    EXPECT_EQ (processor.nestingErrors, 0);
}

TEST_F (GestureCoalescerTest, AnOwnerDestroyedInsideTheCallbackStopsTheStepSafely)
{
    // The coalescer disappears in the middle of its own applySteps, which may not use its members
    // after the callback returns.
    coalescer->setOnGestureStart ([this] { coalescer.reset(); });
    coalescer->setTarget (&gain);
    coalescer->applySteps (1, decibelSteps(), false);

    EXPECT_EQ (coalescer, nullptr);
    EXPECT_TRUE (processor.events.empty());
    // Gives messages or timers left over from the destroyed coalescer a chance to run within the
    // test.
    quarl::test::pumpMessages (100);
}

TEST_F (GestureCoalescerTest, KeepAliveRenewsOnlyAnOpenGesture)
{
    coalescer->setTarget (&gain);
    // With no gesture open there is nothing to renew, and the call must not open one.
    coalescer->keepAlive();
    quarl::test::pumpMessages (150);
    EXPECT_TRUE (processor.events.empty());

    coalescer->applySteps (1, decibelSteps(), false);
    quarl::test::pumpMessages (300);
    // Comes 300 ms into the idle time. The end is then measured from here, so a keepAlive without
    // effect would end the gesture about 300 ms too early.
    coalescer->keepAlive();
    const auto keptAliveMs = juce::Time::getMillisecondCounter();
    EXPECT_EQ (count (Kind::end), 0);

    quarl::test::expectIdleEndAfter (processor, keptAliveMs);
}

TEST_F (GestureCoalescerTest, TheProportionalGridIsMeasuredInTheNormalisedSkewedRange)
{
    freq.setValueNotifyingHost (0.5f);
    // Setting the start value logged a set event of its own.
    processor.events.clear();

    FeelSettings proportional;
    coalescer->setTarget (&freq);
    coalescer->applySteps (1, proportional, false);

    // 5 % of the normalised range, not 5 % of 10 Hz..30 kHz.
    EXPECT_NEAR (processor.normalisedValue (freq), 0.55f, 1.0e-5f);
    // Three fine steps of 0.01 take 0.55 down to 0.52.
    coalescer->applySteps (-3, proportional, true);
    EXPECT_NEAR (processor.normalisedValue (freq), 0.52f, 1.0e-5f);
}
