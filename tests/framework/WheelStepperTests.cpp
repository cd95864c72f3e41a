/*
 * Feeds WheelStepper::stepsFor tables of wheel events and checks the whole steps returned by each
 * call, then the movement left over at the end. Events in one sequence share a stepper, so their
 * order, direction and timestamps affect later results; each sequence starts with a new one. The
 * expected numbers put a smooth step at 0.06, while a notched event gives at least one step and
 * leaves no remainder.
 */
#include <gtest/gtest.h>

#include "framework/WheelStepper.h"

#include <limits>
#include <vector>

using orvex::ui::WheelStepper;

namespace
{
    struct WheelEvent
    {
        float deltaX, deltaY;
        bool smooth;
        bool reversed;
        juce::int64 timeMs;
        int expectedSteps;
    };

    struct Sequence
    {
        const char* why;
        std::vector<WheelEvent> events;
        // Signed movement still held after the last event: three smooth deltas of 0.05 make 0.15,
        // two steps use up 0.12, and 0.03 stays.
        float finalRemainder;
    };

    // Both notched and plain are false, so only their position in a row tells them apart.
    constexpr bool smooth = true, notched = false, reversed = true, plain = false;
}

TEST (WheelStepper, TurnsWheelEventsIntoWholeSteps)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Rows are chosen so that a broken rule changes the numbers. In the pause clock row, 1600 is
    // 600 ms after the last real movement; if the empty event at 1400 restarted the clock, the
    // last event would reach 0.10 and step. In the reversed row the remainder carries the flipped
    // sign: 0.07 counts as -0.07, one step down with -0.01 left.
    const Sequence sequences[] = {
        { "smooth movement accumulates", { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, 0.05f, smooth, plain, 1010, 1 }, { 0, 0.05f, smooth, plain, 1020, 1 } }, 0.03f },
        { "smooth movement downwards", { { 0, -0.05f, smooth, plain, 1000, 0 }, { 0, -0.05f, smooth, plain, 1010, -1 } }, -0.04f },
        { "a large smooth delta makes several steps", { { 0, 0.25f, smooth, plain, 1000, 4 } }, 0.01f },
        { "a change of direction drops the remainder",
          { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, -0.05f, smooth, plain, 1010, 0 }, { 0, -0.05f, smooth, plain, 1020, -1 } }, -0.04f },
        { "a pause over 500 ms drops the remainder", { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, 0.05f, smooth, plain, 1501, 0 } }, 0.05f },
        { "a pause of exactly 500 ms keeps it", { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, 0.05f, smooth, plain, 1500, 1 } }, 0.04f },
        { "an event without movement changes nothing, not even the pause clock",
          { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, 0, smooth, plain, 1400, 0 }, { 0, 0.05f, smooth, plain, 1600, 0 } }, 0.05f },
        { "a NaN delta is no movement", { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, nan, smooth, plain, 1010, 0 }, { 0, 0.05f, smooth, plain, 1020, 1 } }, 0.04f },
        { "a small notch is one step", { { 0, 0.1f, notched, plain, 1000, 1 } }, 0.0f },
        { "a large notch is two", { { 0, 0.84f, notched, plain, 1000, 2 } }, 0.0f },
        { "notches round to the nearest count", { { 0, 1.0f, notched, plain, 1000, 2 }, { 0, 1.3f, notched, plain, 1010, 3 }, { 0, -0.1f, notched, plain, 1020, -1 } }, 0.0f },
        { "a notched wheel drops smooth remainders",
          { { 0, 0.05f, smooth, plain, 1000, 0 }, { 0, 0.1f, notched, plain, 1010, 1 }, { 0, 0.05f, smooth, plain, 1020, 0 } }, 0.05f },
        { "sideways movement counts, right as down", { { 0.1f, 0.02f, notched, plain, 1000, -1 }, { -0.5f, 0, notched, plain, 1010, 1 } }, 0.0f },
        { "equal sideways and vertical movement: vertical wins", { { 0.1f, 0.1f, notched, plain, 1000, 1 } }, 0.0f },
        { "reversed wheels step the other way", { { 0, 0.1f, notched, reversed, 1000, -1 }, { 0, 0.07f, smooth, reversed, 1010, -1 } }, -0.01f },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.why);
        WheelStepper stepper;

        for (const auto& e : sequence.events)
        {
            juce::MouseWheelDetails details {};
            details.deltaX = e.deltaX;
            details.deltaY = e.deltaY;
            details.isSmooth = e.smooth;
            details.isReversed = e.reversed;
            details.isInertial = false;

            EXPECT_EQ (stepper.stepsFor (details, e.timeMs), e.expectedSteps) << "event at " << e.timeMs;
        }

        // Sums of float deltas are inexact, hence a tolerance.
        EXPECT_NEAR (stepper.remainder, sequence.finalRemainder, 1.0e-5f);
    }
}
