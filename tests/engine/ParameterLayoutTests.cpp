/*
 * Builds a fresh PendraAudioProcessor in each test and compares its parameters with tables written
 * out here. The checks go from the parameter list itself (order, IDs, version hints) through
 * ranges, defaults and choices to the raw pointers in paramPointers, whose rows must name the same
 * parameters as the string IDs. No audio is processed: what is read is the state straight after
 * construction. The expected IDs, ranges and defaults are literals, so a change of layout has to
 * be repeated here.
 */
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"

namespace
{
    // One expected float parameter. centre is the value at the normalised position 0.5, which pins
    // the skew: an unskewed band0_freq would give 15005 Hz there, not 1000.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float start, end, defaultValue, centre;
        int version;
    };

    // An unknown ID gives null, and a dynamic_cast of null is null again, so one ASSERT_NE after
    // the cast catches both a missing parameter and one of another type.
    juce::RangedAudioParameter* find (PendraAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getParameter (id);
    }
}

TEST (ParameterLayout, CountOrderAndVersionHints)
{
    PendraAudioProcessor p;
    const auto& params = p.getParameters();
    // 24 bands x 13 keys + 8 globals + 24 dynSource = 344. It is an ASSERT because the loop below
    // indexes params up to 343.
    ASSERT_EQ (params.size(), 344);

    const char* bandOrder[] = { "active", "on", "gain", "freq", "q", "type", "slope", "channel",
                                "dyn", "dynThresh", "dynRange", "dynAttack", "dynRelease" };
    const char* globals[] = { "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq" };

    juce::StringArray expected;
    for (int b = 0; b < 24; ++b)
        for (auto* key : bandOrder)
            expected.add ("band" + juce::String (b) + "_" + key);
    for (auto* g : globals)
        expected.add (g);
    // dynSource stands apart from the other band keys: band b has it at index 320 + b, behind the
    // globals. Placed among the band keys it would shift the index of every later parameter.
    for (int b = 0; b < 24; ++b)
        expected.add ("band" + juce::String (b) + "_dynSource");

    for (int i = 0; i < 344; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i]) << "index " << i;
        EXPECT_EQ (withId->getVersionHint(), withId->getParameterID().endsWith ("_dynSource") ? 2 : 1) << expected[i];
    }

    // The same order pinned by literal index: key k of band b sits at 13 x b + k, so the globals
    // start at 24 x 13 = 312.
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[312])->getParameterID(), "output");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[319])->getParameterID(), "monoFreq");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[343])->getParameterID(), "band23_dynSource");
}

TEST (ParameterLayout, FloatRangesDefaultsAndSkewCentres)
{
    PendraAudioProcessor p;

    const ParameterRow rows[] = {
        { "band0_gain",       "Band 1 Gain",          -30.0f, 30.0f,    0.0f,     0.0f,   1 },
        { "band0_freq",       "Band 1 Freq",          10.0f,  30000.0f, 30.0f,    1000.0f, 1 },
        { "band3_freq",       "Band 4 Freq",          10.0f,  30000.0f, 2500.0f,  1000.0f, 1 },
        { "band6_freq",       "Band 7 Freq",          10.0f,  30000.0f, 1000.0f,  1000.0f, 1 },
        { "band23_q",         "Band 24 Q",            0.1f,   40.0f,    0.707f,   0.707f, 1 },
        { "band2_dynThresh",  "Band 3 Dyn Threshold", -72.0f, 0.0f,     -24.0f,   -36.0f, 1 },
        { "band2_dynRange",   "Band 3 Dyn Range",     -24.0f, 24.0f,    0.0f,     0.0f,   1 },
        { "band9_dynAttack",  "Band 10 Dyn Attack",   0.5f,   200.0f,   10.0f,    20.0f,  1 },
        { "band9_dynRelease", "Band 10 Dyn Release",  5.0f,   2000.0f,  120.0f,   200.0f, 1 },
        { "output",           "Output",               -24.0f, 24.0f,    0.0f,     0.0f,   1 },
        { "monoFreq",         "Mono Below",           20.0f,  500.0f,   120.0f,   120.0f, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (find (p, row.id));
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getName (100), juce::String (row.name));
        EXPECT_FLOAT_EQ (param->range.start, row.start);
        EXPECT_FLOAT_EQ (param->range.end, row.end);
        EXPECT_NEAR (param->get(), row.defaultValue, 1e-4f);
        // The tolerance grows with the value and keeps a floor for a centre of 0: 0.1001 Hz at
        // 1000 Hz, 0.0001 dB for a gain centred on 0.
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), row.centre, std::abs (row.centre) * 1e-4f + 1e-4f);
    }

    // Stepped and continuous ranges.
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (find (p, "band0_gain"))->range.interval, 0.01f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (find (p, "band0_dynThresh"))->range.interval, 0.1f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (find (p, "band0_dynRange"))->range.interval, 0.1f);
    for (auto* id : { "band0_freq", "band0_q", "band0_dynAttack", "band0_dynRelease", "monoFreq" })
        EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (find (p, id))->range.interval, 0.0f) << id;

    // skew = ln 0.5 / ln ((centre - start) / (end - start)). For the frequency, (1000 - 10) /
    // 29990 = 0.03301, and -0.6931 / -3.4109 = 0.2032.
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat*> (find (p, "band0_freq"))->range.skew, 0.20321f, 1e-4f);
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat*> (find (p, "band0_q"))->range.skew, 0.16560f, 1e-4f);
    EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat*> (find (p, "monoFreq"))->range.skew, 0.44188f, 1e-4f);
}

TEST (ParameterLayout, ChoicesBoolsAndBandDefaults)
{
    PendraAudioProcessor p;

    // Types of the six bands that start active; bands 6 to 23 start inactive with type 0.
    const int expectedTypes[] = { 1, 0, 0, 0, 0, 2 };
    for (int b = 0; b < 24; ++b)
    {
        auto* active = dynamic_cast<juce::AudioParameterBool*> (find (p, makeBandParamId (b, "active")));
        auto* type = dynamic_cast<juce::AudioParameterChoice*> (find (p, makeBandParamId (b, "type")));
        ASSERT_NE (active, nullptr);
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (active->get(), b < 6) << b;
        EXPECT_EQ (type->getIndex(), b < 6 ? expectedTypes[b] : 0) << b;
        EXPECT_EQ (type->choices, shapeChoices());
    }

    auto* source = dynamic_cast<juce::AudioParameterChoice*> (find (p, "band0_dynSource"));
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getName (100), "Band 1 Dynamic Source");
    EXPECT_EQ (source->choices, juce::StringArray ({ "Internal", "External" }));

    auto* analyser = dynamic_cast<juce::AudioParameterChoice*> (find (p, "analyzerPrePost"));
    ASSERT_NE (analyser, nullptr);
    EXPECT_EQ (analyser->getIndex(), 1);
    EXPECT_EQ (analyser->choices, juce::StringArray ({ "Pre", "Post" }));

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (find (p, "band4_slope"))->choices, slopeChoices());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (find (p, "band4_channel"))->choices, channelChoices());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (find (p, "quality"))->choices, qualityChoices());
    EXPECT_EQ (slopeChoices().size(), 5);
    // The slope parameter holds an index, so index 4, the last of the five choices, must lead to
    // the table's entry of 96.
    EXPECT_EQ (slopeTable[4], 96);

    for (auto* id : { "bypass", "propQ", "autoGain", "monoOn" })
        EXPECT_FALSE (dynamic_cast<juce::AudioParameterBool*> (find (p, id))->get()) << id;
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool*> (find (p, "band23_on"))->get());
}

TEST (ParameterLayout, RawPointerTableFollowsRowOrder)
{
    PendraAudioProcessor p;

    // Addresses are compared, not values: equal defaults, such as the gains of two bands, would
    // otherwise hide a swapped row. The key enum, bandKeyNames and the table must agree on one
    // order.
    for (int b = 0; b < 24; ++b)
        for (int k = 0; k < numBandKeys; ++k)
            EXPECT_EQ (p.paramPointers.bands[(size_t) b][(size_t) k],
                       p.apvts.getRawParameterValue (makeBandParamId (b, bandKeyNames()[(size_t) k])));

    // Written by hand in the table's row order, so the position in this list is the row number.
    const char* globals[] = { "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq" };
    for (int g = 0; g < numGlobalKeys; ++g)
        EXPECT_EQ (p.paramPointers.globals[(size_t) g], p.apvts.getRawParameterValue (globals[g]));

    // Raw values are denormalised: the choice index, the frequency in Hz.
    EXPECT_FLOAT_EQ (p.paramPointers.band (5, bandType), 2.0f);
    EXPECT_FLOAT_EQ (p.paramPointers.band (4, bandFreq), 8000.0f);
    EXPECT_FLOAT_EQ (p.paramPointers.global (globalAnalyzerPrePost), 1.0f);
}
