/*
 * Asks a web service in the background whether a newer version of a product exists, and keeps the
 * answer between runs in a shared settings file. A check passes from maybeStartCheck, which
 * applies the opt-outs, the daily interval and the back-off, to a worker thread that fetches,
 * parses and stores the reply and then announces the change. infoLock guards the result and the
 * retry state; streamLock guards the replacement of the worker and the open stream, so that cancel
 * can reach both from another thread. The notice helpers at the end work from the stored result
 * and start no check.
 */
#include "UpdateChecker.h"

#include "SharedSettingsFile.h"
#include "SpinLock.h"

#include <chrono>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace korvath::updates
{
    namespace
    {
        constexpr juce::int64 minimumCheckIntervalMs = 24 * 60 * 60 * 1000;
        // Keeps the failure count from growing without end. backOffDelayMs stops doubling at 9, so
        // this cap does not shorten a delay.
        constexpr int maxFailures = 16;

        // Lowest priority the system allows for this thread: the idle class on Linux.
        void setCurrentThreadToLowestPriority()
        {
           #if JUCE_WINDOWS
            SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_LOWEST);
           #elif JUCE_LINUX || JUCE_BSD
            #ifdef SCHED_IDLE
             // SCHED_IDLE accepts no priority but 0, which the zeroed struct supplies. If the
             // class is refused, Linux falls through to the nice value below.
             sched_param param {};
             if (pthread_setschedparam (pthread_self(), SCHED_IDLE, &param) == 0)
                 return;
            #endif
            #if JUCE_LINUX
             // Linux keeps nice values per thread, so the thread id lowers this thread and leaves
             // the rest of the process alone; 19 is the weakest value.
             setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);
            #endif
           #endif
        }

        juce::String memberText (const juce::var& object, const char* name)
        {
            // A missing member, or a var that is no object, gives an empty string, so callers test
            // for emptiness rather than presence.
            return object.getProperty (name, {}).toString();
        }

        bool isAllDigits (const juce::String& s)
        {
            return s.isNotEmpty() && s.containsOnly ("0123456789");
        }

        int compareDigitStrings (juce::String a, juce::String b)
        {
            // Any length: strip leading zeros, then the longer number is the larger.
            a = a.trimCharactersAtStart ("0");
            b = b.trimCharactersAtStart ("0");

            // 10 beats 9 by its length, 2 against 1, and 007 equals 7. A run of zeros is stripped
            // to nothing, so 0 and 000 are equal too.
            if (a.length() != b.length())
                return a.length() < b.length() ? -1 : 1;

            return a.compare (b);
        }
    }

    //==============================================================================
    juce::String serviceBaseAddress()
    {
        // Trailing slashes go because the two helpers below append paths that begin with one. An
        // address that fails the test becomes empty, and an endpoint built on that has no scheme,
        // so maybeStartCheck refuses it.
        const auto address = juce::String (QUARL_UPDATE_BASE_URL).trim().trimCharactersAtEnd ("/");
        return isSafeWebAddress (address) ? address : juce::String();
    }

    juce::String updateEndpointFor (const juce::String& baseAddress)  { return baseAddress + "/api/updates"; }
    juce::String downloadsPageFor (const juce::String& baseAddress)   { return baseAddress + "/downloads"; }

    bool isSafeWebAddress (const juce::String& address)
    {
        int schemeLength = 0;

        if (address.startsWithIgnoreCase ("https://"))
            schemeLength = 8;
        else if (address.startsWithIgnoreCase ("http://"))
            schemeLength = 7;
        else
            return false;

        const auto rest = address.substring (schemeLength);
        // The host ends at the first slash, question mark or hash, so a scheme followed directly
        // by a path or a query has an empty host and is refused.
        const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                              .upToFirstOccurrenceOf ("?", false, false)
                              .upToFirstOccurrenceOf ("#", false, false);

        if (host.isEmpty())
            return false;

        static const juce::String allowedPunctuation ("-._~:/?#[]@!&()*+,;=%");

        for (auto c : address)
        {
            // The range test comes first because isLetterOrDigit also accepts letters beyond
            // ASCII. A single space, quote, backslash or control character refuses the whole
            // address.
            const bool ascii = c > 32 && c < 127;
            const bool allowed = ascii && (juce::CharacterFunctions::isLetterOrDigit (c) || allowedPunctuation.containsChar (c));

            if (! allowed)
                return false;
        }

        return true;
    }

    // Counts open brackets in one pass without parsing. With a limit of 2, three opening brackets
    // in a row return true at the third. Brackets inside strings do not count, which is why quotes
    // and escapes are followed.
    bool nestsDeeperThan (const juce::String& text, int limit)
    {
        int depth = 0;
        bool inString = false, escaped = false;

        for (auto c : text)
        {
            if (inString)
            {
                // An escape covers exactly one character: after a backslash the next one is
                // skipped, so an escaped quote does not end the string.
                if (escaped)          escaped = false;
                else if (c == '\\')  escaped = true;
                else if (c == '"')    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > limit)
                    return true;
            }
            else if (c == ']' || c == '}')
            {
                // Stray closing brackets stop at zero; a negative depth would let later nesting go
                // deeper than the limit unnoticed.
                depth = juce::jmax (0, depth - 1);
            }
        }

        return false;
    }

    // Reports failure through an empty latest, which runCheck treats as a failed check; product
    // and currentVersion are filled in either way.
    UpdateInfo parseUpdateResponse (const juce::String& body, const juce::String& product, const juce::String& currentVersion)
    {
        UpdateInfo result;
        result.product = product;
        result.currentVersion = currentVersion;

        // Comes before the parse, so deeply nested text is turned away by a loop instead of
        // reaching a parser that recurses into it.
        if (nestsDeeperThan (body, maxResponseNestingDepth))
            return result;

        const auto json = juce::JSON::parse (body);

        if (json.getDynamicObject() == nullptr)
            return result;

        // The first non-empty member wins, in the order latest, winVersion, version.
        auto latest = memberText (json, "latest");

        if (latest.isEmpty())
            latest = memberText (json, "winVersion");

        if (latest.isEmpty())
            latest = memberText (json, "version");

        result.latest = latest.trim();
        result.page = memberText (json, "page").trim();

        const auto download = json.getProperty ("download", {});

        if (download.getDynamicObject() != nullptr)
            result.download = memberText (download, "win").trim();

        return result;
    }

    // Returns -1, 0 or 1, comparing part by part. Missing parts count as 0, so 1.2 equals 1.2.0,
    // and 1.10 is above 1.9 because digits compare as numbers. If either part holds anything but
    // digits, the pair is compared as text.
    int compareVersions (const juce::String& a, const juce::String& b)
    {
        const auto partsA = juce::StringArray::fromTokens (a, ".", {});
        const auto partsB = juce::StringArray::fromTokens (b, ".", {});
        const int count = juce::jmax (partsA.size(), partsB.size());

        for (int i = 0; i < count; ++i)
        {
            const auto x = i < partsA.size() ? partsA[i] : juce::String ("0");
            const auto y = i < partsB.size() ? partsB[i] : juce::String ("0");
            const int order = (isAllDigits (x) && isAllDigits (y)) ? compareDigitStrings (x, y) : x.compare (y);

            if (order != 0)
                return order < 0 ? -1 : 1;
        }

        return 0;
    }

    bool isUpdateAvailable (const UpdateInfo& info)
    {
        return info.latest.isNotEmpty() && compareVersions (info.latest, info.currentVersion) > 0;
    }

    // The wait in milliseconds after a failure, given how many came before it: 0 gives 60,000, 3
    // gives 480,000, and 9 gives 30,720,000, cut to 21,600,000 (six hours).
    juce::int64 backOffDelayMs (int failuresBefore)
    {
        const int doublings = juce::jlimit (0, 9, failuresBefore);
        return juce::jmin ((juce::int64) 60000 << doublings, (juce::int64) 21600000);
    }

    // Ends at the size limit, at the end of the stream, on a read error or on a stop request, and
    // returns what has arrived without saying which it was. The size is tested before a read, so
    // the body can pass the limit by less than one chunk.
    juce::MemoryBlock readResponseBody (juce::InputStream& stream, const std::atomic<bool>& stopRequested)
    {
        juce::MemoryOutputStream body;
        char piece[responseReadChunkBytes];

        while (! stopRequested.load() && body.getDataSize() < maxResponseBodyBytes)
        {
            const int bytesRead = stream.read (piece, (int) sizeof (piece));

            if (bytesRead <= 0)
                break;

            body.write (piece, (size_t) bytesRead);
        }

        return body.getMemoryBlock();
    }

    //==============================================================================
    RequestWatchdog::RequestWatchdog (int timeoutMs, std::function<void()> cancelFunction)
    {
        thread = std::thread ([this, timeoutMs, cancel = std::move (cancelFunction)]
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
            std::unique_lock<std::mutex> lock (mutex);

            // The predicate covers a stop that came before the wait began as well as spurious
            // wake-ups. False means the deadline passed with done still unset.
            if (condition.wait_until (lock, deadline, [this] { return done; }))
                return;

            // The callback runs without the mutex, so stop can set done meanwhile instead of
            // blocking on the lock.
            lock.unlock();

            if (cancel)
                cancel();
        });
    }

    RequestWatchdog::~RequestWatchdog()
    {
        stop();
    }

    // Once this returns, the callback has either finished or will not run, because the thread is
    // joined. A second call does nothing more, which lets the destructor follow an explicit stop.
    // The callback itself must not call it, as the thread would be joining itself.
    void RequestWatchdog::stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        condition.notify_all();

        if (thread.joinable())
            thread.join();
    }

    //==============================================================================
    // Aborts a request that sends a body once the check is told to stop.
    class Checker::ExitListener : public juce::WebInputStream::Listener
    {
    public:
        explicit ExitListener (const std::atomic<bool>& stopFlag) : stopRequested (stopFlag) {}

        bool postDataSendProgress (juce::WebInputStream&, int, int) override
        {
            return ! stopRequested.load();
        }

    private:
        const std::atomic<bool>& stopRequested;
    };

    std::shared_ptr<Checker> Checker::getShared (const juce::String& productCode,
                                                 const juce::String& version,
                                                 const juce::String& endpointAddress)
    {
        static orvex::detail::WeakInstanceCache<Checker> cache;
        // The lookup is given no key, so the arguments matter only when the factory runs.
        return cache.getOrCreate ([&] { return std::make_shared<Checker> (productCode, version, endpointAddress, Options {}); });
    }

    Checker::Checker (const juce::String& productCode, const juce::String& version,
                      const juce::String& endpointAddress, Options checkerOptions)
        : product (productCode),
          currentVersion (version),
          endpoint (endpointAddress),
          settings (orvex::ui::detail::SharedSettingsFile::getInstance()),
          options (std::move (checkerOptions))
    {
        loadCachedInfo();
    }

    Checker::~Checker()
    {
        // Cancelling first keeps the join short. The join must not hold streamLock, which the
        // worker takes, and the resets follow it because the worker uses its stop flag and the
        // settings until it ends.
        cancel();

        if (worker != nullptr && worker->started)
            worker->thread.join();

        worker.reset();
        settings.reset();
    }

    juce::String Checker::settingsKey (const juce::String& name) const
    {
        // The product is part of the key, so products sharing the settings file keep separate
        // results and dismissals.
        return keyPrefix + product + "." + name;
    }

    void Checker::loadCachedInfo()
    {
        UpdateInfo cached;
        cached.product = product;
        cached.currentVersion = currentVersion;

        if (settings != nullptr)
        {
            cached.latest = settings->getText (settingsKey ("latest"));
            cached.page = settings->getText (settingsKey ("page"));
            cached.download = settings->getText (settingsKey ("download"));
            // Kept as text; a missing entry reads as 0, which maybeStartCheck takes as no check
            // made.
            cached.checkedAtMs = settings->getText (settingsKey ("checkedAt"), "0").getLargeIntValue();
        }

        const juce::ScopedLock lock (infoLock);
        info = cached;
    }

    juce::int64 Checker::steadyNowMs() const
    {
        if (options.steadyClockMs)
            return options.steadyClockMs();

        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Returns true when a thread was started. The tests run from cheap to costly, and a refusal by
    // one of them does not count as a failure.
    bool Checker::maybeStartCheck()
    {
        if (std::getenv ("KORVATH_NO_UPDATE_CHECK") != nullptr)
            return false;

        if (settings != nullptr && ! settings->getBool (orvex::ui::detail::SharedSettingsFile::checkForUpdatesKey, true))
            return false;

        if (running.load())
            return false;

        {
            const juce::ScopedLock lock (infoLock);

            if (product.isEmpty() || currentVersion.isEmpty() || ! isSafeWebAddress (endpoint))
                return false;

            // A check time more than a day ahead (a clock that was wrong, a corrupt value) counts
            // as no check made, or it would silence the checks until then.
            const auto now = juce::Time::currentTimeMillis();
            const bool plausible = info.checkedAtMs > 0 && info.checkedAtMs <= now + minimumCheckIntervalMs;

            // An answer 23 hours old still blocks a check. A time three hours ahead gives an age
            // of minus three hours, which also counts as recent.
            if (plausible && now - info.checkedAtMs < minimumCheckIntervalMs)
                return false;

            // Zero means no back-off is in force. This uses the steady clock, so changing the
            // system time neither shortens nor prolongs the wait.
            if (nextAttemptMs > 0 && steadyNowMs() < nextAttemptMs)
                return false;
        }

        // running is already false, so the old thread has at most its exit left and the join is
        // brief. Replacing a worker whose thread is still joinable would terminate the process.
        if (worker != nullptr && worker->started)
            worker->thread.join();

        try
        {
            auto fresh = std::make_unique<Worker>();
            auto* freshWorker = fresh.get();

            {
                const juce::ScopedLock lock (streamLock);
                worker = std::move (fresh);
            }

            // Set before the thread exists: a quick check could finish and clear it first, and
            // setting it afterwards would leave it true for good.
            running = true;
            freshWorker->thread = std::thread ([this] { threadBody(); });
            // Marks that there is a thread to join. If the thread constructor throws, this stays
            // unset and the failure is recorded with a back-off like any other.
            freshWorker->started = true;
            return true;
        }
        catch (...)
        {
            running = false;
            recordResult (false);
            return false;
        }
    }

    UpdateInfo Checker::getInfo() const
    {
        const juce::ScopedLock lock (infoLock);
        return info;
    }

    void Checker::cancel()
    {
        const juce::ScopedLock lock (streamLock);

        // A second call, such as the destructor's after the watchdog's, has nothing left to do.
        // The flag belongs to one worker, so a late cancel does not carry over to the next check.
        if (worker == nullptr || worker->stopRequested.load())
            return;

        if (activeStream != nullptr)
            activeStream->cancel();

        worker->stopRequested = true;
    }

    void Checker::threadBody()
    {
        setCurrentThreadToLowestPriority();
        bool success = false;

        try
        {
            success = runCheck();
        }
        catch (...)
        {
            // An exception leaving a thread's function would end the process, so it counts as a
            // failed check.
            success = false;
        }

        // The retry time is stored before running clears; otherwise another check could start in
        // between without seeing the back-off.
        recordResult (success);
        running = false;
    }

    bool Checker::runCheck()
    {
        const std::atomic<bool>* stopRequested = nullptr;

        {
            const juce::ScopedLock lock (streamLock);
            // The pointer stays valid for the whole check, since the worker is not replaced or
            // destroyed until this thread has been joined.
            stopRequested = &worker->stopRequested;
        }

        const auto query = juce::URL (endpoint).withParameter ("product", product)
                                               .withParameter ("platform", "win")
                                               .withParameter ("version", currentVersion);

        // False keeps the parameters in the address as a query instead of a request body.
        auto stream = std::make_unique<juce::WebInputStream> (query, false);
        stream->withExtraHeaders ("Accept: application/json\r\n")
               .withConnectionTimeout (options.connectionTimeoutMs)
               .withNumRedirectsToFollow (2);

        {
            const juce::ScopedLock lock (streamLock);
            // Published before connecting, so that cancel can interrupt a connection that hangs. A
            // cancel that came earlier has set the flag, which is read before connect.
            activeStream = stream.get();
        }

        juce::String body;
        bool accepted = false;

        {
            // Covers connecting and reading together, so a server that trickles bytes cannot hold
            // the thread past the limit. Its callback takes streamLock, so the watchdog must not
            // be stopped while that lock is held.
            RequestWatchdog watchdog (options.watchdogTimeoutMs, [this] { cancel(); });

            if (! stopRequested->load())
            {
                ExitListener listener (*stopRequested);

                if (stream->connect (&listener) && stream->getStatusCode() == 200)
                {
                    const auto bytes = readResponseBody (*stream, *stopRequested);
                    body = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
                    accepted = ! stopRequested->load() && body.isNotEmpty();
                }
            }

            watchdog.stop();
        }

        {
            const juce::ScopedLock lock (streamLock);
            // Cleared before the stream is destroyed, so cancel cannot reach a dangling pointer.
            activeStream = nullptr;
        }

        stream.reset();

        if (stopRequested->load() || ! accepted)
            return false;

        auto parsed = parseUpdateResponse (body, product, currentVersion);

        if (parsed.latest.isEmpty())
            return false;

        // Wall-clock time, because it is saved and compared in later runs, where steady clock
        // readings would have no common start.
        parsed.checkedAtMs = juce::Time::currentTimeMillis();

        {
            const juce::ScopedLock lock (infoLock);
            info = parsed;
        }

        if (settings != nullptr)
            settings->write ({ { settingsKey ("latest"), parsed.latest },
                               { settingsKey ("page"), parsed.page },
                               { settingsKey ("download"), parsed.download },
                               { settingsKey ("checkedAt"), juce::String (parsed.checkedAtMs) } });

        // Sent after the result is in place, so a listener calling getInfo sees the new version.
        sendChangeMessage();
        return true;
    }

    void Checker::recordResult (bool success)
    {
        const juce::ScopedLock lock (infoLock);

        if (success)
        {
            failures = 0;
            nextAttemptMs = 0;
            return;
        }

        // The delay uses the count before this failure, so the first one waits 60 seconds plus up
        // to 15 of jitter.
        const int failuresBefore = failures;
        failures = juce::jmin (failuresBefore + 1, maxFailures);

        const auto delay = backOffDelayMs (failuresBefore);
        juce::Random random;   // freshly seeded, so processes that failed together spread out
        // nextInt excludes its bound, so the added 1 makes a full quarter of the delay possible.
        // At the six-hour cap that is 5,400,000 ms, well within an int.
        const auto jitter = (juce::int64) random.nextInt ((int) (delay / 4) + 1);
        nextAttemptMs = steadyNowMs() + delay + jitter;
    }

    juce::String Checker::getDismissedVersion() const
    {
        return settings != nullptr ? settings->getText (settingsKey ("dismissed")) : juce::String();
    }

    void Checker::setDismissedVersion (const juce::String& version)
    {
        if (settings != nullptr)
            settings->write (settingsKey ("dismissed"), version);
    }

    //==============================================================================
    bool shouldShowUpdateNotice (const Checker& checker)
    {
        const auto info = checker.getInfo();
        // Dismissal holds for one exact version: after 1.5 is dismissed, the notice stays away
        // until latest becomes something else newer, such as 1.6.
        return isUpdateAvailable (info) && info.latest != checker.getDismissedVersion();
    }

    void DismissUpdateAction::operator() (Checker& checker) const
    {
        const auto latest = checker.getInfo().latest;

        // With no known version nothing is written, so an earlier dismissal stays as it was.
        if (latest.isNotEmpty())
            checker.setDismissedVersion (latest);
    }

    void OpenDownloadPageAction::operator() (const Checker& checker) const
    {
        // The page comes from the network or the settings file: only a plain web address is
        // handed to the system's opener, which goes through a shell on Linux.
        const auto page = checker.getInfo().page;
        const auto target = isSafeWebAddress (page) ? page : downloadsPage;

        // The fallback page is tested as well, and if neither address passes, nothing is opened.
        if (! isSafeWebAddress (target))
            return;

        // A launch function, when set, takes the place of the system's opener.
        if (launch)
            launch (target);
        else
            juce::Process::openDocument (target, {});
    }
}
