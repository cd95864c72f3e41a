/*
 * Drives the toolbar's preset menu, save dialog and folder opener by direct calls, then checks the
 * processor, the files on disk and what the rig recorded. A menu built from a file list is
 * flattened to text lines, and a chosen id goes to handlePresetResult with that same list: 1 and 2
 * are commands, 100 and up index the factory presets, 500 and up the list. Saving runs from
 * promptSavePreset to savePresetNamed, then to finishReplacePresetDialog if the file exists; 1
 * accepts, 0 cancels. ScopedTemporaryHome is declared before the rigs that use it, so it outlives
 * them.
 */
#include "ToolbarTestSupport.h"
#include "engine/PresetFileTestSupport.h"

#include "engine/FactoryPresets.h"
#include "engine/UserPresets.h"

#include <thread>

using namespace quarl::test;

namespace
{
    const juce::String gain0 = makeBandParamId (0, bandGain);

    // Builds the expected factory part of the menu as describeMenu would print it. Ids count up
    // from 100 in the order of factoryPresets(), so the preset at index 6 gets id 106.
    juce::StringArray factoryLines (const juce::String& tickedName = {})
    {
        juce::StringArray lines { "# Factory" };
        int id = 100;
        for (const auto& preset : factoryPresets())
            lines.add ((preset.name == tickedName ? "[x] " : "[ ] ") + juce::String (id++) + " " + preset.name);
        return lines;
    }

    // A preset file written by another processor whose band 0 gain is `gain`.
    juce::File writePresetFrom (const juce::String& name, float gain)
    {
        // A separate processor, so writing the file leaves the state of the rig under test alone.
        PendraAudioProcessor other;
        setRaw (other, gain0, gain);
        // saveUserPreset returns an error text, empty on success. EXPECT is used because a fatal
        // assertion needs a void function; the file is returned even when the save failed.
        EXPECT_EQ (saveUserPreset (name, other.apvts.copyState()), "");
        return userPresetFile (name);
    }

    // Types a name into the open save dialog and answers it.
    void answerSaveDialog (ToolbarRig& rig, const juce::String& typed, int result)
    {
        // A failed ASSERT leaves this helper only, not the test that called it. It is here to keep
        // the next line from using a null dialog.
        ASSERT_NE (rig.toolbar.savePresetDialog, nullptr);
        rig.toolbar.savePresetDialog->getTextEditor ("name")->setText (typed);
        rig.toolbar.savePresetNamed (result);
    }
}

TEST (ToolbarPresetsMenu, WithoutUserPresetsShowsTheFactoryListAndADisabledFolderItem)
{
    ScopedTemporaryHome home;
    ToolbarRig rig;
    const auto files = listUserPresets();
    ASSERT_TRUE (files.isEmpty());

    // The presets folder does not exist yet, which is what turns the folder item off.
    auto expected = factoryLines();
    expected.addArray ({ "---", "[ ] 1 Save current as...", "[ ] 2 Show presets folder (off)" });
    EXPECT_EQ (describeMenu (rig.toolbar.buildPresetMenu (files)), expected);
    // Pins the number of presets: one heading, nine presets, then the separator and two commands
    // make 13 lines. The comparison above could not notice a lost preset, because its expected
    // lines come from factoryPresets() too.
    EXPECT_EQ (expected.size(), 1 + 9 + 3);

    // An empty folder lists nothing either, but can be shown.
    presetsFolder().createDirectory();
    expected.set (expected.size() - 1, "[ ] 2 Show presets folder");
    EXPECT_EQ (describeMenu (rig.toolbar.buildPresetMenu (listUserPresets())), expected);

    rig.toolbar.handlePresetResult (2, {});
    EXPECT_EQ (rig.openedFolders, juce::Array<juce::File> (presetsFolder()));
}

TEST (ToolbarPresetsMenu, FactoryPresetLoadsTicksAndReportsOnce)
{
    ScopedTemporaryHome home;
    ToolbarRig rig;
    HostGestureRecorder host (rig.processor);

    // Id 106 is index 6 in the factory list, the preset named "Telephone".
    rig.toolbar.handlePresetResult (100 + 6, {});
    EXPECT_EQ (rig.processor.getPresetName(), "Telephone");
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Telephone");
    EXPECT_FLOAT_EQ (rig.raw (makeBandParamId (0, bandFreq)), 400.0f);
    EXPECT_EQ (rig.statesLoaded, 1);
    EXPECT_EQ (host.count (HostGestureRecorder::Kind::begin), 0) << "factory presets set values without gestures";

    auto expected = factoryLines ("Telephone");
    expected.addArray ({ "---", "[ ] 1 Save current as...", "[ ] 2 Show presets folder (off)" });
    // Still "(off)": loading a factory preset does not create the presets folder.
    EXPECT_EQ (describeMenu (rig.toolbar.buildPresetMenu ({})), expected);

    // Loading it again while its name is current loads it again and keeps the name.
    rig.set (makeBandParamId (0, bandFreq), 1000.0f);
    rig.toolbar.handlePresetResult (100 + 6, {});
    EXPECT_FLOAT_EQ (rig.raw (makeBandParamId (0, bandFreq)), 400.0f);
    EXPECT_EQ (rig.processor.getPresetName(), "Telephone");
    EXPECT_EQ (rig.statesLoaded, 2);

    // Dismissed menus and unknown items do nothing.
    const auto before = rawValues (rig.processor);
    // The edges of each id range: 3 follows the two commands, 99 precedes the first factory id,
    // 109 is one past the ninth preset, 499 precedes the user range, and 500 and 777 index a list
    // that is empty here.
    for (const int id : { 0, -1, 3, 99, 100 + 9, 499, 500, 777 })
        rig.toolbar.handlePresetResult (id, {});
    EXPECT_EQ (rawValues (rig.processor), before);
    EXPECT_EQ (rig.statesLoaded, 2);
}

TEST (ToolbarPresetsMenu, UserPresetLoadsTheWholeFileWithItsName)
{
    ScopedTemporaryHome home;
    PendraAudioProcessor source;
    moveEveryParameter (source, 0.4f);
    source.apvts.state.setProperty ("anaTilt", 3, nullptr);
    // The colon cannot be part of the file name, so finding it again after the load shows that the
    // name is read from inside the file.
    ASSERT_EQ (saveUserPreset ("Bright: Vox", source.apvts.copyState()), "");

    ToolbarRig rig;
    // Starts a history and makes an edit before the load, so that the canUndo() check below has
    // something to be cleared.
    rig.processor.undoManager.beginNewTransaction ("Change gain");
    rig.set (gain0, 7.0f);

    const auto files = listUserPresets();
    ASSERT_EQ (files.size(), 1);
    rig.toolbar.handlePresetResult (500, files);

    const auto loaded = rawValues (rig.processor), expected = rawValues (source);
    // The tolerance grows with the value: 0.00001 near zero, about 0.01 at 1000. Both lists are
    // read by the same index, which relies on two processors having their parameters in the same
    // order.
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_NEAR (loaded[i], expected[i], 1.0e-5f * (1.0f + std::abs (expected[i]))) << rig.processor.getParameters()[(int) i]->getName (64);
    EXPECT_EQ ((int) rig.processor.apvts.state.getProperty ("anaTilt"), 3) << "display settings come with the file";
    EXPECT_EQ (rig.processor.getPresetName(), "Bright: Vox");
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Bright: Vox");
    EXPECT_EQ (rig.statesLoaded, 1);
    EXPECT_FALSE (rig.processor.undoManager.canUndo()) << "a loaded state starts a fresh history";

    // The menu lists it under "User" by its stored name, ticked.
    const auto lines = describeMenu (rig.toolbar.buildPresetMenu (files));
    EXPECT_TRUE (lines.contains ("# User"));
    EXPECT_TRUE (lines.contains ("[x] 500 Bright: Vox"));
}

TEST (ToolbarPresetsMenu, ResultsReadTheFileListTakenWhenTheMenuOpened)
{
    ScopedTemporaryHome home;
    writePresetFrom ("Alpha", 3.0f);
    writePresetFrom ("Gamma", 9.0f);

    ToolbarRig rig;
    const auto shown = listUserPresets();   // Alpha, Gamma

    // A file appears while the menu is open: item 501 still means Gamma.
    writePresetFrom ("Beta", 6.0f);
    // A fresh listing would be Alpha, Beta, Gamma and make 501 mean Beta. The three gains differ,
    // so 9 dB proves which file was loaded.
    rig.toolbar.handlePresetResult (501, shown);
    EXPECT_EQ (rig.processor.getPresetName(), "Gamma");
    EXPECT_FLOAT_EQ (rig.raw (gain0), 9.0f);

    // A file deleted after the menu opened changes nothing.
    userPresetFile ("Alpha").deleteFile();
    // 500 is Alpha in the list that was shown. The load count stays at the 1 that Gamma left.
    rig.toolbar.handlePresetResult (500, shown);
    EXPECT_EQ (rig.processor.getPresetName(), "Gamma");
    EXPECT_EQ (rig.statesLoaded, 1);

    // Beyond the list: nothing.
    rig.toolbar.handlePresetResult (502, shown);
    EXPECT_EQ (rig.statesLoaded, 1);
}

TEST (ToolbarPresetsMenu, FilesThatAreNoParameterTreeAreListedButNotLoaded)
{
    ScopedTemporaryHome home;
    presetsFolder().createDirectory();
    const auto folder = presetsFolder();

    // A whole saved session, not a parameter tree.
    PendraAudioProcessor other;
    // A gain away from the default, so that a wrongly accepted session would show up in the values
    // compared below.
    setRaw (other, gain0, 11.0f);
    // The session's root holds the parameter tree as a child named PARAMETERS, so the file is
    // well-formed XML with the wrong root.
    const auto session = treeFromBlob (saveState (other));
    ASSERT_TRUE (session.createXml()->writeTo (folder.getChildFile ("Session.qrl")));
    // Cut off inside an attribute, so it cannot be parsed as XML at all.
    ASSERT_TRUE (folder.getChildFile ("Broken.qrl").replaceWithText ("<PARAMETERS><PARAM id="));
    // A directory with the extension of a preset. The ids below leave no room for it between
    // Broken (500) and Hanging (501), so it must be missing from the menu.
    ASSERT_TRUE (folder.getChildFile ("Folder.qrl").createDirectory());
    // Bytes that are not UTF-8 inside an attribute: JUCE's XML parser would never return.
    const char hanging[] = "<PARAMETERS quarlPresetName=\"x\xBB\xA6\"/>";
    // Written as raw bytes so that no text conversion changes them; the minus one drops the
    // string's terminating zero.
    ASSERT_TRUE (folder.getChildFile ("Hanging.qrl").replaceWithData (hanging, sizeof (hanging) - 1));

    ToolbarRig rig;
    const auto files = listUserPresets();
    const auto lines = describeMenu (rig.toolbar.buildPresetMenu (files));
    EXPECT_TRUE (lines.contains ("[ ] 500 Broken"));
    EXPECT_TRUE (lines.contains ("[ ] 501 Hanging"));
    EXPECT_TRUE (lines.contains ("[ ] 502 Session"));

    const auto before = rawValues (rig.processor);
    for (int i = 0; i < files.size(); ++i)
        rig.toolbar.handlePresetResult (500 + i, files);
    // The menu cannot reach a directory or an empty File, so these two go straight to the loader.
    rig.toolbar.loadUserPreset (folder.getChildFile ("Folder.qrl"));
    rig.toolbar.loadUserPreset ({});

    EXPECT_EQ (rawValues (rig.processor), before);
    EXPECT_EQ (rig.statesLoaded, 0);
    EXPECT_TRUE (rig.processor.getPresetName().isEmpty());
    EXPECT_TRUE (rig.messageBoxes.empty()) << "these fail silently";
}

TEST (ToolbarPresetsMenu, OversizedFilesAreListedByNameAndRefusedWithAMessage)
{
    ScopedTemporaryHome home;
    const auto file = writePresetFrom ("Huge", 5.0f);

    // The same tree, padded past 1 MB with a comment after the root.
    auto text = file.loadFileAsString();
    // A comment after the root leaves the preset itself valid. Without the size check its gain of
    // 5 would load, and the check for 0 below would fail.
    text << "<!-- " << juce::String::repeatedString ("x", 1024 * 1024) << " -->";
    ASSERT_TRUE (file.replaceWithText (text));
    ASSERT_GT (file.getSize(), 1024 * 1024);

    ToolbarRig rig;
    const auto files = listUserPresets();
    EXPECT_TRUE (describeMenu (rig.toolbar.buildPresetMenu (files)).contains ("[ ] 500 Huge"));

    rig.toolbar.handlePresetResult (500, files);
    EXPECT_FLOAT_EQ (rig.raw (gain0), 0.0f);
    EXPECT_EQ (rig.statesLoaded, 0);
    ASSERT_EQ (rig.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.messageBoxes[0].first, "Could not load preset");
    EXPECT_TRUE (rig.messageBoxes[0].second.contains ("larger than 1 MB"));
    EXPECT_TRUE (rig.messageBoxes[0].second.contains (file.getFullPathName()));
}

TEST (ToolbarPresetsMenu, NumbersFromAFileAreCheckedAndClamped)
{
    ScopedTemporaryHome home;
    const auto file = writePresetFrom ("Odd", 5.0f);
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);

    const std::pair<juce::String, juce::String> values[] = {
        { gain0, "1e9" },                                  // far above the range
        { makeBandParamId (1, bandGain), "-1e9" },         // far below
        { makeBandParamId (0, bandFreq), "nan" },          // no finite number: the value stays
        { makeBandParamId (1, bandFreq), "inf" },
        { makeBandParamId (0, bandType), "17" },           // past the end of the shape list
    };

    // Overwrites the value attribute of the matching PARAM elements in a really saved file, so
    // everything else in it stays as the program writes it.
    for (const auto& [id, value] : values)
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", value);

    ASSERT_TRUE (xml->writeTo (file));

    ToolbarRig rig;
    // Starting values unlike the defaults, so that "the value stays" can be told apart from a
    // reset to the default.
    rig.set (makeBandParamId (0, bandFreq), 333.0f);
    rig.set (makeBandParamId (1, bandFreq), 444.0f);
    rig.toolbar.loadUserPreset (file);

    const auto gainRange = rig.processor.apvts.getParameter (gain0)->getNormalisableRange();
    EXPECT_FLOAT_EQ (rig.raw (gain0), gainRange.end);
    EXPECT_FLOAT_EQ (rig.raw (makeBandParamId (1, bandGain)), gainRange.start);
    EXPECT_NEAR (rig.raw (makeBandParamId (0, bandFreq)), 333.0f, 0.01f);
    EXPECT_NEAR (rig.raw (makeBandParamId (1, bandFreq)), 444.0f, 0.01f);
    // 17 is clamped to 5, the last index of the shape list.
    EXPECT_FLOAT_EQ (rig.raw (makeBandParamId (0, bandType)), 5.0f);
    EXPECT_TRUE (allParametersFiniteAndInRange (rig.processor));

    // What the host saves next holds the clamped values.
    const auto saved = treeFromBlob (saveState (rig.processor)).getChildWithName ("PARAMETERS");
    // Reads the saved tree instead of the live value, because a number like 1e9 could be clamped
    // in the parameter and still survive in the tree that gets saved.
    EXPECT_FLOAT_EQ ((float) paramChild (saved, gain0).getProperty ("value"), gainRange.end);
}

TEST (ToolbarSaveDialog, SavesUnderTheTrimmedNameAndListsIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ScopedTemporaryHome home;
    ToolbarRig rig;
    rig.set (gain0, 4.5f);
    rig.toolbar.handlePresetResult (1, {});

    // A plain pointer for looking only. Once the dialog is answered savePresetDialog is null, so
    // this pointer must not be used after that.
    auto* dialog = rig.toolbar.savePresetDialog.get();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "") << "no preset loaded yet";
    EXPECT_EQ (buttonTexts (*dialog), juce::StringArray ("Save", "Cancel"));

    answerSaveDialog (rig, "  Late Mix  ", 1);
    EXPECT_EQ (rig.toolbar.savePresetDialog, nullptr);

    const auto file = presetsFolder().getChildFile ("Late Mix.qrl");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readPresetName (file), "Late Mix");
    EXPECT_EQ (rig.processor.getPresetName(), "Late Mix");
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Late Mix");
    EXPECT_EQ (rig.statesLoaded, 0) << "saving loads nothing";
    EXPECT_TRUE (rig.messageBoxes.empty());

    // Next time the menu lists and ticks it, offers the folder, and the dialog starts from the name.
    auto lines = describeMenu (rig.toolbar.buildPresetMenu (listUserPresets()));
    EXPECT_TRUE (lines.contains ("# User"));
    EXPECT_TRUE (lines.contains ("[x] 500 Late Mix"));
    EXPECT_TRUE (lines.contains ("[ ] 2 Show presets folder"));

    rig.toolbar.promptSavePreset();
    EXPECT_EQ (rig.toolbar.savePresetDialog->getTextEditorContents ("name"), "Late Mix");
    // Answers with cancel, which closes the dialog without writing the file again.
    rig.toolbar.savePresetNamed (0);

    // The file holds the state: loading it elsewhere gives the same values.
    ToolbarRig other;
    other.toolbar.loadUserPreset (file);
    EXPECT_EQ (rawValues (other.processor), rawValues (rig.processor));
}

TEST (ToolbarSaveDialog, ReturnSavesAndEscapeCancels)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ScopedTemporaryHome home;

    // Escape has to come first: both passes share one home, and the file saved by Return would
    // make the check that Escape saved nothing fail.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        ToolbarRig rig;
        rig.toolbar.promptSavePreset();
        rig.toolbar.savePresetDialog->getTextEditor ("name")->setText ("Keyed");
        // The call goes through Component, where keyPressed is public; it is virtual, so the
        // dialog's own key handling still runs.
        static_cast<juce::Component*> (rig.toolbar.savePresetDialog.get())->keyPressed (juce::KeyPress (key));
        // The key's answer arrives through the message queue, so messages are run until the dialog
        // is gone, for 5 seconds at most.
        ASSERT_TRUE (pumpUntil ([&] { return rig.toolbar.savePresetDialog == nullptr; }, 5000));

        const bool saved = key == juce::KeyPress::returnKey;
        EXPECT_EQ (userPresetFile ("Keyed").existsAsFile(), saved);
        EXPECT_EQ (rig.processor.getPresetName(), saved ? "Keyed" : "");
    }
}

TEST (ToolbarSaveDialog, AsksBeforeReplacingAnExistingFile)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ScopedTemporaryHome home;

    // "Mix:1" and "Mix1" make the same file name; so do two names that differ only past the
    // length a file name can hold.
    const auto longStart = juce::String::repeatedString (juce::String::fromUTF8 ("\xE2\x82\xAC"), 100);
    // The repeated character takes 3 bytes in UTF-8, so 100 of them are 300 bytes. A file name on
    // Linux holds 255, and the closing A or B is therefore cut off.
    const std::pair<juce::String, juce::String> pairs[] = { { "Mix1", "Mix1" }, { "Mix1", "Mix:1" },
                                                            { longStart + "A", longStart + "B" } };

    for (const auto& [first, second] : pairs)
    {
        SCOPED_TRACE (second);
        // The rest of the pass only means something if both names lead to one file: the first is
        // on disk, the second gets typed.
        ASSERT_EQ (userPresetFile (first), userPresetFile (second));
        const auto file = writePresetFrom (first, 3.0f);
        const auto original = file.loadFileAsString();

        ToolbarRig rig;
        rig.set (gain0, -8.0f);
        rig.toolbar.promptSavePreset();
        answerSaveDialog (rig, second, 1);

        ASSERT_NE (rig.toolbar.replacePresetDialog, nullptr);
        EXPECT_EQ (rig.toolbar.replacePresetDialog->getName(), "Replace preset?");
        EXPECT_EQ (buttonTexts (*rig.toolbar.replacePresetDialog), juce::StringArray ("Replace", "Cancel"));
        // While the question is open nothing has been written yet.
        EXPECT_EQ (file.loadFileAsString(), original);

        // Cancel: the file and the name stay.
        rig.toolbar.finishReplacePresetDialog (0);
        EXPECT_EQ (rig.toolbar.replacePresetDialog, nullptr);
        EXPECT_EQ (file.loadFileAsString(), original);
        EXPECT_TRUE (rig.processor.getPresetName().isEmpty());

        // Replace: the file now holds this state and the typed name.
        rig.toolbar.promptSavePreset();
        answerSaveDialog (rig, second, 1);
        rig.toolbar.finishReplacePresetDialog (1);
        EXPECT_EQ (readPresetName (file), second);
        EXPECT_EQ (rig.processor.getPresetName(), second);

        ToolbarRig other;
        other.toolbar.loadUserPreset (file);
        // The file was written with a gain of 3, so -8 shows that the whole state was replaced and
        // not just the name.
        EXPECT_FLOAT_EQ (other.raw (gain0), -8.0f);

        // The first two pairs share a file, so it is removed before the next pass. The messages
        // still queued are then run while this pass's rig exists.
        file.deleteFile();
        pumpMessages (20);
    }
}

TEST (ToolbarSaveDialog, FailuresShowTheSaveErrorAndKeepTheName)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ScopedTemporaryHome home;
    ToolbarRig rig;
    rig.processor.setPresetName ("Kept");

    rig.toolbar.promptSavePreset();
    answerSaveDialog (rig, "   ", 1);
    ASSERT_EQ (rig.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.messageBoxes[0], std::make_pair (juce::String ("Could not save preset"), juce::String ("A preset needs a name.")));
    EXPECT_EQ (rig.processor.getPresetName(), "Kept");

    // A file where the "Korvath" folder should be: the folder cannot be made.
    ASSERT_TRUE (home.home.getChildFile (".config").createDirectory());
    // A regular file on the folder's path makes creating the directory fail.
    ASSERT_TRUE (home.home.getChildFile (".config/Korvath").replaceWithText ("in the way"));
    rig.toolbar.promptSavePreset();
    answerSaveDialog (rig, "Fresh", 1);
    ASSERT_EQ (rig.messageBoxes.size(), 2u);
    EXPECT_EQ (rig.messageBoxes[1].second, "Could not create the presets folder.");
    EXPECT_EQ (rig.processor.getPresetName(), "Kept");
    pumpMessages (20);
}

TEST (ToolbarSaveDialog, OnlyTheCurrentDialogsAnswerActs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    ScopedTemporaryHome home;
    ToolbarRig rig;
    rig.toolbar.promptSavePreset();
    rig.toolbar.promptSavePreset();   // replaces the first, which answers late with 0

    // Gives the first dialog's late 0 time to arrive. If it were taken for the second dialog's
    // answer, that one would be closed here.
    pumpMessages (100);
    ASSERT_NE (rig.toolbar.savePresetDialog, nullptr);

    answerSaveDialog (rig, "Second", 1);
    EXPECT_TRUE (userPresetFile ("Second").existsAsFile());
}

TEST (ToolbarPresetsFolder, OpensTheFolderWithThePathAsOneArgument)
{
    // A stand-in opener on the PATH writes down the arguments it was given.
    const auto bin = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarl-opener-" + juce::String ((int) ::getpid()), {}, false);
    ASSERT_TRUE (bin.createDirectory());
    const auto record = bin.getChildFile ("args.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    // The script records the argument count and the first argument. It writes to a .tmp file and
    // renames it, so the waiting loop below cannot read a half-written record. The "\n" line
    // endings matter: a carriage return after "#!/bin/sh" would become part of the interpreter's
    // name.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record.getFullPathName() + ".tmp\"\n"
                                         "mv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // A folder name a shell would act on.
    const auto folder = bin.getChildFile ("My Presets $(touch injected) ; touch injected2 'q'");
    ASSERT_TRUE (folder.createDirectory());

    {
        const ScopedEnvironmentVariable path ("PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8());
        ASSERT_TRUE (pendra::ui::revealFolderInFileBrowser (folder));
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // The opener runs as its own process, so its record is awaited for up to 10 seconds. If it
    // never comes, the line count check below fails.
    while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    ASSERT_GE (lines.size(), 2);
    // One argument in total: the spaces in the path did not split it.
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], folder.getFullPathName());
    // A shell that interpreted the name would have run its touch commands and left these files in
    // the working directory.
    for (const auto* name : { "injected", "injected2" })
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;

    EXPECT_FALSE (pendra::ui::revealFolderInFileBrowser ({}));
    bin.deleteRecursively();
}

// The menu lists regular preset files only, by their whole stored names, and building it never
// waits on a pipe or a device that carries a preset's name.
TEST (ToolbarPresetsMenu, ListsRegularFilesByTheirWholeNames)
{
    ScopedTemporaryHome home;
    const SpecialPresetFiles special (presetsFolder());
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xF0\x9D\x84\x9E"), 90);
    writePresetFrom (longName, 2.0f);
    writePresetFrom ("Plain", 4.0f);

    ToolbarRig rig;
    juce::Array<juce::File> files;
    juce::StringArray lines;
    // Opening a pipe that has no writer can block forever, so listing and menu building both run
    // under the watchdog.
    CaseWatchdog watchdog;
    watchdog.run ("building the menu", [&]
    {
        files = listUserPresets();
        lines = describeMenu (rig.toolbar.buildPresetMenu (files));
    });

    EXPECT_EQ (lines.indexOf ("# User"), 10);
    EXPECT_EQ (lines[11], "[ ] 500 Plain");
    EXPECT_EQ (lines[12], "[ ] 501 " + longName);
    EXPECT_EQ (lines[13], "---");

    rig.toolbar.handlePresetResult (501, files);
    EXPECT_EQ (rig.processor.getPresetName(), longName);
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), longName);
    EXPECT_FLOAT_EQ (rig.raw (gain0), 2.0f);
}

// The preset button reads the name under the processor's lock while a host replaces the whole
// state from its own thread: a read the message thread starts in the middle of a load waits for
// the load to end, and shows the loaded name.
TEST (ToolbarPresetsMenu, PresetLabelReadsTheNameWhileAHostLoadsStates)
{
    // Holds the host's load at the moment it swaps the parameter tree (the load's lock held)
    // until the label has been read, or for long enough that a read not kept out would be done.
    struct LoadPause : juce::ValueTree::Listener
    {
        juce::WaitableEvent swapped, labelRead;
        std::atomic<bool> paused { false }, readDuringLoad { false };

        void valueTreeRedirected (juce::ValueTree&) override
        {
            // Only the first swap pauses; later ones pass straight through.
            if (paused.exchange (true))
                return;

            swapped.signal();
            // wait() returns true only if the label was read within 500 ms, that is, while the
            // load still held its lock. With working locking it times out, and the load goes on.
            readDuringLoad = labelRead.wait (500);
        }
    };

    ToolbarRig rig;
    std::array<juce::MemoryBlock, 2> states;
    const juce::StringArray names { "First Host State", "Second Host State" };

    for (int i = 0; i < 2; ++i)
    {
        PendraAudioProcessor source;
        source.setPresetName (names[i]);
        setRaw (source, gain0, (float) i);
        states[(size_t) i] = saveState (source);
    }

    // Loaded before the listener is attached, so this load does not pause and the label starts
    // from a known name.
    rig.processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    rig.toolbar.refreshPresetLabel();
    ASSERT_EQ (rig.toolbar.presetButton.getButtonText(), names[0]);

    LoadPause pause;
    rig.processor.apvts.state.addListener (&pause);
    std::thread host ([&] { rig.processor.setStateInformation (states[1].getData(), (int) states[1].getSize()); });

    const bool loadReachedTheSwap = pause.swapped.wait (5000);

    // No ASSERT before the join: returning early would destroy a thread that is still joinable,
    // which terminates the program. The result is kept and asserted afterwards.
    if (loadReachedTheSwap)
    {
        // Expected to block here until the load's 500 ms pause has run out and its lock is
        // released; the signal that follows then comes too late to count as a read during the
        // load.
        rig.toolbar.refreshPresetLabel();
        pause.labelRead.signal();
    }

    // Joined before the listener is removed, since the host thread uses both the tree and the
    // pause object until its load ends.
    host.join();
    rig.processor.apvts.state.removeListener (&pause);

    ASSERT_TRUE (loadReachedTheSwap);
    EXPECT_FALSE (pause.readDuringLoad);
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), names[1]);
    pumpMessages (20);
}
