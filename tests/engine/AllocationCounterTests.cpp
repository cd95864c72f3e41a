#include <gtest/gtest.h>

#include "TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using quarl::test::ScopedAllocationCounter;

namespace
{
    // Keeps the compiler from pairing up and removing an allocation and its release.
    template <typename Pointer>
    Pointer escape (Pointer p)
    {
        asm volatile ("" : : "g" (p) : "memory");
        return p;
    }
}

// The "allocates nothing" tests are only as strong as the counter: it must see the C
// functions JUCE's buffers call as well as the C++ operators.
TEST (AllocationCounter, SeesEveryKindOfHeapCall)
{
    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    juce::AudioBuffer<float> grown (2, 16);

    struct Case
    {
        const char* what;
        std::function<void()> run;
        long long expected;
    };

    const Case cases[] = {
        { "malloc and free",   [] { std::free (escape (std::malloc (64))); }, 2 },
        { "calloc and free",   [] { std::free (escape (std::calloc (8, 8))); }, 2 },
        { "realloc of null",   [] { std::free (escape (std::realloc (nullptr, 64))); }, 2 },
        { "free of null",      [] { std::free (nullptr); }, 0 },
        { "new and delete",    [] { delete escape (new int (3)); }, 2 },
        { "new[] and delete[]", [] { delete[] escape (new double[9]); }, 2 },
        { "aligned new",       [] { struct alignas (64) Wide { float x[16]; }; delete escape (new Wide()); }, 2 },
        { "HeapBlock",         [] { juce::HeapBlock<float> block (128, true); escape (block.get()); }, 2 },
        { "MemoryBlock",       [] { juce::MemoryBlock block (300, true); escape (block.getData()); }, 2 },
        { "vector",            [] { std::vector<int> v (10); escape (v.data()); }, 2 },
        { "nothing",           [] { float local[64] {}; escape (local); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedAllocationCounter counter;
        c.run();
        EXPECT_EQ (counter.count(), c.expected);
    }

    // A buffer growing in place on the audio thread is exactly what the counter is for.
    {
        ScopedAllocationCounter counter;
        grown.setSize (2, 100000, true, false, false);
        EXPECT_GE (counter.count(), 1);
    }
}

TEST (AllocationCounter, CountsOnlyItsOwnThread)
{
    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    ScopedAllocationCounter counter;
    std::thread other ([] { std::free (escape (std::malloc (32))); });
    const auto afterStart = counter.count();
    other.join();
    const auto afterJoin = counter.count();

    // Starting and joining a thread may touch this thread's heap; the other thread's calls never count.
    std::thread quiet ([] { for (int i = 0; i < 1000; ++i) std::free (escape (std::malloc (32))); });
    const auto beforeBusy = counter.count();
    quiet.join();
    EXPECT_LT (counter.count() - beforeBusy, 100);
    EXPECT_GE (afterJoin, afterStart);

    // Nested counters each see their own span.
    ScopedAllocationCounter inner;
    std::free (escape (std::malloc (8)));
    EXPECT_EQ (inner.count(), 2);
}
