#include "SettingsTestHome.h"

#include <framework/SharedSettingsFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using orvex::ui::detail::SharedSettingsFile;
using quarl::test::ScopedSettingsHome;

namespace
{
    constexpr const char* childKeyVariable = "QUARL_SETTINGS_CHILD_KEY";
    constexpr const char* childValueVariable = "QUARL_SETTINGS_CHILD_VALUE";

    // Runs this test program again as a second process that writes one key through its own instance.
    bool writeFromAnotherProcess (const juce::String& key, const juce::String& value)
    {
        quarl::test::ScopedEnvironmentVariable keyVariable (childKeyVariable, key.toRawUTF8());
        quarl::test::ScopedEnvironmentVariable valueVariable (childValueVariable, value.toRawUTF8());

        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        if (! child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                               "--gtest_filter=SettingsChildProcess.DISABLED_WritesRequestedKey" }))
            return false;

        const auto output = child.readAllProcessOutput();
        return child.waitForProcessToFinish (20000) && child.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
    }
}

// The second process of the inter-process test; skipped in normal runs.
TEST (SettingsChildProcess, DISABLED_WritesRequestedKey)
{
    const char* key = std::getenv (childKeyVariable);
    const char* value = std::getenv (childValueVariable);
    ASSERT_NE (key, nullptr);
    ASSERT_NE (value, nullptr);

    auto settings = SharedSettingsFile::getInstance();
    ASSERT_TRUE (settings->write (key, juce::String (value)));
}

TEST (SharedSettingsFile, NoFileMeansTooltipsAndUpdateChecksOn)
{
    ScopedSettingsHome home;
    auto settings = SharedSettingsFile::getInstance();

    ASSERT_NE (settings->getUserSettings(), nullptr);
    EXPECT_TRUE (settings->getBool (SharedSettingsFile::showTooltipsKey, true));
    EXPECT_TRUE (settings->getBool (SharedSettingsFile::checkForUpdatesKey, true));
    EXPECT_EQ (settings->getText ("updates.Rk4z.checkedAt", "0"), "0");
    EXPECT_FALSE (home.getSettingsFile().exists());
}

TEST (SharedSettingsFile, WriteIsOnDiskAtOnceInTheRoamingFolder)
{
    ScopedSettingsHome home;
    auto settings = SharedSettingsFile::getInstance();

    EXPECT_EQ (settings->getUserSettings()->getFile(), home.getSettingsFile());
    ASSERT_TRUE (settings->write (SharedSettingsFile::showTooltipsKey, false));

    // No message loop has run, so the file's own delayed save cannot have done this.
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));
    EXPECT_FALSE (settings->getUserSettings()->needsToBeSaved());

    ASSERT_TRUE (settings->write (SharedSettingsFile::showTooltipsKey, true));
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("1"));
}

TEST (SharedSettingsFile, HoldersShareOneInstanceUntilTheLastReleases)
{
    ScopedSettingsHome home;
    auto first = SharedSettingsFile::getInstance();
    auto second = SharedSettingsFile::getInstance();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_TRUE (first->getBool (SharedSettingsFile::showTooltipsKey, true));

    std::weak_ptr<SharedSettingsFile> watcher = first;
    first.reset();
    EXPECT_FALSE (watcher.expired());   // the second holder keeps it

    // Another process changes the file; the live instance keeps what it read.
    home.writeStored ({ { SharedSettingsFile::showTooltipsKey, "0" } });
    second.reset();
    EXPECT_TRUE (watcher.expired());

    auto next = SharedSettingsFile::getInstance();
    EXPECT_FALSE (next->getBool (SharedSettingsFile::showTooltipsKey, true));
}

TEST (SharedSettingsFile, ConcurrentFirstUsersGetTheSameInstance)
{
    ScopedSettingsHome home;
    constexpr int threadCount = 8;
    std::vector<std::shared_ptr<SharedSettingsFile>> results (threadCount);
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([&, i]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int round = 0; round < 200; ++round)
                results[(size_t) i] = SharedSettingsFile::getInstance();
        });

    go = true;

    for (auto& t : threads)
        t.join();

    std::set<SharedSettingsFile*> distinct;

    for (auto& r : results)
        distinct.insert (r.get());

    EXPECT_EQ (distinct.size(), 1u);
}

namespace
{
    constexpr const char* childFolderVariable = "QUARL_SETTINGS_CHILD_SIGNALS";
}

// The second process of the lock test: holds the settings file's shared lock until told to let go.
TEST (SettingsChildProcess, DISABLED_HoldsTheSharedLock)
{
    const char* signals = std::getenv (childFolderVariable);
    ASSERT_NE (signals, nullptr);
    const juce::File folder (juce::String::fromUTF8 (signals));

    juce::InterProcessLock lock (SharedSettingsFile::interProcessLockName (SharedSettingsFile::makeOptions().getDefaultFile()));
    ASSERT_TRUE (lock.enter (5000));
    ASSERT_TRUE (folder.getChildFile ("locked").create().wasOk());

    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! folder.getChildFile ("release").exists() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (5);

    lock.exit();
}

// While another process holds the shared lock, a write waits for it, but reads on this
// process's other threads answer at once; the write lands when the lock is released.
TEST (SharedSettingsFile, ReadsNeverWaitForAnotherProcessesLock)
{
    ScopedSettingsHome home;
    auto settings = SharedSettingsFile::getInstance();
    ASSERT_TRUE (settings->write (SharedSettingsFile::showTooltipsKey, true));

    const auto signals = home.getFolder().getChildFile ("signals");
    ASSERT_TRUE (signals.createDirectory().wasOk());
    quarl::test::ScopedEnvironmentVariable signalFolder (childFolderVariable, signals.getFullPathName().toRawUTF8());

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=SettingsChildProcess.DISABLED_HoldsTheSharedLock" }));

    const auto released = [&] { signals.getChildFile ("release").create(); };
    if (! quarl::test::pumpUntil ([&] { return signals.getChildFile ("locked").exists(); }, 20000))
    {
        released();
        FAIL() << "the other process never took the lock";
    }

    std::atomic<bool> writeDone { false }, writeSaved { false };
    std::thread writer ([&]
    {
        writeSaved = settings->write (SharedSettingsFile::showTooltipsKey, false);
        writeDone = true;
    });

    // For a while (well inside the writer's 2 s wait) every read answers at once, with the old value.
    double slowestReadMs = 0.0;
    int reads = 0;
    const auto readUntil = juce::Time::getMillisecondCounterHiRes() + 300.0;
    while (juce::Time::getMillisecondCounterHiRes() < readUntil)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool tooltips = settings->getBool (SharedSettingsFile::showTooltipsKey, false);
        const auto text = settings->getText (SharedSettingsFile::checkForUpdatesKey, "absent");
        slowestReadMs = juce::jmax (slowestReadMs, juce::Time::getMillisecondCounterHiRes() - start);
        EXPECT_TRUE (tooltips);
        EXPECT_EQ (text, "absent");
        ++reads;
        juce::Thread::sleep (2);
    }

    EXPECT_FALSE (writeDone.load()) << "the write waits for the other process";
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("1"));

    released();
    writer.join();
    EXPECT_TRUE (child.waitForProcessToFinish (20000));

    EXPECT_GT (reads, 3);
    EXPECT_LT (slowestReadMs, 1000.0);   // a read that waited for the writer would take 1.7 s or more
    EXPECT_TRUE (writeSaved.load());
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));
    EXPECT_FALSE (settings->getBool (SharedSettingsFile::showTooltipsKey, true));
}

// A settings file whose bytes are not text (the framework's parser would loop forever on them)
// is moved aside unread, at the first read and before a write alike; the settings carry on.
TEST (SharedSettingsFile, DamagedFileIsSetAsideUnread)
{
    quarl::test::CaseWatchdog watchdog;
    ScopedSettingsHome home;
    const auto file = home.getSettingsFile();
    const auto damaged = file.getSiblingFile ("KorvathUI.settings.damaged");
    const char hangingBytes[] = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"showTooltips\" val=\"x\xBB\xA6\"/></PROPERTIES>";

    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (hangingBytes, sizeof (hangingBytes) - 1));

    {
        auto settings = SharedSettingsFile::getInstance();
        watchdog.run ("first read", [&] { EXPECT_TRUE (settings->getBool (SharedSettingsFile::showTooltipsKey, true)); });
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (damaged.existsAsFile());

        ASSERT_TRUE (settings->write (SharedSettingsFile::checkForUpdatesKey, false));

        // Damaged again while the instance lives (another writer, a disk fault): the next write
        // sets it aside too and keeps what this process knows.
        ASSERT_TRUE (file.replaceWithData (hangingBytes, sizeof (hangingBytes) - 1));
        watchdog.run ("write over a damaged file", [&] { EXPECT_TRUE (settings->write (SharedSettingsFile::showTooltipsKey, false)); });
    }

    EXPECT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("0"));
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));
    EXPECT_TRUE (damaged.existsAsFile());

    // Non-ASCII text that is valid UTF-8 is read as before.
    home.writeStored ({ { "updates.Rk4z.dismissed", juce::String::fromUTF8 ("1.4\xE2\x82\xAC") } });
    auto settings = SharedSettingsFile::getInstance();
    EXPECT_EQ (settings->getText ("updates.Rk4z.dismissed"), juce::String::fromUTF8 ("1.4\xE2\x82\xAC"));
}

TEST (SharedSettingsFile, WritesFromTwoProcessesDoNotRevertEachOther)
{
    ScopedSettingsHome home;

    // This process reads the file first and keeps it in memory, as a long-running host does.
    auto settings = SharedSettingsFile::getInstance();
    ASSERT_TRUE (settings->getBool (SharedSettingsFile::checkForUpdatesKey, true));
    ASSERT_TRUE (settings->write ("updates.Rk4z.dismissed", juce::String ("1.4.0")));

    // The standalone switches update checks off meanwhile.
    ASSERT_TRUE (writeFromAnotherProcess (SharedSettingsFile::checkForUpdatesKey, "0"));
    ASSERT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("0"));

    // The host's later write of another key keeps the other process's choice...
    ASSERT_TRUE (settings->write (SharedSettingsFile::showTooltipsKey, false));
    EXPECT_EQ (home.readStored (SharedSettingsFile::checkForUpdatesKey), juce::String ("0"));
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));
    EXPECT_EQ (home.readStored ("updates.Rk4z.dismissed"), juce::String ("1.4.0"));
    EXPECT_FALSE (settings->getBool (SharedSettingsFile::checkForUpdatesKey, true));

    // ...and the other process's write keeps the host's.
    ASSERT_TRUE (writeFromAnotherProcess ("updates.Rk4z.dismissed", "1.4.1"));
    EXPECT_EQ (home.readStored (SharedSettingsFile::showTooltipsKey), juce::String ("0"));
    EXPECT_EQ (home.readStored ("updates.Rk4z.dismissed"), juce::String ("1.4.1"));
}
