#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace quarl::test
{
    // Runs the message loop of this (the message) thread for the given time.
    void pumpMessages (int milliseconds);

    // Runs the message loop until the predicate holds or the time-out passes; returns the predicate.
    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds);

    // Counts the heap calls made on the current thread while it exists: every allocation,
    // reallocation and release, through the C++ operators or the C functions alike.
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter();
        ~ScopedAllocationCounter();

        long long count() const noexcept;

        // False under a sanitizer: its runtime owns malloc, so no heap call is counted.
        static bool isAvailable() noexcept;

    private:
        long long startCount;
        bool wasCounting;
    };

    // Reports the case as skipped where heap calls are not counted, so that an "allocates
    // nothing" check never passes for want of a counter. Put it after the code under test.
    #define QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED() \
        if (! quarl::test::ScopedAllocationCounter::isAvailable()) \
            GTEST_SKIP() << "heap calls are not counted under a sanitizer, whose runtime owns malloc"

    // True when a display is available for desktop windows.
    bool hasDisplay();

    // Sets or removes one environment variable and puts the old state back.
    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const char* variableName, const char* value) : name (variableName)
        {
            if (const char* old = std::getenv (name))
                previous = std::string (old);

            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        ~ScopedEnvironmentVariable()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    // Ends the test program with a message when one case runs longer than the limit: a parser
    // that loops forever then fails the run instead of stalling it. A hung thread cannot be
    // stopped, so leaving the process is the only way out.
    class CaseWatchdog
    {
    public:
        explicit CaseWatchdog (int limitMilliseconds = 20000) : limitMs (limitMilliseconds)
        {
            thread = std::thread ([this]
            {
                std::unique_lock<std::mutex> lock (mutex);

                while (! finished)
                {
                    condition.wait_for (lock, std::chrono::milliseconds (100));

                    if (caseRunning && std::chrono::steady_clock::now() - caseStart > std::chrono::milliseconds (limitMs))
                    {
                        std::fprintf (stderr, "Case hung for more than %d ms: %s\n", limitMs, caseName.c_str());
                        std::fflush (stderr);
                        std::_Exit (3);
                    }
                }
            });
        }

        ~CaseWatchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            condition.notify_all();
            thread.join();
        }

        // Runs one case under the watch.
        template <typename Function>
        void run (const juce::String& name, Function&& function)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                caseName = name.toStdString();
                caseStart = std::chrono::steady_clock::now();
                caseRunning = true;
            }

            function();

            const std::lock_guard<std::mutex> lock (mutex);
            caseRunning = false;
        }

    private:
        const int limitMs;
        std::mutex mutex;
        std::condition_variable condition;
        bool finished = false, caseRunning = false;
        std::string caseName;
        std::chrono::steady_clock::time_point caseStart;
        std::thread thread;
    };
}

namespace juce
{
    // Lets a failing expectation show a list of texts as texts, e.g. { "Move band", "Nudge band" },
    // instead of its object bytes. Found by argument lookup, so it lives in juce's namespace.
    inline void PrintTo (const StringArray& texts, std::ostream* out)
    {
        *out << "{ ";

        for (int i = 0; i < texts.size(); ++i)
            *out << (i > 0 ? ", \"" : "\"") << texts[i] << "\"";

        *out << (texts.isEmpty() ? "}" : " }");
    }
}
