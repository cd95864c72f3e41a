#pragma once

#include "engine/AnalyserFifo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pendra::ui
{
    // Display points of the spectrum: 24 per octave from 10 Hz, the last just above 30 kHz.
    constexpr int spectrumPointCount = 279;

    // What the spectrum display keeps for one analyser queue: the sliding sample windows,
    // the latest analysis and the drawn levels with their peak hold.
    struct AnalyserTap
    {
        explicit AnalyserTap (AnalyserFifo* queue) noexcept : fifo (queue) {}

        using PointLevels = std::array<float, spectrumPointCount>;

        AnalyserFifo* fifo = nullptr;             // not owned; null gives no samples
        std::vector<float> window0, window1;      // newest N samples per channel
        std::vector<float> spectrumPower;         // N/2 bin powers (full scale 1), tilt included
        PointLevels targetDb {};                  // per display point, from the latest analysis
        std::array<std::uint8_t, spectrumPointCount> hit {};   // points that received a bin
        PointLevels displayDb {};                 // drawn levels, after the ballistics
        PointLevels peakDb {};                    // peak hold
        bool hasData = false;                     // samples arrived since the last reset
        int idleTicks = 0;                        // ticks in a row without samples
    };
}
