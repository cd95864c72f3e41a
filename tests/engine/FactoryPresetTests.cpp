/*
 * Checks the factory presets against a table of expected values kept apart from the engine's own.
 * The tests load a preset into a real processor and read its parameters back, including those the
 * preset has to reset or leave alone. Loading through the processor also records the preset's
 * name, while applyFactoryPreset only writes parameters. A listener in the host's place records
 * the order of those writes.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "engine/FactoryPresets.h"

using namespace quarl::test;

namespace
{
    // Shapes: 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Notch, 4 High Pass, 5 Low Pass.
    // Placements: 0 Stereo, 3 Mid, 4 Side. Slope is the slope index.
    struct Band { float freq, gain, q; int shape, slope, placement; };
    // band is the zero-based index into the bands of the same preset.
    struct Dynamics { int band; float threshold, range, attack, release; };
    struct Expected { const char* name; std::vector<Band> bands; std::vector<Dynamics> dynamics; };

    // The position in this list is the preset's index, so 2 is Vocal Presence and 8 is De-Ess. The
    // list is built on first use and lives until the program ends, so references and pointers into
    // it stay valid.
    const std::vector<Expected>& expectedPresets()
    {
        static const std::vector<Expected> presets {
            { "Default (6-Band)", { { 30, 0, 0.707f, 1, 0, 0 }, { 100, 0, 0.707f, 0, 0, 0 }, { 500, 0, 0.707f, 0, 0, 0 },
                                    { 2500, 0, 0.707f, 0, 0, 0 }, { 8000, 0, 0.707f, 0, 0, 0 }, { 12000, 0, 0.707f, 2, 0, 0 } }, {} },
            { "Empty", {}, {} },
            { "Vocal Presence", { { 80, 0, 0.7f, 4, 1, 0 }, { 300, -3.5f, 1.1f, 0, 0, 0 }, { 3500, 4, 1.0f, 0, 0, 0 },
                                  { 12000, 3, 0.7f, 2, 0, 0 } }, {} },
            { "Bass Tighten", { { 30, 0, 0.7f, 4, 2, 0 }, { 80, 2.5f, 1.0f, 0, 0, 0 }, { 250, -3, 1.2f, 0, 0, 0 } }, {} },
            { "Bright Master", { { 40, 1.5f, 0.7f, 1, 0, 0 }, { 3000, 1.5f, 0.8f, 0, 0, 0 }, { 14000, 2.5f, 0.7f, 2, 0, 0 } }, {} },
            { "Warm", { { 120, 2, 0.7f, 1, 0, 0 }, { 3000, -2, 1.0f, 0, 0, 0 }, { 9000, -2.5f, 0.7f, 2, 0, 0 } }, {} },
            { "Telephone", { { 400, 0, 0.7f, 4, 1, 0 }, { 3000, 0, 0.7f, 5, 1, 0 }, { 1200, 4, 1.2f, 0, 0, 0 } }, {} },
            { "Wide Master", { { 90, -2, 0.8f, 0, 0, 4 }, { 200, 1, 0.7f, 1, 0, 3 }, { 9000, 2, 0.7f, 2, 0, 4 } }, {} },
            { "De-Ess (Dynamic)", { { 100, 0, 0.7f, 4, 0, 0 }, { 7000, 0, 3.0f, 0, 0, 0 } }, { { 1, -30, -8, 2, 60 } } },
        };
        return presets;
    }

    void expectClose (float actual, float expected, const juce::String& what)
    {
        // The tolerance is relative above 1 and absolute below it: 12000 may be off by 1.2, 0.707
        // by 0.0001.
        EXPECT_NEAR (actual, expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected))) << what;
    }

    // Records what the host would see: each value change and each gesture.
    struct HostRecorder : juce::AudioProcessorListener
    {
        juce::StringArray changed;
        int gestures = 0;
        PendraAudioProcessor& processor;

        // Registers itself here and unregisters in the destructor, so it must be destroyed before
        // the processor; declaring it after the processor in a test ensures that.
        explicit HostRecorder (PendraAudioProcessor& p) : processor (p)   { p.addListener (this); }
        ~HostRecorder() override                                          { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
        {
            // Adds the ID for every notification, so writing the same value again appears again.
            // The cast relies on every parameter being a RangedAudioParameter.
            changed.add (dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->paramID);
        }

        // Pure virtual in the base class, so it has to be defined even though nothing is recorded.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override  { ++gestures; }
    };
}

TEST (FactoryPresets, NamesInMenuOrder)
{
    const auto& presets = factoryPresets();
    // Asserted, not just expected, because the loop indexes both lists by the same position.
    ASSERT_EQ (presets.size(), expectedPresets().size());
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, expectedPresets()[i].name);
}

// Each preset over a processor whose every parameter was moved.
TEST (FactoryPresets, EachPresetGivesItsValues)
{
    for (int index = 0; index < (int) expectedPresets().size(); ++index)
    {
        const auto& expected = expectedPresets()[(size_t) index];
        PendraAudioProcessor p;
        // Moves the parameters away from their defaults first, so that a value the preset forgets
        // to write stands out. The amount differs per preset, from 0 to 0.4.
        moveEveryParameter (p, 0.05f * (float) index);
        // Taken before loading and ordered like getParameters(), which is what lets movedValue
        // look a value up by position.
        const auto moved = rawValues (p);
        const auto movedValue = [&] (const juce::String& id)
        {
            const auto& params = p.getParameters();
            for (int i = 0; i < params.size(); ++i)
                if (dynamic_cast<juce::RangedAudioParameter*> (params[i])->paramID == id)
                    return moved[(size_t) i];
            // NaN equals nothing, itself included, so a mistyped ID makes the comparison fail
            // instead of passing unnoticed.
            return std::numeric_limits<float>::quiet_NaN();
        };

        p.loadFactoryPreset (index);
        EXPECT_EQ (p.getPresetName(), expected.name);

        // Goes through all bands, not just those in the preset, because the rest must be switched
        // off and cleared of dynamics.
        for (int b = 0; b < numBands; ++b)
        {
            const auto id = [b] (BandKey k) { return makeBandParamId (b, k); };
            const auto what = juce::String (expected.name) + " band " + juce::String (b) + " ";
            const bool loaded = b < (int) expected.bands.size();
            // Stays null for a band without a dynamics entry, which then has to show the reset
            // values: threshold -24, range 0, attack 10 and release 120.
            const Dynamics* dyn = nullptr;
            for (const auto& d : expected.dynamics)
                if (d.band == b)
                    dyn = &d;

            EXPECT_EQ (rawValue (p, id (bandActive)), loaded ? 1.0f : 0.0f) << what << "active";
            EXPECT_EQ (rawValue (p, id (bandDyn)), dyn != nullptr ? 1.0f : 0.0f) << what << "dyn";
            EXPECT_EQ (rawValue (p, id (bandDynSource)), 0.0f) << what << "dynSource";
            expectClose (rawValue (p, id (bandDynThresh)), dyn != nullptr ? dyn->threshold : -24.0f, what + "dynThresh");
            expectClose (rawValue (p, id (bandDynRange)), dyn != nullptr ? dyn->range : 0.0f, what + "dynRange");
            expectClose (rawValue (p, id (bandDynAttack)), dyn != nullptr ? dyn->attack : 10.0f, what + "dynAttack");
            expectClose (rawValue (p, id (bandDynRelease)), dyn != nullptr ? dyn->release : 120.0f, what + "dynRelease");

            if (loaded)
            {
                const auto& band = expected.bands[(size_t) b];
                expectClose (rawValue (p, id (bandFreq)), band.freq, what + "freq");
                expectClose (rawValue (p, id (bandGain)), band.gain, what + "gain");
                expectClose (rawValue (p, id (bandQ)), band.q, what + "q");
                // Shape, slope, placement and switches are whole numbers and are compared exactly;
                // frequency, gain and Q go through expectClose.
                EXPECT_EQ (rawValue (p, id (bandType)), (float) band.shape) << what << "type";
                EXPECT_EQ (rawValue (p, id (bandSlope)), (float) band.slope) << what << "slope";
                EXPECT_EQ (rawValue (p, id (bandChannel)), (float) band.placement) << what << "channel";
                EXPECT_EQ (rawValue (p, id (bandOn)), 1.0f) << what << "on";
            }
            else
            {
                // An unused band keeps its shape, frequency, gain, Q, slope and on switch.
                EXPECT_EQ (rawValue (p, id (bandChannel)), 0.0f) << what << "channel";
                for (auto key : { bandOn, bandGain, bandFreq, bandQ, bandType, bandSlope })
                    EXPECT_EQ (rawValue (p, id (key)), movedValue (id (key))) << what << bandKeyNames()[(size_t) key];
            }
        }

        // Global parameters must still hold their moved values: a preset changes bands only.
        for (const auto* global : globalParameterIds())
            EXPECT_EQ (rawValue (p, global), movedValue (global)) << expected.name << " " << global;
    }
}

// Values are set one by one in a fixed order, each seen by the host, with no gesture.
TEST (FactoryPresets, WritesInOrderWithoutGestures)
{
    PendraAudioProcessor p;
    // Clears the history first, so that the action count below can come only from applying the
    // preset.
    p.undoManager.clearUndoHistory();
    HostRecorder host (p);

    // De-Ess has two loaded bands and one with dynamics, so it passes through all three stages of
    // writing.
    applyFactoryPreset (p.apvts, 8);

    juce::StringArray expected;
    // First every band is reset with eight writes, in band order, whether or not it will be
    // loaded.
    for (int b = 0; b < numBands; ++b)
        for (auto key : { bandActive, bandDyn, bandDynSource, bandChannel, bandDynThresh, bandDynRange, bandDynAttack, bandDynRelease })
            expected.add (makeBandParamId (b, key));
    // Then the loaded bands are filled in, with active last, after the band's other settings. Band
    // 0's channel is written as 0 in both stages and must be reported twice, so unchanged values
    // may not be skipped.
    for (int b = 0; b < 2; ++b)
        for (auto key : { bandFreq, bandGain, bandQ, bandType, bandSlope, bandChannel, bandOn, bandActive })
            expected.add (makeBandParamId (b, key));
    // Dynamics come last, and only for the band that has an entry.
    for (auto key : { bandDyn, bandDynThresh, bandDynRange, bandDynAttack, bandDynRelease })
        expected.add (makeBandParamId (1, key));

    EXPECT_EQ (host.changed, expected);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (p.getPresetName(), "") << "applying alone records no name";
}

TEST (FactoryPresets, SequencesAndUnknownIndices)
{
    PendraAudioProcessor p;

    p.loadFactoryPreset (2);
    // Vocal Presence uses bands 0 to 3 and Telephone only 0 to 2, so band 3 must be switched off
    // again. Band 1 turns from a bell into Telephone's low pass, shape 5.
    p.loadFactoryPreset (6);
    EXPECT_EQ (rawValue (p, "band3_active"), 0.0f) << "the former high shelf goes away";
    EXPECT_EQ (rawValue (p, "band1_type"), 5.0f);

    p.loadFactoryPreset (8);
    EXPECT_EQ (rawValue (p, "band1_dyn"), 1.0f);
    // Empty has no bands, so this checks that the dynamics left by the previous preset are cleared
    // by the reset alone.
    p.loadFactoryPreset (1);
    for (int b = 0; b < numBands; ++b)
    {
        EXPECT_EQ (rawValue (p, makeBandParamId (b, bandDyn)), 0.0f);
        EXPECT_EQ (rawValue (p, makeBandParamId (b, bandActive)), 0.0f);
    }

    // Loading the current preset again keeps its name; unknown indices change nothing.
    p.loadFactoryPreset (1);
    EXPECT_EQ (p.getPresetName(), "Empty");
    // Moves the values off what a preset would set, so that an index wrongly taken as a valid
    // preset would change the fingerprint.
    moveEveryParameter (p, 0.3f);
    const StateFingerprint before (p);
    // There are nine presets, 0 to 8, so 9 is the first index past the end. Both entry points have
    // to ignore these values.
    for (int index : { 9, -1, 100 })
    {
        p.loadFactoryPreset (index);
        applyFactoryPreset (p.apvts, index);
        EXPECT_TRUE (StateFingerprint (p) == before) << index;
    }
}
