#pragma once

#include "engine/Parameters.h"

#include <array>
#include <atomic>

namespace pendra::ui
{
    // The editor's pointers to the live parameter values. Read-only: writes go through the
    // parameter objects inside host gestures, or replace the whole state.
    struct RawParameterTable
    {
        // The editor's own global order (not the processor's).
        enum Global { bypass, output, quality, propQ, autoGain, monoOn, monoFreq, numGlobals };

        std::array<std::array<std::atomic<float>*, numBandKeys>, numBands> bands {};
        std::array<std::atomic<float>*, numGlobals> globals {};

        // The reading rules every reader follows: band index clamped into 0..23, a missing
        // pointer reads 0, a switch is on above 0.5, a choice is truncated then clamped into its list.
        float band (int bandIndex, BandKey key) const noexcept;
        bool bandSwitch (int bandIndex, BandKey key) const noexcept;
        int bandChoice (int bandIndex, BandKey key) const noexcept;

        float global (Global key) const noexcept;
        bool globalSwitch (Global key) const noexcept;
        int globalChoice (Global key) const noexcept;

        // Number of active bands below this one: picks the band's colour and its "BAND n" number.
        int displayOrdinal (int bandIndex) const noexcept;
        juce::Colour bandColour (int bandIndex) const noexcept;

        static float read (const std::atomic<float>* value) noexcept;
        static int choice (float value, int highestIndex) noexcept;
    };

    RawParameterTable makeRawParameterTable (juce::AudioProcessorValueTreeState& state);
}
