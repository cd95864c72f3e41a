#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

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

    private:
        long long startCount;
        bool wasCounting;
    };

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
}
