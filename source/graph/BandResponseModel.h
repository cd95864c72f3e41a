#pragma once

#include "RawParameterTable.h"

#include <array>
#include <vector>

namespace pendra::ui
{
    // One band's display state as the graph last read it; compared field by field so the
    // graph repaints only when something it draws changed.
    struct BandSnapshot
    {
        bool active = false;
        bool on = true;
        int type = 0;
        double freq = 1000.0;
        float gain = 0.0f;
        float q = 0.707f;
        int slope = 0;
        int channel = 0;
        bool dyn = false;
        float dynOffsetDb = 0.0f;   // current dynamic gain, to 0.05 dB; 0 unless dyn

        bool operator== (const BandSnapshot& other) const noexcept
        {
            return active == other.active && on == other.on && type == other.type && freq == other.freq
                && gain == other.gain && q == other.q && slope == other.slope && channel == other.channel
                && dyn == other.dyn && dynOffsetDb == other.dynOffsetDb;
        }

        bool operator!= (const BandSnapshot& other) const noexcept { return ! operator== (other); }
    };

    // cos and sin of w and 2w at every drawn column for one design rate, w = 2 pi f / rate:
    // what every band's response at those columns is computed from.
    struct ColumnPhases
    {
        double sampleRate = 0.0;
        std::vector<double> cos1, sin1, cos2, sin2;

        // Recomputed only when the rate or the columns changed.
        void update (const std::vector<double>& frequencies, double rate);
    };

    // One band's magnitude response at every drawn column, and the key it was computed for.
    struct BandResponseCache
    {
        std::vector<float> magnitudeDb;
        int type = 0;
        double freq = 0.0;
        double sampleRate = 0.0;
        float gainDb = 0.0f;
        float q = 0.0f;
        int slope = 0;
        bool valid = false;

        // Recomputes through the engine's own section design at the phases' rate when the key
        // changed; returns whether it did. A cache not sized to the grid is left alone.
        bool update (const ColumnPhases& phases, int shape, double frequency, float gain,
                     float qValue, int slopeIndex);
    };

    // The per-column frequencies of a graph width and the cached responses drawn over them.
    struct ResponseModel
    {
        float frequencyWidth = -1.0f;
        std::vector<double> frequencies;
        std::array<BandResponseCache, numBands> displayedResponses;   // with the dynamic gain
        std::array<BandResponseCache, numBands> staticResponses;      // without it (ghost curves)
        std::vector<float> sumDb;
        ColumnPhases phases;

        // One column per pixel plus the right edge; a new width invalidates every response and
        // sizes the sum.
        void rebuildForWidth (float width);
    };

    // Band-table helpers: the band index is clamped to 0..23 and a missing value reads 0.
    bool bandActive (const RawParameterTable& table, int band) noexcept;
    int firstFreeBand (const RawParameterTable& table) noexcept;   // -1 when all 24 are active

    // Shapes whose gain (and dynamic gain) shapes the curve: Bell, Low Shelf, High Shelf.
    inline bool shapeTakesGain (int shape) noexcept { return shape >= 0 && shape <= 2; }

    struct GridFrequency { double frequency; bool major; };
    struct FrequencyLabel { double frequency; const char* text; };

    extern const std::array<GridFrequency, 11> gridFrequencies;
    extern const std::array<FrequencyLabel, 10> frequencyLabels;
    extern const std::array<const char*, 12> noteNames;
}
