/*
 * Reads live parameter values through pointers that makeRawParameterTable looks up by id. The band
 * and global readers fetch a float through read, then interpret it as a switch or a choice, so odd
 * values are handled in one place. displayOrdinal builds on those readers and in turn picks the
 * band's colour. The atomics belong to the parameter state, so a table must not outlive it.
 */
#include "RawParameterTable.h"

#include "ThemePalette.h"

namespace pendra::ui
{
    namespace
    {
        // Must stay in the order of the Global enum, which indexes both this list and the
        // pointers.
        const char* const globalIds[RawParameterTable::numGlobals] {
            "bypass", "output", "quality", "propQ", "autoGain", "monoOn", "monoFreq"
        };

        // Highest valid index, not the count: 5 means six shapes. Keys without a list here get no
        // practical upper limit.
        int highestChoice (BandKey key) noexcept
        {
            if (key == bandType)        return 5;
            if (key == bandChannel)     return 4;
            if (key == bandSlope)       return 4;
            if (key == bandDynSource)   return 1;
            return std::numeric_limits<int>::max();
        }

        int clampBand (int bandIndex) noexcept { return juce::jlimit (0, numBands - 1, bandIndex); }
    }

    float RawParameterTable::read (const std::atomic<float>* value) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    int RawParameterTable::choice (float value, int highestIndex) noexcept
    {
        // NaN and infinity have no int value, so they are caught before the cast.
        if (! std::isfinite (value))
            return 0;

        // The upper limit is tested before the cast, since a float too large for int must not be
        // converted. With a highest index of 5, 2.9 gives 2, 7.3 gives 5 and -3.2 gives 0.
        const auto truncated = (double) value < (double) highestIndex ? (int) std::trunc (value) : highestIndex;
        return juce::jlimit (0, highestIndex, truncated);
    }

    float RawParameterTable::band (int bandIndex, BandKey key) const noexcept
    {
        return read (bands[(size_t) clampBand (bandIndex)][(size_t) key]);
    }

    bool RawParameterTable::bandSwitch (int bandIndex, BandKey key) const noexcept
    {
        return band (bandIndex, key) > 0.5f;
    }

    int RawParameterTable::bandChoice (int bandIndex, BandKey key) const noexcept
    {
        return choice (band (bandIndex, key), highestChoice (key));
    }

    float RawParameterTable::global (Global key) const noexcept
    {
        return read (globals[(size_t) key]);
    }

    bool RawParameterTable::globalSwitch (Global key) const noexcept
    {
        return global (key) > 0.5f;
    }

    int RawParameterTable::globalChoice (Global key) const noexcept
    {
        return choice (global (key), key == quality ? 2 : std::numeric_limits<int>::max());
    }

    int RawParameterTable::displayOrdinal (int bandIndex) const noexcept
    {
        int ordinal = 0;

        // The band itself is not counted. With bands 0, 2 and 5 active, band 5 gets ordinal 2 and
        // the menu titles it "Band 3".
        for (int b = 0; b < clampBand (bandIndex); ++b)
            ordinal += bandSwitch (b, bandActive) ? 1 : 0;

        return ordinal;
    }

    juce::Colour RawParameterTable::bandColour (int bandIndex) const noexcept
    {
        return bandColourForOrdinal (displayOrdinal (bandIndex));
    }

    RawParameterTable makeRawParameterTable (juce::AudioProcessorValueTreeState& state)
    {
        RawParameterTable table;

        // The cast from k relies on BandKey running from 0 without gaps.
        for (int b = 0; b < numBands; ++b)
            for (int k = 0; k < numBandKeys; ++k)
                table.bands[(size_t) b][(size_t) k] = state.getRawParameterValue (makeBandParamId (b, (BandKey) k));

        for (int g = 0; g < RawParameterTable::numGlobals; ++g)
            table.globals[(size_t) g] = state.getRawParameterValue (globalIds[g]);

        return table;
    }
}
