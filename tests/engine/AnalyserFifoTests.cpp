/*
 * Checks how AnalyserFifo queues two channels of samples: mono duplication, overflow, wrap-around
 * and pushes that carry nothing. A Chunk supplies samples that reveal their channel and position,
 * push queues them, and drain reads them back for comparison. The ring has 32768 slots but holds
 * at most 32767 samples, because a completely full ring could not be told from an empty one.
 */
#include <gtest/gtest.h>

#include "engine/AnalyserFifo.h"
#include "ProcessorTestRig.h"

#include <memory>
#include <vector>

namespace
{
    using Pending = quarl::test::DrainedQueue;

    // The default limit exceeds what the queue can hold, so it empties it; a limit of 0 removes
    // nothing.
    Pending drain (AnalyserFifo& queue, int maxSamples = AnalyserFifo::size)
    {
        Pending p;
        p.takeFrom (queue, maxSamples);
        return p;
    }

    // Two channels of recognisable samples: channel c, sample i holds c * 100000 + i + offset.
    struct Chunk
    {
        std::vector<float> left, right;
        const float* channels[2];

        Chunk (int n, int offset = 0)
        {
            for (int i = 0; i < n; ++i)
            {
                // Whole numbers of this size are exact in a float, so the tests can compare with
                // ==.
                left.push_back ((float) (i + offset));
                right.push_back ((float) (100000 + i + offset));
            }
            // Taken only after the loop, since push_back may move the vectors' storage.
            channels[0] = left.data();
            channels[1] = right.data();
        }
    };
}

TEST (AnalyserFifo, MonoChunkIsDuplicatedAndStereoKeepsItsChannels)
{
    for (int channels : { 1, 2 })
    {
        auto queue = std::make_unique<AnalyserFifo>();
        Chunk chunk (512);

        queue->push (512, channels, chunk.channels);
        const auto p = drain (*queue);

        ASSERT_EQ (p.left.size(), 512u);
        EXPECT_EQ (p.left, chunk.left);
        EXPECT_EQ (p.right, channels == 1 ? chunk.left : chunk.right);
    }
}

TEST (AnalyserFifo, OverflowKeepsOneSlotFreeAndDropsTheNewestSamples)
{
    auto queue = std::make_unique<AnalyserFifo>();
    Chunk big (40000);

    queue->push (40000, 2, big.channels);
    EXPECT_EQ (queue->fifo.getNumReady(), 32767);

    // A full queue takes nothing more and keeps what it holds.
    Chunk more (512, 50000);
    queue->push (512, 2, more.channels);
    EXPECT_EQ (queue->fifo.getNumReady(), 32767);

    const auto p = drain (*queue);
    ASSERT_EQ (p.left.size(), 32767u);
    EXPECT_EQ (p.left.front(), 0.0f);
    // Samples 0 to 32766 were kept and the last 7233 of the 40000 dropped.
    EXPECT_EQ (p.left.back(), 32766.0f);
    EXPECT_EQ (p.right.back(), 100000.0f + 32766.0f);
}

TEST (AnalyserFifo, WithHundredFreeSlotsAChunkQueuesItsFirstNinetyNine)
{
    auto queue = std::make_unique<AnalyserFifo>();
    Chunk fill (AnalyserFifo::size - 100);
    queue->push (AnalyserFifo::size - 100, 2, fill.channels);
    drain (*queue, 0);
    ASSERT_EQ (queue->fifo.getFreeSpace(), 99);   // one slot always stays free

    Chunk chunk (512, 70000);
    queue->push (512, 2, chunk.channels);
    // 32668 samples were queued, and 99 of the 512 still fit: 32767.
    EXPECT_EQ (queue->fifo.getNumReady(), AnalyserFifo::size - 1);

    const auto p = drain (*queue);
    EXPECT_EQ (p.left[(size_t) (AnalyserFifo::size - 100)], 70000.0f);
    EXPECT_EQ (p.left.back(), 70098.0f);
}

TEST (AnalyserFifo, WriteThatReachesTheEndContinuesAtTheStart)
{
    auto queue = std::make_unique<AnalyserFifo>();
    Chunk first (30000);
    queue->push (30000, 2, first.channels);
    EXPECT_EQ (drain (*queue).left.size(), 30000u);

    // 2768 slots remain before the end: the next push wraps inside one call.
    Chunk second (5000, 1000000);
    queue->push (5000, 2, second.channels);

    int start1, size1, start2, size2;
    // Only reports the two regions. Without a finishedRead the samples stay queued for the drain
    // below.
    queue->fifo.prepareToRead (5000, start1, size1, start2, size2);
    EXPECT_EQ (start1, 30000);
    EXPECT_EQ (size1, 2768);
    EXPECT_EQ (start2, 0);
    // 5000 samples less the 2768 before the end leave 2232 at the start.
    EXPECT_EQ (size2, 2232);

    const auto p = drain (*queue);
    EXPECT_EQ (p.left, second.left);
    EXPECT_EQ (p.right, second.right);
}

TEST (AnalyserFifo, EmptyOrChannellessPushesWriteNothing)
{
    auto queue = std::make_unique<AnalyserFifo>();
    Chunk chunk (64);

    queue->push (0, 2, chunk.channels);
    // Advancing the queue without a channel to copy from would present 64 unwritten slots as
    // samples.
    queue->push (64, 0, chunk.channels);
    EXPECT_EQ (queue->fifo.getNumReady(), 0);
}
