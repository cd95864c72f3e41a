#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace pendra::ui
{
    // The graph's axes for one drawing area: frequency is logarithmic from 10 Hz at the left edge
    // to 30 kHz at the right, gain linear with +range at the top, 0 dB at mid-height and -range at
    // the bottom. A plain value type, so the geometry is testable without a window.
    struct GraphCoordinateMap
    {
        static constexpr double lowestFrequency = 10.0;
        static constexpr double highestFrequency = 30000.0;

        juce::Rectangle<float> area;
        float rangeDb = 18.0f;

        // Decades shown across the width: log10 (30000) - 1.
        static double decades() noexcept { return std::log10 (highestFrequency) - 1.0; }

        float xForFrequency (double frequency) const noexcept
        {
            return (float) ((std::log10 (frequency) - 1.0) / decades() * area.getWidth() + area.getX());
        }

        double frequencyForX (double x) const noexcept
        {
            return std::pow (10.0, (x - area.getX()) / area.getWidth() * decades() + 1.0);
        }

        float yForGain (float gainDb) const noexcept
        {
            return (0.5f - gainDb / rangeDb * 0.5f) * area.getHeight() + area.getY();
        }

        float gainForY (float y) const noexcept
        {
            return (0.5f - (y - area.getY()) / area.getHeight()) * 2.0f * rangeDb;
        }
    };

    // Sizes in the graph follow its width: clamp (width / 960, 1, 1.75).
    inline float graphScale (float width) noexcept
    {
        return juce::jlimit (1.0f, 1.75f, width / 960.0f);
    }

    // The highest frequency shown or written at a design rate: 0.475 x rate.
    inline double frequencyLimit (double sampleRate) noexcept
    {
        return sampleRate * 0.5 * 0.95;
    }

    // A frequency limited to 10 Hz .. 0.475 x rate (anything below 10, NaN included, becomes 10).
    inline double limitFrequency (double frequency, double sampleRate) noexcept
    {
        if (! (frequency >= GraphCoordinateMap::lowestFrequency))
            return GraphCoordinateMap::lowestFrequency;

        return std::min (frequency, frequencyLimit (sampleRate));
    }
}
