/*
 * Tests the update check from its plain functions up to whole runs against a local HTTP server.
 * The first tests cover reply parsing, version order, back-off delays, address checks, body
 * reading and the watchdog on their own. The fixture tests then start a check with
 * maybeStartCheck, pump until the checker is idle, and look at its info, the stored settings and
 * the requests the server saw. Two clocks matter: the back-off follows the fixture's hand-moved
 * steadyNow, while the one-day throttle compares the stored checkedAt with the real time. A
 * checker picks up the stored answer when it is built, so settings must be written before that.
 */
#include "LocalHttpServer.h"
#include "SettingsTestHome.h"
#include "TestSupport.h"

#include <framework/SharedSettingsFile.h>
#include <framework/UpdateChecker.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace korvath::updates;
using orvex::ui::detail::SharedSettingsFile;
using quarl::test::LocalHttpServer;
using quarl::test::ScopedEnvironmentVariable;
using quarl::test::ScopedSettingsHome;

namespace
{
    // Milliseconds, in 64 bits like the clock values they are added to.
    constexpr juce::int64 minute = 60 * 1000;
    constexpr juce::int64 hour = 60 * minute;

    // The blanks around the values are deliberate input: the checks expect them to be trimmed
    // before the answer is shown or stored.
    const char* const okBody = R"({"latest":" 1.4.0 ","page":" https://korvath.example/quarl/1.4.0 ","download":{"win":" https://korvath.example/q.exe "}})";

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        // The steady clock does not jump when the system time is set, so measured durations stay
        // valid.
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    class UpdateCheckerTest : public ::testing::Test
    {
    protected:
        // The clock function captures the fixture, so a checker must not outlive it; the tests
        // keep their checkers in local variables. The watchdog defaults to 3 s, which other time
        // limits here rely on.
        std::shared_ptr<Checker> makeChecker (const juce::String& endpoint, int watchdogMs = 3000)
        {
            Checker::Options options;
            options.watchdogTimeoutMs = watchdogMs;
            options.steadyClockMs = [this] { return steadyNow.load(); };
            return std::make_shared<Checker> ("Rk4z", "1.3.1", endpoint, options);
        }

        static juce::String endpointOf (const LocalHttpServer& server)
        {
            return updateEndpointFor (server.getBaseAddress());
        }

        // Pumps while it waits instead of just sleeping, so that messages posted meanwhile can be
        // delivered. False means the checker was still running at the time-out.
        static bool waitUntilIdle (const Checker& checker, int timeoutMs = 5000)
        {
            return quarl::test::pumpUntil ([&] { return ! checker.isRunning(); }, timeoutMs);
        }

        // Runs one whole check; true when it succeeded (the last known answer was replaced).
        static bool runOneCheck (Checker& checker)
        {
            // Success is read from the time stamp: a successful check replaces checkedAtMs, a
            // failed one leaves it as it was. False also covers a check that was refused at the
            // start, so callers that need the difference look at the server's request count.
            const auto before = checker.getInfo().checkedAtMs;

            if (! checker.maybeStartCheck())
                return false;

            EXPECT_TRUE (waitUntilIdle (checker));
            return checker.getInfo().checkedAtMs != before;
        }

        ScopedSettingsHome home;
        // Null stands for no variable at all. An empty string would not do, as even that switches
        // the check off.
        ScopedEnvironmentVariable checksAllowed { "KORVATH_NO_UPDATE_CHECK", nullptr };
        // Moved by hand, so back-off delays of minutes pass at once. Atomic, because the checker
        // has a worker that may read it while the test runs.
        std::atomic<juce::int64> steadyNow { 10 * hour };
    };

    //==============================================================================
    struct EndlessStream : juce::InputStream
    {
        explicit EndlessStream (int pieceSize) : piece (pieceSize) {}

        // Hands out at most piece bytes per call, fewer when the reader asks for fewer, and keeps
        // a running total to compare with what the reader kept.
        int read (void* destination, int maxBytes) override
        {
            ++reads;
            const int n = juce::jmin (piece, maxBytes);
            std::memset (destination, 'x', (size_t) n);
            total += n;
            return n;
        }

        // -1 is JUCE's value for an unknown length, so a reader cannot learn from it where to
        // stop.
        juce::int64 getTotalLength() override   { return -1; }
        bool isExhausted() override             { return false; }
        juce::int64 getPosition() override      { return total; }
        bool setPosition (juce::int64) override { return false; }

        int piece, reads = 0;
        juce::int64 total = 0;
    };

    // A stream that stalls or fails without ever saying it is exhausted.
    struct StuckStream : EndlessStream
    {
        explicit StuckStream (int result) : EndlessStream (0), answer (result) {}
        // Leaves the buffer untouched and returns the fixed result; the count shows whether the
        // reader tried again.
        int read (void*, int) override   { ++reads; return answer; }
        int answer;
    };
}

//==============================================================================
TEST (UpdateParsing, ResponseVariants)
{
    // The version comes from latest, then winVersion, then version, and an empty string passes on
    // to the next. A string of blanks does not: it is taken and then trimmed to nothing. The
    // download counts only as an object with a win entry, and a reply that is not an object yields
    // no version.
    const struct { const char* body; const char* latest; const char* page; const char* download; } cases[] = {
        { R"({"latest":"1.4.0","page":"https://k.example/p","download":{"win":"https://k.example/d.exe"}})",
          "1.4.0", "https://k.example/p", "https://k.example/d.exe" },
        { R"({"winVersion":"1.4.0"})",                           "1.4.0", "", "" },
        { R"({"latest":"","version":"2.0"})",                    "2.0", "", "" },
        { R"({"latest":"","winVersion":"1.9","version":"2.0"})", "1.9", "", "" },
        { R"({"latest":"   ","version":"2.0"})",                 "", "", "" },     // blanks count as present
        { R"({"latest":"1.5","download":"https://k.example/d.exe"})", "1.5", "", "" },
        { R"({"latest":" 1.6 ","page":"  https://k.example/p  ","download":{"win":" x "}})", "1.6", "https://k.example/p", "x" },
        { R"({"latest":7})",                                     "7", "", "" },
        { "",                                                    "", "", "" },
        { "[\"1.4.0\"]",                                         "", "", "" },
        { "\"1.4.0\"",                                           "", "", "" },
        { "<html>busy</html>",                                   "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto info = parseUpdateResponse (c.body, "Rk4z", "1.3.1");
        // Product and current version come from the arguments, so they are set even when the body
        // is useless.
        EXPECT_EQ (info.product, "Rk4z");
        EXPECT_EQ (info.currentVersion, "1.3.1");
        EXPECT_EQ (info.latest, c.latest) << c.body;
        EXPECT_EQ (info.page, c.page) << c.body;
        EXPECT_EQ (info.download, c.download) << c.body;
        // Parsing sets no time; a caller that accepts the answer has to add it.
        EXPECT_EQ (info.checkedAtMs, 0);
    }
}

// A reply nested deeper than 64 levels is refused before the recursive parser sees it; the
// depth counts brackets and braces outside strings only.
TEST (UpdateParsing, DeeplyNestedRepliesAreRefusedBeforeParsing)
{
    const auto nestedIn = [] (int levels)
    {
        // levels - 1 arrays around an object that holds the version: levels in all.
        return juce::String::repeatedString ("[", levels - 1) + R"({"latest":"1.4.0"})" + juce::String::repeatedString ("]", levels - 1);
    };

    const auto start = std::chrono::steady_clock::now();
    // Opened 17000 times and not closed once. The depth check has to say so from the brackets
    // alone, and the time limit below covers the check and the refused parse together.
    const auto hostile = juce::String::repeatedString ("[", 17000);
    EXPECT_TRUE (nestsDeeperThan (hostile, maxResponseNestingDepth));
    EXPECT_EQ (parseUpdateResponse (hostile, "Rk4z", "1.3.1").latest, "");
    EXPECT_LT (millisecondsSince (start), 1000.0);

    struct Case { const char* what; juce::String body; bool deeper; };
    // In the escaped quote case, a scan that took the quote after the backslash for the string's
    // end would count the 100 brackets behind it. The siblings case has 502 opening brackets but
    // is never more than two levels deep.
    const Case cases[] = {
        { "64 levels",                      nestedIn (64), false },
        { "65 levels",                      nestedIn (65), true },
        { "brackets inside a string",       R"({"latest":"1.4.0","page":")" + juce::String::repeatedString ("[{", 100) + R"("})", false },
        { "an escaped quote keeps the string open", R"({"latest":"1.4.0","page":"\")" + juce::String::repeatedString ("[", 100) + R"("})", false },
        { "closing brackets first",         juce::String::repeatedString ("]", 100) + R"({"latest":"1.4.0"})", false },
        { "siblings do not add up",         "[" + juce::String::repeatedString ("[1],", 500) + "[1]]", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (nestsDeeperThan (c.body, maxResponseNestingDepth), c.deeper);
    }

    // A reply of the allowed depth still parses; the object must be its top level to count.
    EXPECT_EQ (parseUpdateResponse (R"({"latest":"1.4.0","x":)" + nestedIn (63) + "}", "Rk4z", "1.3.1").latest, "1.4.0");
}

TEST (UpdateParsing, VersionComparison)
{
    // Numeric parts compare by value, so 1.10 is above 1.9 and 1.03 equals 1.3, and a missing part
    // counts as 0. The long numbers have 20 digits and more, which no 64-bit integer holds, so
    // converting the parts would not do. Other parts compare as text.
    const struct { const char* a; const char* b; int order; } cases[] = {
        { "1.10", "1.9", 1 },
        { "1.3.1", "1.3.1.0", 0 },
        { "1.3", "1.3.1", -1 },
        { "1.3.1", "1.3.1", 0 },
        { "2.0", "1.99.99", 1 },
        { "1.03", "1.3", 0 },
        { "1.123456789012345678901234567890", "1.123456789012345678901234567889", 1 },
        { "1.99999999999999999999", "1.100000000000000000000", -1 },
        { "1.4.0-beta", "1.4.0-alpha", 1 },
        { "1.4.b", "1.4.a", 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the two sides has to flip the sign, and equal versions must stay equal.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }

    UpdateInfo info;
    info.currentVersion = "1.3.1";
    // With no latest version known there is nothing to offer, whatever the current one is.
    EXPECT_FALSE (isUpdateAvailable (info));
    info.latest = "1.3.1.0";
    EXPECT_FALSE (isUpdateAvailable (info));
    info.latest = "1.3.2";
    EXPECT_TRUE (isUpdateAvailable (info));
}

TEST (UpdateParsing, BackOffDoublesFromOneMinuteToSixHours)
{
    // Indexed by the failures that came before: 2 to the power n minutes, capped at 360. n = 8
    // gives 256, and n = 9 would give 512 and is cut. The larger values of n check that the cap
    // holds.
    const juce::int64 expectedMinutes[] = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 360, 360, 360, 360, 360, 360, 360, 360 };

    for (int n = 0; n < (int) std::size (expectedMinutes); ++n)
        EXPECT_EQ (backOffDelayMs (n), expectedMinutes[n] * minute) << n;
}

TEST (UpdateParsing, SafeWebAddresses)
{
    // Accepted are http and https in either case, with a port, a user part, percent escapes and
    // the usual punctuation, including parentheses, semicolon and asterisk.
    const char* safe[] = {
        "https://korvath.example/quarl/1.4.0",
        "http://127.0.0.1:8080/api/updates",
        "HTTPS://Korvath.example/a%20b?x=1&y=(2)#notes",
        "https://user@host.example/path;p=1,2+3*4!",
    };

    // Refused are addresses without a host or with another scheme or none, and any that contain
    // blanks, control characters, quotes, backslashes, backticks, a dollar sign, angle or curly
    // brackets or a pipe.
    const char* unsafe[] = {
        "", "https://", "https:///path", "ftp://korvath.example/", "file:///etc/passwd", "javascript:alert(1)",
        "korvath.example/quarl", "https://korvath.example/$(touch /tmp/pwned)", "https://korvath.example/`id`",
        "https://korvath.example/\"; rm -rf ~; \"", "https://korvath.example/'q'", "https://korvath.example/a b",
        "https://korvath.example/a\\b", "https://korvath.example/\n", "https://korvath.example/\t",
        "https://korvath.example/<x>", "https://korvath.example/{x}", "https://korvath.example/a|b",
    };

    for (auto* address : safe)
        EXPECT_TRUE (isSafeWebAddress (address)) << address;

    for (auto* address : unsafe)
        EXPECT_FALSE (isSafeWebAddress (address)) << address;

    // The o with two dots is given as UTF-8 bytes through CharPointer_UTF8, because a juce::String
    // made from a plain char pointer expects ASCII. The next line covers the delete character,
    // which lies above the printable range.
    EXPECT_FALSE (isSafeWebAddress (juce::String (juce::CharPointer_UTF8 ("https://k\xc3\xb6rvath.example/"))));
    EXPECT_FALSE (isSafeWebAddress (juce::String ("https://korvath.example/") + juce::String::charToString (0x7f)));
}

TEST (UpdateBody, ReadingStopsAtTheSizeLimit)
{
    // This is the flag that ends the reading when it is true, so false lets the reader run on.
    const std::atomic<bool> keepGoing { false };

    for (int piece : { 1024, 1000, 700, 1 })
    {
        EndlessStream stream (piece);
        const auto body = readResponseBody (stream, keepGoing);
        EXPECT_GE (body.getSize(), maxResponseBodyBytes) << piece;
        // The limit is looked at between reads, so the last one may overshoot. One byte below the
        // limit there is still room for a whole chunk, which gives the limit plus a chunk minus 1
        // as the largest size.
        EXPECT_LE (body.getSize(), maxResponseBodyBytes + responseReadChunkBytes - 1) << piece;
        // Whatever was taken from the stream is in the body; nothing is read and then dropped.
        EXPECT_EQ ((juce::int64) body.getSize(), stream.total) << piece;
    }
}

TEST (UpdateBody, ReadingEndsOnAStalledOrFailedRead)
{
    const std::atomic<bool> keepGoing { false };

    for (int answer : { 0, -1 })
    {
        StuckStream stream (answer);
        EXPECT_EQ (readResponseBody (stream, keepGoing).getSize(), 0u);
        // One attempt is enough for both results. The stream still denies being exhausted, so a
        // loop that relied on isExhausted would spin here for ever.
        EXPECT_EQ (stream.reads, 1) << answer;
    }

    const std::atomic<bool> stop { true };
    EndlessStream stream (1024);
    EXPECT_EQ (readResponseBody (stream, stop).getSize(), 0u);
    // A flag set beforehand is seen before the first read.
    EXPECT_EQ (stream.reads, 0);
}

TEST (UpdateWatchdog, CancelsOnceAfterItsTimeOutUnlessStopped)
{
    // Atomic, as the watchdog may call back from a thread of its own while the test polls the
    // value.
    std::atomic<int> cancels { 0 };

    {
        const auto start = std::chrono::steady_clock::now();
        RequestWatchdog watchdog (50, [&] { ++cancels; });
        // Polls for at most 2 s, so a watchdog that does not fire fails the count below instead of
        // hanging the test.
        while (cancels.load() == 0 && millisecondsSince (start) < 2000)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // 5 ms below the 50 ms asked for, to allow for timer inaccuracy.
        EXPECT_GE (millisecondsSince (start), 45.0);
    }

    // Checked after the watchdog is destroyed, so a second call during its shutdown would be
    // counted too.
    EXPECT_EQ (cancels.load(), 1);

    const auto start = std::chrono::steady_clock::now();
    {
        // With a time-out of 10 s, finishing within one second shows that neither stop nor the
        // destructor waits for it to run out.
        RequestWatchdog watchdog (10000, [&] { ++cancels; });
        watchdog.stop();
    }

    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_EQ (cancels.load(), 1);
}

//==============================================================================
TEST_F (UpdateCheckerTest, SuccessfulCheckAsksTheServiceAndCachesTheAnswer)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::json (okBody); });
    ASSERT_TRUE (server.isRunning());

    ChangeCounter listener;
    auto checker = makeChecker (endpointOf (server));
    checker->addChangeListener (&listener);

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (checker->maybeStartCheck());
    EXPECT_FALSE (checker->maybeStartCheck());   // one at a time
    ASSERT_TRUE (waitUntilIdle (*checker));
    // The change message may arrive after the checker has become idle, so the test goes on pumping
    // for it.
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return listener.count == 1; }, 2000));

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].target, "/api/updates?product=Rk4z&platform=win&version=1.3.1");
    EXPECT_EQ (requests[0].headers["accept"], "application/json");

    const auto info = checker->getInfo();
    EXPECT_EQ (info.product, "Rk4z");
    EXPECT_EQ (info.currentVersion, "1.3.1");
    EXPECT_EQ (info.latest, "1.4.0");
    EXPECT_EQ (info.page, "https://korvath.example/quarl/1.4.0");
    EXPECT_EQ (info.download, "https://korvath.example/q.exe");
    // The stored time is real time, not the fixture's clock, so it has to lie between the moments
    // before and after the check.
    EXPECT_GE (info.checkedAtMs, before);
    EXPECT_LE (info.checkedAtMs, juce::Time::currentTimeMillis());

    EXPECT_EQ (home.readStored ("updates.Rk4z.latest"), info.latest);
    EXPECT_EQ (home.readStored ("updates.Rk4z.page"), info.page);
    EXPECT_EQ (home.readStored ("updates.Rk4z.download"), info.download);
    EXPECT_EQ (home.readStored ("updates.Rk4z.checkedAt"), juce::String (info.checkedAtMs));

    // Within a day of a success nothing more is asked, whatever the back-off clock says.
    steadyNow += 23 * hour;
    EXPECT_FALSE (checker->maybeStartCheck());
    checker->removeChangeListener (&listener);
    checker.reset();

    // A later session starts from the cached answer.
    auto next = makeChecker (endpointOf (server));
    // Read straight after construction, before any check was started, so these values can only
    // come from the settings.
    const auto cached = next->getInfo();
    EXPECT_EQ (cached.latest, info.latest);
    EXPECT_EQ (cached.page, info.page);
    EXPECT_EQ (cached.download, info.download);
    EXPECT_EQ (cached.checkedAtMs, info.checkedAtMs);
    EXPECT_FALSE (next->maybeStartCheck());
    // Still the single request from the first session, although two further starts were tried.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, AnswersWithoutAVersionAreFailures)
{
    // Owns the characters that the table below refers to through c_str, so it has to live as long
    // as the table.
    const std::string deepReply = std::string (17000, '[') + "{\"latest\":\"1.4.0\"}";

    // A null version marks an answer that must count as a failure.
    const struct { const char* body; const char* latest; } cases[] = {
        { R"({"winVersion":"1.4.0"})", "1.4.0" },
        { R"({"latest":"","version":"2.0"})", "2.0" },
        { R"({"latest":"1.5","download":"https://k.example/d.exe"})", "1.5" },
        { R"({"latest":"   ","version":"2.0"})", nullptr },
        { "", nullptr },
        { "[1,2]", nullptr },
        { "not json", nullptr },
        { deepReply.c_str(), nullptr },   // refused before parsing, without a crash
    };

    for (const auto& c : cases)
    {
        // Fresh settings for each case. With shared ones, the time stored by a successful case
        // would hold back the next check for a day.
        ScopedSettingsHome caseHome;
        LocalHttpServer server ([&] (const auto&) { return LocalHttpServer::json (c.body); });
        auto checker = makeChecker (endpointOf (server));

        const bool succeeded = runOneCheck (*checker);
        EXPECT_EQ (succeeded, c.latest != nullptr) << c.body;
        // One request in either outcome: a failure here means the answer was turned down, not that
        // nobody asked.
        EXPECT_EQ (server.getRequestCount(), 1) << c.body;

        if (c.latest != nullptr)
        {
            EXPECT_EQ (checker->getInfo().latest, c.latest);
            EXPECT_EQ (checker->getInfo().download, "");
            EXPECT_EQ (caseHome.readStored ("updates.Rk4z.latest"), juce::String (c.latest));
        }
        else
        {
            // A failure writes nothing, not even an empty settings file.
            EXPECT_FALSE (caseHome.getSettingsFile().exists()) << c.body;
            EXPECT_FALSE (checker->maybeStartCheck()) << c.body;   // backing off
        }
    }
}

TEST_F (UpdateCheckerTest, FailuresBackOffExponentiallyWithJitter)
{
    // 304 is among them because an answer without a body brings no version, so it counts as a
    // failure like the server errors.
    const int statuses[] = { 304, 500, 500, 500 };
    std::atomic<int> next { 0 };
    // The index stops at 3, so an unexpected extra request gets another 500 instead of reading
    // past the array.
    LocalHttpServer server ([&] (const auto&) { return LocalHttpServer::status (statuses[juce::jmin (next++, 3)]); });
    auto checker = makeChecker (endpointOf (server));

    for (int n = 0; n < 4; ++n)
    {
        ASSERT_TRUE (checker->maybeStartCheck()) << n;
        ASSERT_TRUE (waitUntilIdle (*checker));
        EXPECT_EQ (server.getRequestCount(), n + 1);

        // The clock stood still during the request, so this is exactly the time at which the
        // checker recorded the failure.
        const auto failedAt = steadyNow.load();
        const auto delay = backOffDelayMs (n);

        // One millisecond before the shortest possible delay ends. For n = 0 that is 59999 ms
        // after the failure; the clock then moves to 75001 ms, just past the delay with its
        // greatest jitter, and the next pass must be able to start.
        steadyNow = failedAt + delay - 1;
        EXPECT_FALSE (checker->maybeStartCheck()) << n;

        // The jitter adds at most a quarter of the delay.
        steadyNow = failedAt + delay + delay / 4 + 1;
    }

    EXPECT_EQ (checker->getInfo().latest, "");
    EXPECT_FALSE (home.getSettingsFile().exists());
}

TEST_F (UpdateCheckerTest, FollowsAtMostTwoRedirects)
{
    for (const bool thirdRedirect : { false, true })
    {
        // The first pass succeeds and stores its time, which would block the second pass if both
        // used the same settings.
        ScopedSettingsHome caseHome;
        // The handler needs the server's own address, which is not known until the server exists.
        // The pointer is set right after construction and before any request is made.
        LocalHttpServer* self = nullptr;
        LocalHttpServer server ([&] (const LocalHttpServer::Request& request)
        {
            const auto base = self->getBaseAddress();

            if (request.target.startsWith ("/api/updates"))  return LocalHttpServer::redirect (base + "/hop1");
            if (request.target == "/hop1")                     return LocalHttpServer::redirect (base + "/hop2");
            if (request.target == "/hop2" && thirdRedirect)    return LocalHttpServer::redirect (base + "/hop3");
            return LocalHttpServer::json (okBody);
        });
        self = &server;

        auto checker = makeChecker (endpointOf (server));
        EXPECT_EQ (runOneCheck (*checker), ! thirdRedirect);
        // Three requests both times: the first one, hop1 and hop2. When hop2 redirects again, hop3
        // is not asked and the check fails.
        EXPECT_EQ (server.getRequestCount(), 3);
        EXPECT_EQ (server.getRequests().back().target, "/hop2");
    }
}

TEST_F (UpdateCheckerTest, EndlessBodyEndsInAFailure)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::endlessBody(); });
    auto checker = makeChecker (endpointOf (server));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (runOneCheck (*checker));
    // Below the 3 s of the default watchdog, so it was the size limit that ended the reading and
    // not the watchdog.
    EXPECT_LT (millisecondsSince (start), 3000.0);
    EXPECT_EQ (checker->getInfo().latest, "");
}

TEST_F (UpdateCheckerTest, WatchdogEndsARequestThatIsNeverAnswered)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::neverAnswer(); });
    // A watchdog of 1 s: the worker runs at the idle scheduling class, so on a loaded machine it
    // may take a while to reach the server at all.
    auto checker = makeChecker (endpointOf (server), 1000);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (checker->maybeStartCheck());
    // Waits longer than the 4 s allowed below, so a check that ends too late fails with its
    // measured time.
    ASSERT_TRUE (waitUntilIdle (*checker, 6000));
    const auto elapsed = millisecondsSince (start);

    // Cancelled by the watchdog, well before the transport's own 5 s time-out.
    EXPECT_GE (elapsed, 950.0);
    EXPECT_LT (elapsed, 4000.0);
    // Shows that the request did reach the server and was left hanging there, not that it failed
    // to connect.
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (checker->getInfo().latest, "");
    EXPECT_FALSE (checker->maybeStartCheck());   // the failure started a back-off
}

TEST_F (UpdateCheckerTest, ReleasingTheLastShareDuringAHungRequestReturnsPromptly)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::neverAnswer(); });

    // The product's own instance, with the product's 12 s watchdog.
    auto checker = Checker::getShared ("Rk4z", "1.3.1", endpointOf (server));
    // While the shared instance lives, others get the same one and their own arguments are
    // ignored.
    EXPECT_EQ (Checker::getShared ("Xx00", "9.9", "http://127.0.0.1:1/api/updates"), checker);

    ASSERT_TRUE (checker->maybeStartCheck());
    // Makes sure that the request is under way; otherwise the release might just meet a worker
    // that has not started yet.
    ASSERT_TRUE (quarl::test::pumpUntil ([&] { return server.getRequestCount() == 1; }, 3000));

    // A weak pointer watches the checker without keeping it alive.
    std::weak_ptr<Checker> watcher = checker;
    const auto start = std::chrono::steady_clock::now();
    checker.reset();

    // Far below the 12 s of the watchdog, so releasing the checker has to cancel the request
    // itself.
    EXPECT_LT (millisecondsSince (start), 2500.0);
    EXPECT_TRUE (watcher.expired());

    // The next user gets a fresh instance with its own values.
    auto fresh = Checker::getShared ("Rk4z", "1.3.2", "http://127.0.0.1:1/api/updates");
    EXPECT_EQ (fresh->getInfo().currentVersion, "1.3.2");
}

TEST_F (UpdateCheckerTest, EnvironmentVariableWithAnyValueDisablesTheCheck)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::json (okBody); });
    auto checker = makeChecker (endpointOf (server));

    // The variable's presence counts, not its value, so "0", "no" and the empty string disable the
    // check as well.
    for (const char* value : { "0", "", "1", "no" })
    {
        ScopedEnvironmentVariable disabled ("KORVATH_NO_UPDATE_CHECK", value);
        EXPECT_FALSE (checker->maybeStartCheck()) << '"' << value << '"';
    }

    EXPECT_EQ (server.getRequestCount(), 0);
    // The same checker can run once the variable is gone, so it is looked up at each start and not
    // remembered from construction.
    EXPECT_TRUE (runOneCheck (*checker));
}

TEST_F (UpdateCheckerTest, UserSettingOffDisablesTheCheck)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::json (okBody); });
    auto checker = makeChecker (endpointOf (server));

    // Written after the checker was made, so the setting too has to be read when a check is about
    // to start.
    SharedSettingsFile::getInstance()->write (SharedSettingsFile::checkForUpdatesKey, false);
    EXPECT_FALSE (checker->maybeStartCheck());

    SharedSettingsFile::getInstance()->write (SharedSettingsFile::checkForUpdatesKey, true);
    EXPECT_TRUE (runOneCheck (*checker));
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, CachedCheckTimeThrottlesForADay)
{
    LocalHttpServer server ([] (const auto&) { return LocalHttpServer::json (okBody); });

    const auto now = juce::Time::currentTimeMillis();
    // A stored time throttles when it is less than a day away in either direction. The cases stay
    // an hour clear of that limit, so the test's own running time does not matter. The far future
    // value is the largest 64-bit number, to which a day cannot be added without overflow. Text
    // and negative values do not throttle.
    const struct { const char* what; juce::String stored; bool starts; } cases[] = {
        { "23 hours ago",             juce::String (now - 23 * hour), false },
        { "25 hours ago",             juce::String (now - 25 * hour), true },
        { "an hour ahead",            juce::String (now + 1 * hour), false },   // a clock slightly off still counts
        { "23 hours ahead",           juce::String (now + 23 * hour), false },
        { "25 hours ahead",           juce::String (now + 25 * hour), true },   // no check made
        { "far in the future",        "9223372036854775807", true },
        { "not a number",             "soon", true },
        { "negative",                 "-5", true },
    };

    // Runs on over all cases, as they share one server and its request count.
    int expectedRequests = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Rewrites both keys for each case, which also replaces the time a previous case's check
        // has stored. It has to come before makeChecker, which loads them.
        home.writeStored ({ { "updates.Rk4z.latest", "1.3.9" }, { "updates.Rk4z.checkedAt", c.stored } });

        auto checker = makeChecker (endpointOf (server));
        EXPECT_EQ (checker->getInfo().latest, "1.3.9");
        EXPECT_EQ (checker->maybeStartCheck(), c.starts);
        // Returns at once when no check was started.
        EXPECT_TRUE (waitUntilIdle (*checker));
        expectedRequests += c.starts ? 1 : 0;
        EXPECT_EQ (server.getRequestCount(), expectedRequests);

        // A check that ran stores the real time, which then throttles as usual.
        if (c.starts)
        {
            EXPECT_NEAR ((double) checker->getInfo().checkedAtMs, (double) juce::Time::currentTimeMillis(), 60000.0);
            EXPECT_FALSE (checker->maybeStartCheck());
        }
    }
}

TEST_F (UpdateCheckerTest, OnlyWebEndpointsAreAsked)
{
    // An endpoint needs an http or https scheme; the last one has a host and a path but no scheme.
    for (const char* endpoint : { "", "file:///tmp/api/updates", "ftp://127.0.0.1/api/updates", "127.0.0.1/api/updates" })
        EXPECT_FALSE (makeChecker (endpoint)->maybeStartCheck()) << endpoint;

    // A usable endpoint is not enough: without a product name there is nothing to ask for, and the
    // start is refused.
    auto noProduct = std::make_shared<Checker> ("", "1.3.1", "http://127.0.0.1:1/api/updates", Checker::Options {});
    EXPECT_FALSE (noProduct->maybeStartCheck());
}

//==============================================================================
TEST_F (UpdateCheckerTest, LaterHidesTheNoticeUntilAnotherVersionIsOffered)
{
    auto settings = SharedSettingsFile::getInstance();
    // Stands in for an earlier successful check, so this test needs no server.
    settings->write ("updates.Rk4z.latest", juce::String ("1.4.0"));

    // The empty endpoint rules out any request; the checker just presents what the settings hold.
    auto checker = makeChecker ({});
    EXPECT_TRUE (shouldShowUpdateNotice (*checker));

    // Stores the offered version as dismissed. The notice stays hidden while latest equals it, so
    // 1.4.1 further down brings it back.
    DismissUpdateAction() (*checker);
    EXPECT_EQ (home.readStored ("updates.Rk4z.dismissed"), juce::String ("1.4.0"));
    EXPECT_FALSE (shouldShowUpdateNotice (*checker));
    checker.reset();

    settings->write ("updates.Rk4z.latest", juce::String ("1.4.1"));
    checker = makeChecker ({});
    EXPECT_TRUE (shouldShowUpdateNotice (*checker));
    checker.reset();

    // Nothing known: "Later" writes nothing; an older offer shows nothing.
    settings->write ("updates.Rk4z.latest", juce::String());
    checker = makeChecker ({});
    DismissUpdateAction() (*checker);
    EXPECT_EQ (home.readStored ("updates.Rk4z.dismissed"), juce::String ("1.4.0"));
    checker.reset();

    // 1.3.0 differs from the dismissed 1.4.0 but is older than the running 1.3.1, so there is
    // nothing to show.
    settings->write ("updates.Rk4z.latest", juce::String ("1.3.0"));
    EXPECT_FALSE (shouldShowUpdateNotice (*makeChecker ({})));
}

TEST_F (UpdateCheckerTest, DownloadOpensOnlyPlainWebAddresses)
{
    const juce::String downloads ("https://korvath.example/downloads");

    // A null address means that the page is passed over and the downloads page is opened in its
    // place.
    const struct { const char* page; const char* opened; } cases[] = {
        { "https://korvath.example/quarl/1.4.0?ref=app#notes", "https://korvath.example/quarl/1.4.0?ref=app#notes" },
        { "http://korvath.example/q", "http://korvath.example/q" },
        { "", nullptr },
        { "https://korvath.example/$(touch /tmp/pwned)", nullptr },
        { "https://korvath.example/\"; xcalc; \"", nullptr },
        { "https://korvath.example/`id`", nullptr },
        { "https://korvath.example/a b", nullptr },
        { "https://korvath.example/a\\b", nullptr },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "korvath.example/quarl", nullptr },
    };

    auto settings = SharedSettingsFile::getInstance();

    for (const auto& c : cases)
    {
        settings->write ("updates.Rk4z.page", juce::String (c.page));
        auto checker = makeChecker ({});
        // The page is loaded exactly as it was stored; the address check comes later, when the
        // action wants to open it.
        ASSERT_EQ (checker->getInfo().page, c.page);

        juce::StringArray opened;
        OpenDownloadPageAction download;
        download.downloadsPage = downloads;
        // Replaces the real launcher, so no browser opens and the address can be inspected.
        download.launch = [&] (const juce::String& address) { opened.add (address); return true; };
        download (*checker);

        // Exactly one launch, so the refused page is not tried before the fallback. ASSERT, as the
        // next line reads the first entry.
        ASSERT_EQ (opened.size(), 1) << c.page;
        EXPECT_EQ (opened[0], c.opened != nullptr ? juce::String (c.opened) : downloads) << c.page;
    }

    // Without a usable downloads page nothing at all is opened.
    settings->write ("updates.Rk4z.page", juce::String ("https://korvath.example/$(id)"));
    auto checker = makeChecker ({});
    int launches = 0;
    OpenDownloadPageAction download;
    // Has neither scheme nor host, so the fallback goes through the same address check as the page
    // and is refused too.
    download.downloadsPage = "/downloads";
    download.launch = [&] (const juce::String&) { ++launches; return true; };
    download (*checker);
    EXPECT_EQ (launches, 0);

    // The default fallback is the build-time service's downloads page.
    EXPECT_EQ (OpenDownloadPageAction().downloadsPage, downloadsPageFor (serviceBaseAddress()));
    // If the default did not pass the check, the action would have nothing to open whenever a
    // reply brings no usable page.
    EXPECT_TRUE (isSafeWebAddress (OpenDownloadPageAction().downloadsPage));
}
