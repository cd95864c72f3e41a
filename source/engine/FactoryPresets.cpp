/*
 * Holds the built-in presets as fixed tables and writes one of them into the live parameters.
 * applyFactoryPreset first switches every band off, then loads the chosen preset's bands from band
 * 0 upwards, and last lays the matching dynamics rows over them. The order matters, because the
 * first pass would wipe whatever the later ones had written. Global parameters such as output gain
 * and quality are left alone.
 */
#include "FactoryPresets.h"

// Position counts here: a dynamics row refers to its preset by index, so a preset inserted before
// "De-Ess (Dynamic)" would shift it away from its row. Slopes are indexes into slopeChoices(), so
// the 2 in "Bass Tighten" means 48 dB/oct.
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Default (6-Band)", defaultBandLayout() },
        { "Empty", {} },
        { "Vocal Presence", {
            { 80.0f,    0.0f,  0.7f, shapeHighPass,  1, placeStereo },
            { 300.0f,  -3.5f,  1.1f, shapeBell,      0, placeStereo },
            { 3500.0f,  4.0f,  1.0f, shapeBell,      0, placeStereo },
            { 12000.0f, 3.0f,  0.7f, shapeHighShelf, 0, placeStereo } } },
        { "Bass Tighten", {
            { 30.0f,    0.0f,  0.7f, shapeHighPass,  2, placeStereo },
            { 80.0f,    2.5f,  1.0f, shapeBell,      0, placeStereo },
            { 250.0f,  -3.0f,  1.2f, shapeBell,      0, placeStereo } } },
        { "Bright Master", {
            { 40.0f,    1.5f,  0.7f, shapeLowShelf,  0, placeStereo },
            { 3000.0f,  1.5f,  0.8f, shapeBell,      0, placeStereo },
            { 14000.0f, 2.5f,  0.7f, shapeHighShelf, 0, placeStereo } } },
        { "Warm", {
            { 120.0f,   2.0f,  0.7f, shapeLowShelf,  0, placeStereo },
            { 3000.0f, -2.0f,  1.0f, shapeBell,      0, placeStereo },
            { 9000.0f, -2.5f,  0.7f, shapeHighShelf, 0, placeStereo } } },
        { "Telephone", {
            { 400.0f,   0.0f,  0.7f, shapeHighPass,  1, placeStereo },
            { 3000.0f,  0.0f,  0.7f, shapeLowPass,   1, placeStereo },
            { 1200.0f,  4.0f,  1.2f, shapeBell,      0, placeStereo } } },
        { "Wide Master", {
            { 90.0f,   -2.0f,  0.8f, shapeBell,      0, placeSide },
            { 200.0f,   1.0f,  0.7f, shapeLowShelf,  0, placeMid },
            { 9000.0f,  2.0f,  0.7f, shapeHighShelf, 0, placeSide } } },
        { "De-Ess (Dynamic)", {
            { 100.0f,   0.0f,  0.7f, shapeHighPass,  0, placeStereo },
            { 7000.0f,  0.0f,  3.0f, shapeBell,      0, placeStereo } } },
    };
    return presets;
}

const std::vector<FactoryDynamicRow>& factoryDynamicRows()
{
    // Preset 8 is "De-Ess (Dynamic)" and band 1 is its 7000 Hz bell, counting both from 0.
    static const std::vector<FactoryDynamicRow> rows {
        { 8, 1, -30.0f, -8.0f, 2.0f, 60.0f },
    };
    return rows;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    // Values arrive in real units, but the host call takes 0 to 1. A gain of -3.5 dB in the range
    // -30 to 30 becomes 26.5 / 60, about 0.442.
    const auto set = [&state] (int band, BandKey key, float value)
    {
        if (auto* param = state.getParameter (makeBandParamId (band, key)))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    };

    // Every band starts inactive with its dynamics and placement reset; the
    // shape, frequency, gain, Q, slope and on switch of unused bands stay as they were.
    for (int b = 0; b < numBands; ++b)
    {
        set (b, bandActive, 0.0f);
        set (b, bandDyn, 0.0f);
        set (b, bandDynSource, 0.0f);
        set (b, bandChannel, (float) placeStereo);
        set (b, bandDynThresh, -24.0f);
        set (b, bandDynRange, 0.0f);
        set (b, bandDynAttack, 10.0f);
        set (b, bandDynRelease, 120.0f);
    }

    const auto& bands = presets[(size_t) index].bands;
    // "Empty" gives 0 here, so no band is switched back on and the range check below rejects every
    // row.
    const int numLoaded = juce::jmin ((int) bands.size(), numBands);

    for (int b = 0; b < numLoaded; ++b)
    {
        const auto& band = bands[(size_t) b];
        set (b, bandFreq, band.freq);
        set (b, bandGain, band.gainDb);
        set (b, bandQ, band.q);
        set (b, bandType, (float) band.type);
        set (b, bandSlope, (float) band.slope);
        set (b, bandChannel, (float) band.channel);
        set (b, bandOn, 1.0f);
        // Set after the band's other values, since the audio thread can read the parameters
        // between any two of these writes.
        set (b, bandActive, 1.0f);
    }

    for (const auto& row : factoryDynamicRows())
    {
        // Limiting the row to numLoaded keeps dynamics off bands this preset did not fill.
        if (row.presetIndex != index || row.bandIndex < 0 || row.bandIndex >= numLoaded)
            continue;

        set (row.bandIndex, bandDyn, 1.0f);
        set (row.bandIndex, bandDynThresh, row.thresholdDb);
        set (row.bandIndex, bandDynRange, row.rangeDb);
        set (row.bandIndex, bandDynAttack, row.attackMs);
        set (row.bandIndex, bandDynRelease, row.releaseMs);
    }
}
