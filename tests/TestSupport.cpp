#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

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
    // Plain words in the program's own thread storage: reading them never allocates.
    thread_local bool countingAllocations = false;
    thread_local long long heapCallCount = 0;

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

    bool hasDisplay()
    {
        return std::getenv ("DISPLAY") != nullptr;
    }
}
