/*
 * Runs the editor's update notice against a local HTTP server, from the first offer through the
 * download and the dismissal to a further version, and checks in a second test that no request is
 * sent when the environment forbids it. The offered version comes from a shared atomic that the
 * first test sets and the server's handler reads. Both tests fetch the shared checker with their
 * own endpoint before making an editor, because the editor joins the checker that exists. In the
 * first test a request is due only once a window shows the editor.
 */
#include "EditorTestSupport.h"
#include "framework/LocalHttpServer.h"

#include "framework/UpdateChecker.h"

using quarl::test::EditorTest;
using quarl::test::LocalHttpServer;
using quarl::test::TestWindow;

namespace
{
    // Last number of the offered version: 0 offers 1.4.0 and 1 offers 1.4.1. It is atomic so that
    // a handler running on another thread can read it while the test changes it.
    std::atomic<int> offeredMinor { 0 };

    // Gives the same answer to whatever is asked, so the query is checked separately through the
    // requests the server recorded.
    LocalHttpServer::Reply offer (const LocalHttpServer::Request&)
    {
        return LocalHttpServer::json ("{\"latest\":\"1.4." + juce::String (offeredMinor.load())
                                      + "\",\"page\":\"https://example.com/quarl\"}");
    }
}

TEST_F (EditorTest, UpdateNoticeShowsTheOfferAndLaterHidesItUntilAnotherVersionIsOffered)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    // Overrides the "1" that the fixture's own member set for this variable. With that value in
    // force no request goes out and the wait for the chip would time out.
    quarl::test::ScopedEnvironmentVariable allowChecks ("KORVATH_NO_UPDATE_CHECK", nullptr);

    // Set here although it starts at 0: the test ends with the value at 1, and a repeated run in
    // the same process would be offered 1.4.1 at once.
    offeredMinor = 0;
    LocalHttpServer server (offer);
    ASSERT_TRUE (server.isRunning());
    const auto endpoint = korvath::updates::updateEndpointFor (server.getBaseAddress());

    {
        // The editor joins the process-wide checker that exists already.
        auto checker = korvath::updates::Checker::getShared ("Rk4z", "1.3.1", endpoint);
        auto editor = makeEditor();
        auto& notice = editor->getUpdateNotice();
        EXPECT_FALSE (notice.isChipShown());

        // Not showing: nothing is asked.
        quarl::test::pumpMessages (800);
        EXPECT_EQ (server.getRequestCount(), 0);

        TestWindow window (*editor, 1200, 720);
        ASSERT_TRUE (quarl::test::pumpUntil ([&] { return notice.isChipShown(); }, 15000));
        // The count was still 0 before the window existed, so this one request was caused by
        // showing the editor.
        ASSERT_EQ (server.getRequestCount(), 1);
        EXPECT_TRUE (server.getRequests()[0].target.startsWith ("/api/updates?product=Rk4z&platform=win&version=1.3.1"));

        EXPECT_EQ (notice.getChip().getButtonText(), "UPDATE 1.4.0");
        EXPECT_FALSE (notice.isNoticeShown());

        // The chip sits inside the graph area's top-right corner, clear of the toolbar.
        const auto chipInEditor = editor->getLocalArea (&notice, notice.getChip().getBounds());
        EXPECT_TRUE (editor->computeLayout().graph.contains (chipInEditor));
        // 600 is half the window's width of 1200, and the editor sits at the window's top left, so
        // the chip is centred in the right half.
        EXPECT_GT (chipInEditor.getCentreX(), 600);

        // triggerClick posts the click as a message, so its effect appears only after messages
        // have been pumped. That is why each click here is followed by pumpUntil.
        notice.getChip().triggerClick();
        ASSERT_TRUE (quarl::test::pumpUntil ([&] { return notice.isNoticeShown(); }, 2000));
        EXPECT_EQ (notice.getHeading(), "UPDATE AVAILABLE");
        EXPECT_EQ (notice.getNoticeText(), "Version 1.4.0 is available. You have 1.3.1.");
        EXPECT_EQ (notice.getDownloadButton().getButtonText(), "Download 1.4.0");
        EXPECT_EQ (notice.getLaterButton().getButtonText(), "Later");

        // The open notice lies over the graph's top-right corner, below the chip.
        const auto panelInEditor = editor->getLocalArea (&notice, notice.getLaterButton().getParentComponent()->getBounds());
        EXPECT_TRUE (editor->computeLayout().graph.contains (panelInEditor));
        EXPECT_GT (panelInEditor.getY(), chipInEditor.getBottom());
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        quarl::test::saveTestImage (shot, "editor_update_notice.png");
        // The area must be in editor coordinates, which are also the snapshot's pixels because the
        // snapshot covers the editor's local bounds at scale 1.
        const auto lightPixels = [&shot] (juce::Rectangle<int> area)
        {
            int n = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += shot.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
            return n;
        };
        EXPECT_GT (lightPixels (chipInEditor), 40);     // "UPDATE 1.4.0" is drawn on the chip
        EXPECT_GT (lightPixels (panelInEditor), 400);   // heading, text and button labels

        juce::StringArray opened;
        // Records the address in place of opening it. It has to be installed before the click, and
        // it holds a reference to the array above.
        notice.openDownload.launch = [&] (const juce::String& address) { opened.add (address); return true; };
        notice.getDownloadButton().triggerClick();
        ASSERT_TRUE (quarl::test::pumpUntil ([&] { return opened.size() == 1; }, 2000));
        EXPECT_EQ (opened[0], "https://example.com/quarl");

        notice.getLaterButton().triggerClick();
        ASSERT_TRUE (quarl::test::pumpUntil ([&] { return ! notice.isChipShown(); }, 2000));
        EXPECT_FALSE (notice.isNoticeShown());
        EXPECT_EQ (home.readStored ("updates.Rk4z.dismissed").value_or (juce::String()), "1.4.0");
    }

    {
        // A new editor knows the answer from the settings file and keeps the dismissed version hidden.
        auto editor = makeEditor();
        EXPECT_FALSE (editor->getUpdateNotice().isChipShown());
    }

    // Once the day has passed, a newer version is offered: the chip comes back for it.
    offeredMinor = 1;
    // A check time of 0 makes the stored answer long out of date, so a new request is due. The
    // stored latest version equals the dismissed one, which keeps the chip hidden until the
    // server's 1.4.1 arrives and differs from the dismissed 1.4.0.
    home.writeStored ({ { "updates.Rk4z.latest", "1.4.0" }, { "updates.Rk4z.checkedAt", "0" },
                        { "updates.Rk4z.dismissed", "1.4.0" } });

    auto checker = korvath::updates::Checker::getShared ("Rk4z", "1.3.1", endpoint);
    auto editor = makeEditor();
    auto& notice = editor->getUpdateNotice();
    EXPECT_FALSE (notice.isChipShown());

    TestWindow window (*editor, 1200, 720);
    ASSERT_TRUE (quarl::test::pumpUntil ([&] { return notice.isChipShown(); }, 15000));
    EXPECT_EQ (notice.getChip().getButtonText(), "UPDATE 1.4.1");
}

TEST_F (EditorTest, UpdateCheckStaysOffWhenTheEnvironmentSaysSo)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    LocalHttpServer server (offer);
    // The checker points at this server, so a request that was sent in spite of the variable would
    // show up in its count.
    auto checker = korvath::updates::Checker::getShared ("Rk4z", "1.3.1",
                                                         korvath::updates::updateEndpointFor (server.getBaseAddress()));
    auto editor = makeEditor();
    TestWindow window (*editor, 1200, 720);

    // Nothing signals that a request is not coming, so the test pumps for a fixed time with the
    // editor on the desktop, the state in which the other test gets its request.
    quarl::test::pumpMessages (1200);
    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_FALSE (editor->getUpdateNotice().isChipShown());
}
