#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingAllocations = false;
    thread_local long long allocationCount = 0;

    void* countedAlloc (std::size_t size)
    {
        if (countingAllocations)
            ++allocationCount;

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
    {
        if (countingAllocations)
            ++allocationCount;

        const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (void* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

// Every allocation of the test programs goes through these, so a test can
// assert that a code path allocates nothing.
void* operator new (std::size_t size)                                   { return countedAlloc (size); }
void* operator new[] (std::size_t size)                                 { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)               { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace quarl::test
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

        while (! predicate())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return predicate();

            pumpMessages (5);
        }

        return true;
    }

    ScopedAllocationCounter::ScopedAllocationCounter()
        : startCount (allocationCount), wasCounting (countingAllocations)
    {
        countingAllocations = true;
    }

    ScopedAllocationCounter::~ScopedAllocationCounter()
    {
        countingAllocations = wasCounting;
    }

    long long ScopedAllocationCounter::count() const noexcept
    {
        return allocationCount - startCount;
    }

    bool hasDisplay()
    {
        return std::getenv ("DISPLAY") != nullptr;
    }
}
