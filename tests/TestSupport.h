#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quarl::test
{
    // Runs the message loop of this (the message) thread for the given time.
    void pumpMessages (int milliseconds);

    // Runs the message loop until the predicate holds or the time-out passes; returns the predicate.
    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds);

    // Counts the heap allocations made on the current thread while it exists.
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
}
