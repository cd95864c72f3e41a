#include <gtest/gtest.h>

#include "PresetFileTestSupport.h"
#include "StateTestSupport.h"
#include "engine/UserPresets.h"
#include "framework/XmlText.h"

#include <csignal>
#include <dirent.h>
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

    // The names in a folder as the system stores them: raw bytes, nothing decoded.
    std::vector<std::string> rawNamesIn (const juce::File& folder)
    {
        std::vector<std::string> names;

        if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.emplace_back (entry->d_name);

            ::closedir (dir);
        }

        return names;
    }

    juce::String repeated (const char* utf8Character, int count)
    {
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8Character), count);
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

// A file name is the framework's legal file name of the trimmed name (characters a file name
// cannot hold removed, at most 128 characters), then cut to whole characters so that it, its
// ".qrl" and the writer's temporary suffix ("_temp" and up to eight hex digits) fit the file
// system's 255 bytes: at most 235 bytes of name. The file keeps the whole name.
TEST (UserPresets, NamesOfAnyLengthAndCharacterWidthSave)
{
    ScopedTemporaryHome home;
    PendraAudioProcessor p;
    const auto state = p.apvts.copyState();

    const char* const one = "a";
    const char* const two = "\xC3\xA9";             // U+00E9
    const char* const three = "\xE2\x82\xAC";       // U+20AC
    const char* const four = "\xF0\x9D\x84\x9E";    // U+1D11E

    struct Case { juce::String name, fileStem; };
    const Case cases[] = {
        // One byte: 128 characters, as file names have always been cut.
        { repeated (one, 127), repeated (one, 127) },
        { repeated (one, 128), repeated (one, 128) },
        { repeated (one, 129), repeated (one, 128) },
        { repeated (one, 400), repeated (one, 128) },
        // The framework keeps a short extension-like ending: 140 + 3 characters become 125 + 3.
        { repeated (one, 140) + ".v2", repeated (one, 125) + ".v2" },
        // Two bytes: 117 characters (234 bytes); 120 used to fail.
        { repeated (two, 117), repeated (two, 117) },
        { repeated (two, 118), repeated (two, 117) },
        { repeated (two, 120), repeated (two, 117) },
        { "a" + repeated (two, 117), "a" + repeated (two, 117) },    // 235 bytes
        { "aa" + repeated (two, 117), "aa" + repeated (two, 116) },  // 236: the last character goes whole
        // 100 + 50 characters: the 128-character cut leaves 100 + 28 (156 bytes), which fits.
        { repeated (one, 100) + repeated (two, 50), repeated (one, 100) + repeated (two, 28) },
        // 127 + 5: 127 + 1 (129 bytes).
        { repeated (one, 127) + repeated (two, 5), repeated (one, 127) + two },
        // Three bytes: 78 characters (234 bytes); 80 used to fail.
        { repeated (three, 78), repeated (three, 78) },
        { repeated (three, 79), repeated (three, 78) },
        { repeated (three, 80), repeated (three, 78) },
        { "a" + repeated (three, 78), "a" + repeated (three, 78) },
        { "aa" + repeated (three, 78), "aa" + repeated (three, 77) },
        // Four bytes: 58 characters (232 bytes).
        { repeated (four, 58), repeated (four, 58) },
        { repeated (four, 59), repeated (four, 58) },
        { repeated (four, 100), repeated (four, 58) },
        { "aaa" + repeated (four, 58), "aaa" + repeated (four, 58) },
        { "aaaa" + repeated (four, 58), "aaaa" + repeated (four, 57) },
        // What a file name cannot hold goes first, then the name is cut; the trimmed name is kept.
        { "  " + repeated (":", 30) + repeated (three, 90) + "  ", repeated (three, 78) },
        { repeated ("?", 30) + repeated (one, 200), repeated (one, 128) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name.getNumBytesAsUTF8()) + " bytes: " + c.name.substring (0, 12));
        ASSERT_TRUE (presetsFolder().deleteRecursively());

        ASSERT_EQ (saveUserPreset (c.name, state), "");

        const auto raw = rawNamesIn (presetsFolder());
        ASSERT_EQ (raw.size(), 1u) << "one file, no temporary left";
        EXPECT_EQ (raw[0], c.fileStem.toStdString() + ".qrl");
        EXPECT_LE (raw[0].size(), 255u);
        EXPECT_LE (raw[0].size() - 4, (size_t) maxPresetFileStemBytes);
        EXPECT_TRUE (orvex::detail::isValidUtf8 (raw[0].data(), raw[0].size()));

        const auto files = listUserPresets();
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0], userPresetFile (c.name));
        EXPECT_EQ (readPresetName (files[0]), c.name.trim());

        const auto tree = readPresetTree (files[0]);
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getProperty ("quarlPresetName").toString(), c.name.trim());
        PendraAudioProcessor target;
        EXPECT_TRUE (target.replaceParameterState (tree));
    }
}

// A pipe, a folder, a socket or a device that carries a preset's name is never opened: the
// listing leaves them out and reading one returns at once. Links to regular files count as files.
TEST (UserPresets, ListingSkipsEverythingButRegularFiles)
{
    ScopedTemporaryHome home;
    const SpecialPresetFiles special (presetsFolder());
    PendraAudioProcessor p;
    ASSERT_EQ (saveUserPreset ("Real", p.apvts.copyState()), "");

    // A preset kept elsewhere and linked into the folder.
    const auto elsewhere = home.home.getChildFile ("Kept Elsewhere.qrl");
    ASSERT_TRUE (userPresetFile ("Real").copyFileTo (elsewhere));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), presetsFolder().getChildFile ("Linked.qrl").getFullPathName().toRawUTF8()), 0);

    juce::StringArray listed, names;
    std::vector<bool> specialTreesValid;

    CaseWatchdog watchdog;
    watchdog.run ("reading the preset folder", [&]
    {
        for (const auto& file : listUserPresets())
        {
            listed.add (file.getFileName());
            names.add (readPresetName (file));
        }

        for (const auto& name : SpecialPresetFiles::names())
        {
            names.add (readPresetName (presetsFolder().getChildFile (name)));
            specialTreesValid.push_back (readPresetTree (presetsFolder().getChildFile (name)).isValid());
        }
    });

    EXPECT_EQ (listed, juce::StringArray ("Linked.qrl", "Real.qrl"));
    auto expectedNames = juce::StringArray ("Real", "Real");
    for (const auto& name : SpecialPresetFiles::names())
        expectedNames.add (name.upToLastOccurrenceOf (".", false, false));
    EXPECT_EQ (names, expectedNames);
    EXPECT_EQ (specialTreesValid, std::vector<bool> (6, false));
}

// The name comes from the root element's start tag alone: what follows it need not parse. A file
// that is not valid UTF-8 anywhere shows its file name.
TEST (UserPresets, NameIsReadFromTheRootStartTag)
{
    ScopedTemporaryHome home;
    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto longName = repeated ("\xE2\x82\xAC", 100000);   // 300 kB: past the first reads
    const auto brokenTail = std::string (900 * 1024, '<');       // within 1 MB, and no XML

    struct Case { const char* file; std::string bytes; juce::String name; };
    const Case cases[] = {
        { "Declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS quarlVersion=\"3\" quarlPresetName=\"Fine\">\r\n  <PARAM id=\"a\" value=\"1\"/>\r\n</PARAMETERS>\r\n", "Fine" },
        { "Bom And Comments", "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a > b -->\n<PARAMETERS quarlPresetName='Quoted &amp; &#x1D11E; a>b'/>", juce::String::fromUTF8 ("Quoted & \xF0\x9D\x84\x9E a>b") },
        { "Doctype", "<!DOCTYPE PARAMETERS><PARAMETERS quarlPresetName=\"Typed\"/>", "Typed" },
        { "Broken Tail", "<PARAMETERS quarlPresetName=\"Head\">" + brokenTail, "Head" },
        { "Not Utf8 In Tail", "<PARAMETERS quarlPresetName=\"Head\"/>\n<!-- \xBB\xA6 -->", "Not Utf8 In Tail" },
        { "Long Name", "<PARAMETERS quarlPresetName=\"" + longName.toStdString() + "\"><PARAM/></PARAMETERS>", longName },
        { "Unclosed", "<PARAMETERS quarlPresetName=\"Never ends" + std::string (600 * 1024, 'x'), "Unclosed" },
        { "Zero Inside", std::string ("<PARAMETERS quarlPresetName=\"x\0y\"/>", 35), "Zero Inside" },
        { "Zero After", std::string ("<PARAMETERS quarlPresetName=\"Before\"/>\0<junk", 44), "Before" },
        { "Not Utf8 In Tag", "<PARAMETERS quarlPresetName=\"x\xBB\xA6\"/>", "Not Utf8 In Tag" },
        { "Text First", "PARAMETERS quarlPresetName=\"x\"/>", "Text First" },
        { "Comment Only", "<!-- <PARAMETERS quarlPresetName=\"x\"/> -->", "Comment Only" },
        { "Tiny", "<a>", "Tiny" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.getChildFile (juce::String (c.file) + ".qrl");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        ASSERT_LE (file.getSize(), maxPresetFileBytes);
        EXPECT_EQ (readPresetName (file), c.name);
    }

    // Past 1 MB nothing is read: the file name shows, and the file does not load.
    const auto huge = folder.getChildFile ("Huge.qrl");
    const auto hugeText = "<PARAMETERS quarlPresetName=\"Stored\"/>" + std::string ((size_t) maxPresetFileBytes, ' ');
    ASSERT_TRUE (huge.replaceWithData (hugeText.data(), hugeText.size()));
    EXPECT_EQ (readPresetName (huge), "Huge");
    EXPECT_FALSE (readPresetTree (huge).isValid());

    // At 1 MB exactly it still loads.
    const auto atLimit = folder.getChildFile ("At Limit.qrl");
    auto limitText = std::string ("<PARAMETERS quarlPresetName=\"Edge\"/>");
    limitText.resize ((size_t) maxPresetFileBytes, ' ');
    ASSERT_TRUE (atLimit.replaceWithData (limitText.data(), limitText.size()));
    EXPECT_EQ (readPresetName (atLimit), "Edge");
    EXPECT_TRUE (readPresetTree (atLimit).isValid());

    // A tree is only ever read whole and valid.
    EXPECT_FALSE (readPresetTree (folder.getChildFile ("Broken Tail.qrl")).isValid());
    EXPECT_FALSE (readPresetTree (folder.getChildFile ("Not Utf8 In Tail.qrl")).isValid());
    EXPECT_TRUE (readPresetTree (folder.getChildFile ("Declared.qrl")).isValid());
}
