#include "WheelStepper.h"

#include <cmath>

namespace orvex::ui
{
    namespace
    {
        constexpr float smoothStepDelta = 0.06f;
        constexpr float notchDelta = 0.42f;
        constexpr juce::int64 pauseMs = 500; // a longer pause starts the accumulation afresh
    }

    int WheelStepper::stepsFor (const juce::MouseWheelDetails& wheel, juce::int64 eventTimeMs)
    {
        // Sideways scrolling steps too; right counts as down, like the framework slider.
        auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (wheel.isReversed)
            delta = -delta;

        // A broken driver's NaN or infinity must not reach the integer conversions below.
        if (delta == 0.0f || ! std::isfinite (delta))
            return 0;

        if (eventTimeMs - lastEventMs > pauseMs)
            remainder = 0.0f;

        lastEventMs = eventTimeMs;

        if (wheel.isSmooth)
        {
            if (remainder != 0.0f && (remainder > 0.0f) != (delta > 0.0f))
                remainder = 0.0f;

            const auto total = delta + remainder;
            const auto steps = (int) (total / smoothStepDelta);
            remainder = total - (float) steps * smoothStepDelta;
            return steps;
        }

        remainder = 0.0f;
        const auto notches = juce::jmax (1, (int) std::round (std::abs (delta) / notchDelta));
        return delta > 0.0f ? notches : -notches;
    }
}
