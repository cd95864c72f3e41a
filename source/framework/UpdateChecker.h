#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvex::ui::detail
{
    class SharedSettingsFile;
}

namespace korvath::updates
{
    // The last known answer of the update service.
    struct UpdateInfo
    {
        juce::String product;
        juce::String currentVersion;
        juce::String latest;
        juce::String page;
        juce::String download;
        juce::int64 checkedAtMs = 0;   // wall clock of the last successful check; 0 = never
    };

    //==============================================================================
    // The maker's update service, fixed at build time (http or https only; empty otherwise).
    juce::String serviceBaseAddress();

    // The update query and the downloads page of a service base address.
    juce::String updateEndpointFor (const juce::String& baseAddress);
    juce::String downloadsPageFor (const juce::String& baseAddress);

    // True for an absolute http or https address with a host, made only of characters an
    // address may hold and none that a shell would read (no blanks, quotes, $, ` or \).
    bool isSafeWebAddress (const juce::String& address);

    // True when brackets and braces outside strings nest deeper than the limit. The framework's
    // JSON parser recurses once per level, so a deep reply would exhaust a small thread stack.
    bool nestsDeeperThan (const juce::String& text, int limit);

    constexpr int maxResponseNestingDepth = 64;

    // Reads "latest" (else "winVersion", else "version"), "page" and "download"."win".
    // A reply nested deeper than maxResponseNestingDepth is not parsed and gives no version.
    UpdateInfo parseUpdateResponse (const juce::String& body, const juce::String& product, const juce::String& currentVersion);

    // Negative, zero or positive as a is older than, the same as or newer than b
    // (dotted components; digit-only components compare as numbers of any length).
    int compareVersions (const juce::String& a, const juce::String& b);

    bool isUpdateAvailable (const UpdateInfo& info);

    // Wait after a failed check when n checks had failed before it: 1, 2, 4 ... minutes, at most 6 hours.
    juce::int64 backOffDelayMs (int failuresBefore);

    // Reads a response body in pieces until a read gives nothing, the stop flag is set or the
    // limit is reached; never spins on a stream that stalls or fails.
    juce::MemoryBlock readResponseBody (juce::InputStream& stream, const std::atomic<bool>& stopRequested);

    constexpr size_t maxResponseBodyBytes = 16384;
    constexpr int responseReadChunkBytes = 1024;

    //==============================================================================
    // Calls its cancel function once when it is not stopped within the time-out.
    class RequestWatchdog
    {
    public:
        RequestWatchdog (int timeoutMs, std::function<void()> cancelFunction);
        ~RequestWatchdog();

        void stop();

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (RequestWatchdog)
    };

    //==============================================================================
    // Asks the update service, in the background and at most once a day, for a newer release.
    // One per process (getShared); listeners hear a change message after each successful check.
    class Checker : public juce::ChangeBroadcaster
    {
    public:
        // Timings and clock; tests shorten them, the product keeps the defaults.
        struct Options
        {
            int watchdogTimeoutMs = 12000;
            int connectionTimeoutMs = 5000;
            std::function<juce::int64()> steadyClockMs;   // empty: the system's steady clock
        };

        static std::shared_ptr<Checker> getShared (const juce::String& product,
                                                   const juce::String& currentVersion,
                                                   const juce::String& endpoint);

        // Prefer getShared: a checker of one's own is for tests.
        Checker (const juce::String& product, const juce::String& currentVersion,
                 const juce::String& endpoint, Options options);
        ~Checker() override;

        // Starts one check on a worker thread when allowed; true when it started.
        bool maybeStartCheck();

        UpdateInfo getInfo() const;
        bool isRunning() const noexcept   { return running.load(); }

        // Stops the request in flight.
        void cancel();

        // The settings key of one of this product's update entries.
        juce::String settingsKey (const juce::String& name) const;

        juce::String getDismissedVersion() const;
        void setDismissedVersion (const juce::String& version);

    private:
        struct Worker
        {
            std::atomic<bool> stopRequested { false };
            bool started = false;
            std::thread thread;
        };

        class ExitListener;

        void loadCachedInfo();
        void threadBody();
        bool runCheck();
        void recordResult (bool success);
        juce::int64 steadyNowMs() const;

        juce::CriticalSection infoLock;
        juce::CriticalSection streamLock;
        juce::WebInputStream* activeStream = nullptr;
        const juce::String product, currentVersion, endpoint;
        const juce::String keyPrefix { "updates." };
        juce::int64 nextAttemptMs = 0;
        int failures = 0;
        UpdateInfo info;
        std::shared_ptr<orvex::ui::detail::SharedSettingsFile> settings;
        std::atomic<bool> running { false };
        std::unique_ptr<Worker> worker;
        const Options options;

        JUCE_DECLARE_NON_COPYABLE (Checker)
    };

    //==============================================================================
    // Whether the notice shows: an update is available that the user has not dismissed.
    bool shouldShowUpdateNotice (const Checker& checker);

    // "Later": remembers the offered version so the notice stays hidden until another is offered.
    struct DismissUpdateAction
    {
        void operator() (Checker& checker) const;
    };

    // "Download": opens the release page, or the maker's downloads page when the page is
    // missing or not a plain web address.
    struct OpenDownloadPageAction
    {
        juce::String downloadsPage = downloadsPageFor (serviceBaseAddress());
        std::function<bool (const juce::String&)> launch;   // empty: the default browser

        void operator() (const Checker& checker) const;
    };
}
