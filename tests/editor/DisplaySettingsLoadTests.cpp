#include "TestSupport.h"

#include "editor/DisplayProperties.h"
#include "engine/PluginProcessor.h"
#include "engine/UserPresets.h"

#include <gtest/gtest.h>


using namespace pendra::ui;

namespace
{
    // Every display setting the editor keeps on the state, each with a value of its type
    // that is not its default.
    const std::pair<juce::Identifier, juce::var> everySetting[] = {
        { displayIds::uiWidth, 1444 },           { displayIds::uiHeight, 811 },
        { displayIds::compactViewRevision, 1 },  { displayIds::panelPinned, true },
        { displayIds::panelX, 0.125 },           { displayIds::panelY, 0.875 },
        { displayIds::dispRangeDb, 4 },          { displayIds::anaRangeDb, 2 },
        { displayIds::anaTilt, 3 },              { displayIds::anaSpeed, 0 },
        { displayIds::anaRes, 2 },               { displayIds::anaShowBoth, true },
        { displayIds::anaFreeze, true },
    };

    void expectEverySetting (PendraAudioProcessor& p, const char* road)
    {
        SCOPED_TRACE (road);

        for (const auto& [key, value] : everySetting)
        {
            const auto loaded = readDisplayProperty (p, key);
            EXPECT_TRUE (loaded.hasSameTypeAs (value) && loaded == value) << key.toString() << " = " << loaded.toString();
        }

        EXPECT_EQ (p.getPresetName(), "Wide view");
    }
}

// A load keeps only what the processor knows; the editor's display settings are part of that
// on every road a state takes: the host's session, the A/B switch and user presets.
TEST (DisplaySettings, SurviveEveryRoadIntoTheLiveState)
{
    PendraAudioProcessor source;
    for (const auto& [key, value] : everySetting)
        writeDisplayProperty (source, key, value);
    source.setPresetName ("Wide view");

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    PendraAudioProcessor reopened;
    reopened.setStateInformation (blob.getData(), (int) blob.getSize());
    expectEverySetting (reopened, "session");

    reopened.storeSnapshot (true);
    reopened.recallSnapshot (true);
    expectEverySetting (reopened, "snapshot");

    // A preset file, in its own temporary home.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarl-display-home", {}, false);
    ASSERT_TRUE (home.createDirectory().wasOk());
    {
        quarl::test::ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName().toRawUTF8());
        ASSERT_EQ (saveUserPreset ("Wide view", source.apvts.copyState()), "");

        PendraAudioProcessor fromPreset;
        ASSERT_TRUE (fromPreset.replaceParameterState (readPresetTree (presetsFolder().getChildFile ("Wide view.qrl"))));
        expectEverySetting (fromPreset, "user preset");
    }
    home.deleteRecursively();
}
