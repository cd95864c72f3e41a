#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    // Turns mouse-wheel events into whole grid steps. Smooth (trackpad) movement accumulates
    // until it makes a step; each notch of a notched wheel is at least one step.
    struct WheelStepper
    {
        float remainder = 0.0f;     // smooth movement not yet turned into steps
        juce::int64 lastEventMs = 0; // time of the last non-zero wheel event

        // The signed number of steps for one event at the given time in milliseconds.
        int stepsFor (const juce::MouseWheelDetails& wheel, juce::int64 eventTimeMs);
    };
}
