#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

// A sanitizer's runtime replaces the heap functions itself; the counting ones below would
// take them back from it, so such a build leaves them out and counts nothing.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUARL_COUNTS_HEAP_CALLS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define QUARL_COUNTS_HEAP_CALLS 0
 #endif
#endif

#ifndef QUARL_COUNTS_HEAP_CALLS
 #define QUARL_COUNTS_HEAP_CALLS 1
#endif

namespace
{
    // Plain words in the program's own thread storage: reading them never allocates.
    thread_local bool countingAllocations = false;
    thread_local long long heapCallCount = 0;
}

#if QUARL_COUNTS_HEAP_CALLS
// The C library's own allocator, which the functions below hand every call on to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
}

namespace
{
    inline void countHeapCall() noexcept
    {
        if (countingAllocations)
            ++heapCallCount;
    }

    void* allocOrThrow (std::size_t size)
    {
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
    {
        countHeapCall();

        const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (void* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

// Every heap call of the test programs goes through these, so a test can assert that a code
// path touches the heap not at all: the C++ operators, and the C functions that JUCE's
// buffers (HeapBlock, MemoryBlock, AudioBuffer) use directly.
extern "C"
{
    void* malloc (std::size_t size) noexcept                     { countHeapCall(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) noexcept  { countHeapCall(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size) noexcept           { countHeapCall(); return __libc_realloc (p, size); }
    void free (void* p) noexcept                                 { if (p != nullptr) countHeapCall(); __libc_free (p); }
}

void* operator new (std::size_t size)                                   { return allocOrThrow (size); }
void* operator new[] (std::size_t size)                                 { return allocOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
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
#endif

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
        : startCount (heapCallCount), wasCounting (countingAllocations)
    {
        countingAllocations = true;
    }

    ScopedAllocationCounter::~ScopedAllocationCounter()
    {
        countingAllocations = wasCounting;
    }

    long long ScopedAllocationCounter::count() const noexcept
    {
        return heapCallCount - startCount;
    }

    bool ScopedAllocationCounter::isAvailable() noexcept
    {
        return QUARL_COUNTS_HEAP_CALLS != 0;
    }

    bool hasDisplay()
    {
        return std::getenv ("DISPLAY") != nullptr;
    }
}
