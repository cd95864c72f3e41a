/*
 * Checks that an open editor keeps step with a processor whose state changes underneath it,
 * through host loads, vanished bands, display settings and a new sample rate. Some changes arrive
 * by a callback and must show at once. Others are picked up by the editor's upkeep on the message
 * thread, so those tests pump messages until the expected state appears or a timeout ends the
 * wait. Where nothing should happen, they pump for a fixed time and check that nothing did.
 */
#include "EditorTestSupport.h"

#include <thread>

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;

namespace
{
    juce::String bandId (int band, const char* key)   { return "band" + juce::String (band) + "_" + key; }

    // Changes nothing and only fills the history. It must report success, because the undo manager
    // does not keep an action whose perform fails.
    struct NoteAction : public juce::UndoableAction
    {
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };
}

TEST_F (EditorTest, AfterAHostLoadTheStateGetsTheWindowsRealSizeAndTheLoadedPin)
{
    auto editor = makeEditor();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 720));

    // A second processor serves only to produce a saved state whose size and pin differ from those
    // of the open editor.
    PendraAudioProcessor other;
    pendra::ui::writeDisplayProperty (other, ids::compactViewRevision, 1);
    pendra::ui::writeDisplayProperty (other, ids::uiWidth, 900);
    pendra::ui::writeDisplayProperty (other, ids::uiHeight, 500);
    pendra::ui::writeDisplayProperty (other, ids::panelPinned, true);
    pendra::ui::writeDisplayProperty (other, ids::panelX, 0.25);
    pendra::ui::writeDisplayProperty (other, ids::panelY, 0.75);
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ ((int) display (ids::uiWidth), 900);   // what the load brought, until the editor's upkeep

    // Size and pin go opposite ways: the window keeps its 1200 x 720 and overwrites the loaded 900
    // x 500, while the pin and its fractions are taken over from the load.
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return (int) display (ids::uiWidth) == 1200; }, 3000));
    EXPECT_EQ ((int) display (ids::uiHeight), 720);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 720));
    EXPECT_TRUE (editor->isPanelPinned());
    EXPECT_FLOAT_EQ (editor->getPanelFractions().x, 0.25f);
    EXPECT_FLOAT_EQ (editor->getPanelFractions().y, 0.75f);

    // 1200 x 720 pinned at (0.25, 0.75): x = 12 + round(760 x 0.25) = 202, y = 56 + round(506 x 0.75) = 436.
    EXPECT_EQ (editor->getBandPanel().getPosition(), juce::Point<int> (202, 436));

    // What is saved now is the size the window shows.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    PendraAudioProcessor reloaded;
    reloaded.setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_EQ ((int) pendra::ui::readDisplayProperty (reloaded, ids::uiWidth), 1200);
}

TEST_F (EditorTest, AfterASnapshotOrPresetLoadTheSizeIsWrittenBackAtOnce)
{
    auto editor = makeEditor();
    setDisplay (ids::uiWidth, 900);
    setDisplay (ids::panelPinned, true);
    setDisplay (ids::panelX, 1.0);
    setDisplay (ids::panelY, 0.0);

    // Calling an empty std::function would throw, so the test stops here if the callback is not
    // set.
    ASSERT_TRUE (editor->getToolbar().onStateLoaded != nullptr);
    editor->getToolbar().onStateLoaded();

    // No messages are pumped in between, so the callback itself must have written the size back.
    EXPECT_EQ ((int) display (ids::uiWidth), 1200);
    EXPECT_TRUE (editor->isPanelPinned());
    // Fractions (1, 0) put the panel at the right end and the top of its travel: x = 12 + 760 =
    // 772, y = 56.
    EXPECT_EQ (editor->getBandPanel().getPosition(), juce::Point<int> (772, 56));
}

TEST_F (EditorTest, ALoadOnAnotherThreadClearsTheUndoHistoryOnTheMessageThread)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto makeHistory = [this]
    {
        processor.undoManager.beginNewTransaction ("Move band");
        // The undo manager takes ownership of the action.
        processor.undoManager.perform (new NoteAction());
        ASSERT_TRUE (processor.undoManager.canUndo());
    };

    // On the message thread it is cleared at once.
    makeHistory();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (processor.undoManager.canUndo());

    // From the host's thread the processor leaves its own clearing to the message thread.
    makeHistory();
    std::thread host ([&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); });
    // Joining ensures that the load has finished. The clearing it asked for still waits for the
    // message thread, which runs it while messages are pumped below.
    host.join();
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return ! processor.undoManager.canUndo(); }, 2000));

    // A clear still pending when the message thread loads again is done then, once.
    makeHistory();
    std::thread second ([&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); });
    second.join();
    makeHistory();
    // This load clears the history at once and must also use up the clear that the second thread
    // left pending.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (processor.undoManager.canUndo());
    makeHistory();
    // Gives a leftover clear the time to run. If the pending one had survived the load above, it
    // would wipe the history made just now.
    quarl::test::pumpMessages (100);
    EXPECT_TRUE (processor.undoManager.canUndo());
}

TEST_F (EditorTest, UpkeepReselectsWhenTheSelectedBandGoesAndReleasesAListenOnAGoneBand)
{
    auto editor = makeEditor();
    const int first = editor->getSelectedBand();
    ASSERT_GE (first, 0);

    // Finds the next active band above the selected one, which is where the selection is expected
    // to go.
    int second = -1;
    for (int b = first + 1; b < numBands && second < 0; ++b)
        if (editor->isBandActive (b))
            second = b;
    ASSERT_GE (second, 0) << "the default layout has at least two active bands";

    // Listening to the band about to be switched off lets one parameter change test both the
    // reselection and the release.
    processor.listenBand = first;
    setParameter (bandId (first, "active"), 0.0f);

    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return editor->getSelectedBand() == second; }, 3000));
    EXPECT_EQ (editor->getBandPanel().getBand(), second);
    EXPECT_EQ (editor->getGraph().getSelectedBand(), second);
    // -1 means that no band is being listened to.
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return processor.listenBand.load() == -1; }, 3000));

    // After the panel's close button the panel stays closed although bands are active.
    ASSERT_TRUE (editor->getBandPanel().onClose != nullptr);
    editor->getBandPanel().onClose();
    EXPECT_EQ (editor->getSelectedBand(), -1);
    // Long enough for the upkeep to run. A selection cleared by closing the panel must stay
    // cleared, unlike one lost because its band went away.
    quarl::test::pumpMessages (600);
    EXPECT_EQ (editor->getSelectedBand(), -1);
    EXPECT_FALSE (editor->getBandPanel().isVisible());
}

TEST_F (EditorTest, RemovedListenBandIsReleasedOnlyWhenItIsTheRemovedOne)
{
    auto editor = makeEditor();
    ASSERT_TRUE (editor->getGraph().onBandRemoved != nullptr);

    processor.listenBand = 3;
    // Returns the band that was being listened to before the call, whether or not it is released.
    // Asking for 5 while 3 is active gives 3 and changes nothing; asking for 3 also gives 3, but
    // leaves -1.
    EXPECT_EQ (editor->releaseListenBand (5), 3);
    EXPECT_EQ (processor.listenBand.load(), 3);
    EXPECT_EQ (editor->releaseListenBand (3), 3);
    EXPECT_EQ (processor.listenBand.load(), -1);

    // Returns the previous band in the same way, here -1, and then sets 7.
    EXPECT_EQ (editor->getBandPanel().setListenBand (7), -1);
    EXPECT_EQ (editor->getBandPanel().getListenBand(), 7);
    processor.listenBand = -1;
}

TEST_F (EditorTest, CurveRangeSettingMapsToTheGraphsRange)
{
    auto editor = makeEditor();
    EXPECT_FLOAT_EQ (editor->getGraph().getDisplayRange(), 18.0f);   // absent: index 3

    struct Case { int index; float range; };
    // The stored value is an index and not a range in dB. Indices outside 0 to 4 are clamped, so 9
    // reads as 4 and gives 30, and -2 reads as 0 and gives 3.
    const Case cases[] = { { 0, 3.0f }, { 1, 6.0f }, { 2, 12.0f }, { 4, 30.0f }, { 9, 30.0f }, { -2, 3.0f }, { 3, 18.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        setDisplay (ids::dispRangeDb, c.index);
        ASSERT_TRUE (editor->getToolbar().onDisplayOptionsChanged != nullptr);
        editor->getToolbar().onDisplayOptionsChanged();
        EXPECT_FLOAT_EQ (editor->getGraph().getDisplayRange(), c.range);
    }
}

TEST_F (EditorTest, AnalyserFollowsTheTapParameterAndTheHostRate)
{
    auto editor = makeEditor();
    auto& analyser = editor->getAnalyser();
    EXPECT_FALSE (analyser.isMainTapPre());   // "Post" by default

    // Starting from "Post", the parameter goes to "Pre" and back, so that the analyser is seen to
    // follow in both directions.
    setParameter ("analyzerPrePost", 0.0f);   // "Pre"
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return analyser.isMainTapPre(); }, 2000));
    setParameter ("analyzerPrePost", 1.0f);
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return ! analyser.isMainTapPre(); }, 2000));

    // Preparing does not itself set the rate that the JUCE base class reports, so this call has to
    // come first.
    processor.setRateAndBufferSizeDetails (96000.0, 256);   // as a host does before preparing
    processor.prepareToPlay (96000.0, 256);
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return analyser.sampleRate == 96000.0; }, 3000));
    processor.releaseResources();
}

TEST_F (EditorTest, TooltipsFollowTheSharedSettingAndTheOptionsItem)
{
    {
        // The inner scope destroys this editor before the next one is made, so the setting has to
        // outlive the editor that changed it.
        auto editor = makeEditor();   // no settings file: tooltips on
        ASSERT_TRUE (editor->getOptions().areTooltipsVisible());
        EXPECT_EQ (editor->getOptions().getTooltipWindow()->getParentComponent(), editor.get());

        // "Show tooltips" from the editor's menu section switches them off and remembers it.
        juce::PopupMenu menu;
        editor->addOptionsSection (menu);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Show tooltips" && it.getItem().action != nullptr)
                it.getItem().action();

        EXPECT_FALSE (editor->getOptions().areTooltipsVisible());
        // A missing entry reads as an empty string and fails too, so this proves that the choice
        // was written and not merely applied.
        EXPECT_EQ (home.readStored ("showTooltips").value_or (juce::String()), "0");
    }

    auto editor = makeEditor();
    EXPECT_FALSE (editor->getOptions().areTooltipsVisible());
}
