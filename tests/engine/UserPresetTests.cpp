#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "engine/UserPresets.h"

#include <csignal>
#include <sys/resource.h>

using namespace quarl::test;

namespace
{
    juce::StringArray fileNames (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileName());
        return names;
    }

    // The presets menu's road from a file to a tree.
    juce::ValueTree treeFromPresetFile (const juce::File& file)
    {
        return readPresetTree (file);
    }
}

TEST (UserPresets, FolderFollowsTheUsersHome)
{
    ScopedTemporaryHome home;
    EXPECT_EQ (presetsFolder(), home.presetsFolderUnderHome());
    EXPECT_FALSE (presetsFolder().exists());
    EXPECT_TRUE (listUserPresets().isEmpty());

    PendraAudioProcessor p;
    EXPECT_EQ (saveUserPreset ("First", p.apvts.copyState()), "");
    EXPECT_TRUE (home.presetsFolderUnderHome().getChildFile ("First.qrl").existsAsFile());
    EXPECT_EQ (fileNames (listUserPresets()), juce::StringArray ("First.qrl"));
}

TEST (UserPresets, SaveWritesTheTreeAndTheName)
{
    ScopedTemporaryHome home;
    PendraAudioProcessor source;
    moveEveryParameter (source, 0.6f);
    source.apvts.state.setProperty ("dispRangeDb", 18, nullptr);

    EXPECT_EQ (saveUserPreset ("  Mix: A/B?  ", source.apvts.copyState()), "");

    const auto file = presetsFolder().getChildFile ("Mix AB.qrl");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readPresetName (file), "Mix: A/B?");

    // Text form: declaration, CR LF line ends, the name added last on the root.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS "));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "quarlPresetName");
    EXPECT_EQ (xml->getNumChildElements(), 344);

    // The file loads back through the processor's one road into another processor.
    PendraAudioProcessor target;
    ASSERT_TRUE (target.replaceParameterState (treeFromPresetFile (file)));
    const auto expected = rawValues (source);
    const auto actual = rawValues (target);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f * juce::jmax (1.0f, std::abs (expected[i]))) << i;
    EXPECT_EQ ((int) target.apvts.state.getProperty ("dispRangeDb"), 18);

    // Saving under the same name replaces the file.
    PendraAudioProcessor other;
    EXPECT_EQ (saveUserPreset ("Mix: A/B?", other.apvts.copyState()), "");
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 1);
    ASSERT_TRUE (target.replaceParameterState (treeFromPresetFile (file)));
    EXPECT_EQ (rawValue (target, "band2_gain"), 0.0f);
}

TEST (UserPresets, DisplayName)
{
    ScopedTemporaryHome home;
    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case { const char* file; const char* content; const char* name; };
    const Case cases[] = {
        { "Named.qrl", "<PARAMETERS quarlPresetName=\"Shown Name\"/>", "Shown Name" },
        { "Other Root.qrl", "<QUARLEQ quarlPresetName=\"Any Root\"/>", "Any Root" },
        { "No Attribute.qrl", "<PARAMETERS/>", "No Attribute" },
        { "Empty Attribute.qrl", "<PARAMETERS quarlPresetName=\"\"/>", "Empty Attribute" },
        { "Not Xml.qrl", "just some words", "Not Xml" },
        { "Empty.qrl", "", "Empty" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithText (c.content));
        EXPECT_EQ (readPresetName (file), c.name) << c.file;
    }

    EXPECT_EQ (readPresetName (folder.getChildFile ("Missing.qrl")), "Missing");
}

TEST (UserPresets, ListingAndSorting)
{
    ScopedTemporaryHome home;
    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto* name : { "beta.qrl", "Alpha.qrl", "gamma.qrl", "alpha.qrl", "notes.txt", "Delta.QRL", "Zeta.qrl.bak" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (folder.getChildFile ("Folder.qrl").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Sub").getChildFile ("Inner.qrl").create().wasOk());

    // The extension matches in any case, as on every platform; names that differ only
    // in case are ordered by their exact text.
    EXPECT_EQ (fileNames (listUserPresets()).joinIntoString (","), "Alpha.qrl,alpha.qrl,beta.qrl,Delta.QRL,gamma.qrl");

    const juce::StringArray expected { "Alpha.qrl", "alpha.qrl", "beta.qrl", "gamma.qrl" };

    juce::Array<juce::File> files;
    for (const auto* name : { "gamma.qrl", "alpha.qrl", "beta.qrl", "Alpha.qrl" })
        files.add (folder.getChildFile (name));
    for (int rotation = 0; rotation < files.size(); ++rotation)
    {
        auto shuffled = files;
        std::rotate (shuffled.begin(), shuffled.begin() + rotation, shuffled.end());
        std::reverse (shuffled.begin(), shuffled.end());
        sortPresetFiles (shuffled);
        EXPECT_EQ (fileNames (shuffled).joinIntoString (","), expected.joinIntoString (",")) << rotation;
    }

    EXPECT_TRUE (comparePresetFileNames (folder.getChildFile ("a.qrl"), folder.getChildFile ("B.qrl")));
    EXPECT_FALSE (comparePresetFileNames (folder.getChildFile ("B.qrl"), folder.getChildFile ("a.qrl")));
    EXPECT_FALSE (comparePresetFileNames (folder.getChildFile ("a.qrl"), folder.getChildFile ("a.qrl")));
    // Extensions do not take part; equal names fall back to the path.
    EXPECT_TRUE (comparePresetFileNames (juce::File ("/x/same.qrl"), juce::File ("/y/same.qrl")));
}

TEST (UserPresets, SaveErrors)
{
    PendraAudioProcessor p;
    const auto state = p.apvts.copyState();

    {
        ScopedTemporaryHome home;

        // Nothing left after trimming, or after removing what a file name cannot hold.
        for (const auto* name : { "", "  ", "\t\n", "???", " \"#@,;:<>*^|?\\/ " })
        {
            EXPECT_EQ (saveUserPreset (name, state), "A preset needs a name.") << name;
            EXPECT_FALSE (presetsFolder().exists()) << name;
        }

        EXPECT_EQ (saveUserPreset ("Fine", {}), "Could not serialise the current state.");
        EXPECT_FALSE (presetsFolder().getChildFile ("Fine.qrl").exists());

        // The target is a folder with something in it: the write fails and says where.
        const auto blocked = presetsFolder().getChildFile ("Blocked.qrl");
        ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
        EXPECT_EQ (saveUserPreset ("Blocked", state), "Could not write " + blocked.getFullPathName());
        EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 0) << "no temporary file left";
    }

    {
        // The folder cannot be created: the home is a plain file.
        ScopedTemporaryHome home;
        const auto plainFile = home.home.getChildFile ("plain");
        ASSERT_TRUE (plainFile.replaceWithText ("x"));
        ScopedTemporaryHome::setHome (plainFile.getFullPathName());
        EXPECT_EQ (saveUserPreset ("Any", state), "Could not create the presets folder.");
    }

    {
        // No home at all: no folder, nothing listed, and nothing written at the file-system root.
        ScopedTemporaryHome home;
        ScopedTemporaryHome::setHome ({});
        const bool rootFolderExisted = juce::File ("/.config/Korvath").exists();
        EXPECT_EQ (presetsFolder().getFullPathName(), "");
        EXPECT_TRUE (listUserPresets().isEmpty());
        EXPECT_EQ (saveUserPreset ("Any", state), "Could not create the presets folder.");
        if (! rootFolderExisted)
        {
            EXPECT_FALSE (juce::File ("/.config/Korvath").exists());
        }
    }
}

// A write that fails half way keeps the preset that is there. The failures are ones that bind
// the superuser too (CI runs as root): a full disk, and a file where the folder must be.
TEST (UserPresets, FailedWriteKeepsTheExistingPreset)
{
    ScopedTemporaryHome home;
    PendraAudioProcessor p;
    ASSERT_EQ (saveUserPreset ("Kept", p.apvts.copyState()), "");
    const auto file = presetsFolder().getChildFile ("Kept.qrl");
    const auto before = file.loadFileAsString();
    ASSERT_GT (before.length(), 4096);
    moveEveryParameter (p, 0.5f);

    {
        // The disk fills after 1 KB: the writer's temporary file breaks off.
        struct ScopedFileSizeLimit
        {
            explicit ScopedFileSizeLimit (rlim_t bytes)
            {
                ::getrlimit (RLIMIT_FSIZE, &previous);
                previousHandler = std::signal (SIGXFSZ, SIG_IGN);
                rlimit limited = previous;
                limited.rlim_cur = bytes;
                ::setrlimit (RLIMIT_FSIZE, &limited);
            }

            ~ScopedFileSizeLimit()
            {
                ::setrlimit (RLIMIT_FSIZE, &previous);
                std::signal (SIGXFSZ, previousHandler);
            }

            rlimit previous {};
            void (*previousHandler) (int) = nullptr;
        };

        const ScopedFileSizeLimit diskFull (1024);
        EXPECT_EQ (saveUserPreset ("Kept", p.apvts.copyState()), "Could not write " + file.getFullPathName());
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";

    // Where the folder must be created, a regular file stands.
    ASSERT_TRUE (presetsFolder().deleteRecursively());
    ASSERT_TRUE (presetsFolder().replaceWithText ("not a folder"));
    EXPECT_EQ (saveUserPreset ("Kept", p.apvts.copyState()), "Could not create the presets folder.");
    EXPECT_EQ (presetsFolder().loadFileAsString(), "not a folder");
    EXPECT_TRUE (listUserPresets().isEmpty());
}

// What a preset file may hold when it is loaded into the live state.
TEST (UserPresets, LoadingRefusesOtherTreesAndDropsBadValues)
{
    ScopedTemporaryHome home;
    PendraAudioProcessor p;
    moveEveryParameter (p, 0.2f);
    makeUndoableEdit (p);
    const StateFingerprint before (p);

    EXPECT_FALSE (p.replaceParameterState ({}));
    EXPECT_FALSE (p.replaceParameterState (juce::ValueTree ("QUARLEQ")));
    EXPECT_FALSE (p.replaceParameterState (juce::ValueTree ("parameters")));
    EXPECT_TRUE (StateFingerprint (p) == before);

    // A hand-edited file: one value not a number, one out of range, one unknown, one missing.
    PendraAudioProcessor source;
    auto tree = source.apvts.copyState();
    paramChild (tree, "band0_gain").setProperty ("value", "nan", nullptr);
    paramChild (tree, "output").setProperty ("value", 1000, nullptr);
    paramChild (tree, "band1_freq").setProperty ("id", "band1_frequency", nullptr);
    ASSERT_EQ (saveUserPreset ("Edited", tree), "");
    const auto kept = rawValues (p);
    const auto keptGain = rawValue (p, "band0_gain");
    const auto keptFreq = rawValue (p, "band1_freq");

    ASSERT_TRUE (p.replaceParameterState (treeFromPresetFile (presetsFolder().getChildFile ("Edited.qrl"))));
    EXPECT_EQ (rawValue (p, "band0_gain"), keptGain);
    EXPECT_EQ (rawValue (p, "band1_freq"), keptFreq);
    EXPECT_EQ (rawValue (p, "output"), 24.0f);
    EXPECT_EQ (rawValue (p, "band2_gain"), 0.0f);
    EXPECT_TRUE (allParametersFiniteAndInRange (p));
    EXPECT_FALSE (p.undoManager.canUndo());
}
