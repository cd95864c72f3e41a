/*
 * Defines the plug-in's parameters: their ids, display names, choice lists, ranges and defaults.
 * createParameterLayout builds the set that the processor's parameter state is constructed from,
 * and cacheParameterPointers then looks each one up again by id and stores a pointer to its live
 * value. Both sides depend on the ids and on the enum orders in Parameters.h, so a key has to be
 * changed in step in the enum, the text table and the layout.
 */
#include "PluginProcessor.h"

// Entries must follow the order of BandKey, because the enum value is the index. The array size
// catches a surplus text at compile time, but a forgotten one would only leave a null pointer at
// the end.
const std::array<const char*, numBandKeys>& bandKeyNames()
{
    static const std::array<const char*, numBandKeys> keys {
        "active", "on", "gain", "freq", "q", "type", "slope", "channel",
        "dyn", "dynThresh", "dynRange", "dynAttack", "dynRelease", "dynSource"
    };
    return keys;
}

// Follows the order of GlobalKey. The texts must also equal the literal ids in
// createParameterLayout, since the lookup by id returns null for one that was never added.
const std::array<const char*, numGlobalKeys>& globalParameterIds()
{
    static const std::array<const char*, numGlobalKeys> ids {
        "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq"
    };
    return ids;
}

// Ids count bands from 0 while display names count from 1: the first band's gain is "band0_gain"
// but reads "Band 1 Gain". Saved states and automation find parameters by id, so the format has to
// stay stable.
juce::String makeBandParamId (int bandIndex, const juce::String& key)
{
    return "band" + juce::String (bandIndex) + "_" + key;
}

juce::String makeBandParamId (int bandIndex, BandKey key)
{
    return makeBandParamId (bandIndex, juce::String (bandKeyNames()[(size_t) key]));
}

juce::String bandParameterName (int bandIndex, const juce::String& label)
{
    return "Band " + juce::String (bandIndex + 1) + " " + label;
}

// The order is that of BandShape, as the chosen index is used directly as the shape. The host sees
// index / (count - 1), so Low Shelf is 1 / 5 = 0.2, and adding an item would shift the meaning of
// recorded automation.
const juce::StringArray& shapeChoices()
{
    static const juce::StringArray list { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" };
    return list;
}

// Runs parallel to slopeTable: index 2 is "48 dB/oct" here and 48 there.
const juce::StringArray& slopeChoices()
{
    static const juce::StringArray list { "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };
    return list;
}

const juce::StringArray& channelChoices()
{
    static const juce::StringArray list { "Stereo", "Left", "Right", "Mid", "Side" };
    return list;
}

// The index goes through factorForQuality to become an oversampling factor. parameterChanged
// limits it to 0 to 2, so a longer list needs that limit raised too.
const juce::StringArray& qualityChoices()
{
    static const juce::StringArray list { "Zero Latency", "2x Oversampled", "4x Oversampled" };
    return list;
}

// Serves both as the first factory preset and as the source of the parameter defaults. The layout
// takes only frequency and type from it, so a changed gain, Q, slope or channel would reach the
// preset but not a fresh instance.
const std::vector<BandDefault>& defaultBandLayout()
{
    static const std::vector<BandDefault> layout {
        { 30.0f,    0.0f, 0.707f, shapeLowShelf,  0, placeStereo },
        { 100.0f,   0.0f, 0.707f, shapeBell,      0, placeStereo },
        { 500.0f,   0.0f, 0.707f, shapeBell,      0, placeStereo },
        { 2500.0f,  0.0f, 0.707f, shapeBell,      0, placeStereo },
        { 8000.0f,  0.0f, 0.707f, shapeBell,      0, placeStereo },
        { 12000.0f, 0.0f, 0.707f, shapeHighShelf, 0, placeStereo },
    };
    return layout;
}

namespace
{
    juce::NormalisableRange<float> linearRange (float start, float end, float step)
    {
        return { start, end, step, 1.0f };
    }

    // Puts centre at the middle of the control's travel; it must lie strictly between start and
    // end. For 10 to 30000 Hz centred on 1000 Hz the skew comes to about 0.203, which gives the
    // low frequencies most of the travel.
    juce::NormalisableRange<float> centredRange (float start, float end, float centre)
    {
        juce::NormalisableRange<float> range (start, end);
        range.setSkewForCentre (centre);
        return range;
    }

    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    void addFloat (Layout& layout, const juce::String& id, int version, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name, range, defaultValue));
    }

    void addBool (Layout& layout, const juce::String& id, int version, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name, defaultValue));
    }

    void addChoice (Layout& layout, const juce::String& id, int version, const juce::String& name,
                    const juce::StringArray& items, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, items, defaultIndex));
    }
}

// Runs while apvts is being constructed, so it is static and relies on no processor member.
juce::AudioProcessorValueTreeState::ParameterLayout PendraAudioProcessor::createParameterLayout()
{
    Layout layout;
    const auto& defaults = defaultBandLayout();

    for (int b = 0; b < numBands; ++b)
    {
        // Bands 0 to 5 start active from the default layout; bands 6 to 23 start inactive as 1000
        // Hz bells.
        const bool hasDefault = b < (int) defaults.size();
        const auto id = [b] (BandKey k) { return makeBandParamId (b, k); };
        const auto name = [b] (const char* label) { return bandParameterName (b, label); };

        addBool   (layout, id (bandActive), 1, name ("Active"), hasDefault);
        addBool   (layout, id (bandOn),     1, name ("On"), true);
        addFloat  (layout, id (bandGain),   1, name ("Gain"), linearRange (-30.0f, 30.0f, 0.01f), 0.0f);
        addFloat  (layout, id (bandFreq),   1, name ("Freq"), centredRange (10.0f, 30000.0f, 1000.0f),
                   hasDefault ? defaults[(size_t) b].freq : 1000.0f);
        addFloat  (layout, id (bandQ),      1, name ("Q"), centredRange (0.1f, 40.0f, 0.707f), 0.707f);
        addChoice (layout, id (bandType),   1, name ("Type"), shapeChoices(), hasDefault ? defaults[(size_t) b].type : shapeBell);
        addChoice (layout, id (bandSlope),  1, name ("Slope"), slopeChoices(), 0);
        addChoice (layout, id (bandChannel), 1, name ("Channel"), channelChoices(), placeStereo);
        addBool   (layout, id (bandDyn),    1, name ("Dynamic"), false);
        addFloat  (layout, id (bandDynThresh), 1, name ("Dyn Threshold"), linearRange (-72.0f, 0.0f, 0.1f), -24.0f);
        addFloat  (layout, id (bandDynRange),  1, name ("Dyn Range"), linearRange (-24.0f, 24.0f, 0.1f), 0.0f);
        addFloat  (layout, id (bandDynAttack), 1, name ("Dyn Attack"), centredRange (0.5f, 200.0f, 20.0f), 10.0f);
        addFloat  (layout, id (bandDynRelease), 1, name ("Dyn Release"), centredRange (5.0f, 2000.0f, 200.0f), 120.0f);
    }

    addFloat  (layout, "output", 1, "Output", linearRange (-24.0f, 24.0f, 0.01f), 0.0f);
    addBool   (layout, "bypass", 1, "Bypass", false);
    addChoice (layout, "analyzerPrePost", 1, "Analyzer", { "Pre", "Post" }, 1);
    addChoice (layout, "quality", 1, "Quality", qualityChoices(), 0);
    addBool   (layout, "propQ", 1, "Proportional Q", false);
    addBool   (layout, "autoGain", 1, "Auto Gain", false);
    addBool   (layout, "monoOn", 1, "Mono Maker", false);
    addFloat  (layout, "monoFreq", 1, "Mono Below", centredRange (20.0f, 500.0f, 120.0f), 120.0f);

    // Added last with version hint 2. The 24 x 13 band parameters and 8 globals before it keep
    // indexes 0 to 319, and these take 320 to 343.
    for (int b = 0; b < numBands; ++b)
        addChoice (layout, makeBandParamId (b, bandDynSource), 2,
                   "Band " + juce::String (b + 1) + " Dynamic Source", { "Internal", "External" }, 0);

    return layout;
}

// Must run after apvts exists and before the first read through paramPointers, which dereferences
// without a null check. Building the id strings here once spares the audio thread that work. The
// stored values are in real units, such as Hz or a choice index.
void PendraAudioProcessor::cacheParameterPointers()
{
    for (int b = 0; b < numBands; ++b)
        for (int k = 0; k < numBandKeys; ++k)
            paramPointers.bands[(size_t) b][(size_t) k] = apvts.getRawParameterValue (makeBandParamId (b, (BandKey) k));

    for (int g = 0; g < numGlobalKeys; ++g)
        paramPointers.globals[(size_t) g] = apvts.getRawParameterValue (globalParameterIds()[(size_t) g]);
}
