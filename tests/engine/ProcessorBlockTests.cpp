/*
 * Plays audio through the whole processor with ProcessorRig and compares what comes out with the
 * input, shifted by the latency the processor reports. A test sets parameters between calls of
 * process or run, and the change takes effect at the next chunk, so the order of these calls fixes
 * the sample where a fade or ramp begins. Paths without oversampling, and the bypassed path, are
 * compared bit for bit with countMismatches; oversampled ones get a residual limit in dB. Other
 * tests look inside the processor after a run: at its analyser queues, listen filter, engine
 * inputs, side-chain scratch and meters.
 */
#include <gtest/gtest.h>

#include "ProcessorTestRig.h"
#include "TestSupport.h"

#include <functional>
#include <limits>
#include <vector>

using quarl::test::ProcessorRig;
using quarl::test::DrainedQueue;
using quarl::test::multiSine;
using quarl::test::residualDb;
using quarl::test::rmsDb;
using quarl::test::sine;

namespace
{
    // Samples where output and the input delayed by `delay` differ at all.
    int countMismatches (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                         int delay, int start, int end)
    {
        // Before the delayed input begins, silence is expected: with a delay of 49, output sample
        // 48 must be 0 and sample 49 must equal input sample 0. The comparison is exact, so a NaN
        // in the output counts as a mismatch too.
        int mismatches = 0;
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = start; i < end; ++i)
                if (output.getSample (c, i) != (i - delay >= 0 ? input.getSample (c, i - delay) : 0.0f))
                    ++mismatches;
        return mismatches;
    }

    // Copies one channel. Pointers don't convert to float, so the braces select the vector's
    // iterator-range constructor and not a list of two elements.
    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
    }
}

//==============================================================================
TEST (ProcessorLatency, FlatSettingNullsAgainstInputDelayedByTheReportedLatency)
{
    struct Case { int quality; int channels; double rate; };
    const Case cases[] = {
        { 0, 2, 48000.0 }, { 1, 2, 48000.0 }, { 2, 2, 48000.0 },
        { 1, 1, 48000.0 }, { 2, 1, 48000.0 }, { 2, 2, 44100.0 }, { 2, 2, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << ", " << c.channels << " ch, " << c.rate << " Hz");

        ProcessorRig rig (c.rate, 512, c.quality, c.channels);
        const int latency = rig.processor->getLatencySamples();
        // The reported latency must come from the same function that the quality-switch test uses
        // for its expected values.
        EXPECT_EQ (latency, rig.processor->latencyForFactor (PendraAudioProcessor::factorForQuality (c.quality)));

        const auto input = multiSine (c.rate, (int) (c.rate * 0.4), c.channels);
        const auto output = rig.run (input);
        // The first 0.1 s is left out so that the filters' start-up does not count: at 48 kHz the
        // comparison covers samples 4800 to 19199.
        const int start = (int) (c.rate * 0.1), end = input.getNumSamples();

        if (c.quality == 0)
        {
            // Quality 0 has no oversampling filter in the path, so a flat setting has to return
            // the very same floats, with no delay.
            EXPECT_EQ (latency, 0);
            EXPECT_EQ (countMismatches (output, input, 0, start, end), 0);
            continue;
        }

        EXPECT_GT (latency, 0);
        EXPECT_LE (residualDb (output, input, latency, start, end), -60.0);

        // The null is sharp: one sample either way is far off.
        EXPECT_GT (residualDb (output, input, latency - 1, start, end), -20.0);
        EXPECT_GT (residualDb (output, input, latency + 1, start, end), -20.0);
    }
}

TEST (ProcessorLatency, QualitySwitchMovesTheAudioAndTheHostReportTogether)
{
    ProcessorRig rig (48000.0, 480, 0);
    // 30 blocks of 480 samples, so each quality change falls on a block boundary.
    const int segment = 14400;   // 300 ms per quality
    const auto input = multiSine (48000.0, segment * 5);
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    int position = 0;
    for (int quality : { 0, 2, 1, 2, 0 })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        rig.setParameter ("quality", (float) quality);

        // The host learns the latency from the message thread...
        const int expected = rig.processor->latencyForFactor (PendraAudioProcessor::factorForQuality (quality));
        // The report must arrive while no audio is being processed: the message loop is pumped
        // before the next process call, so the audio path has not seen the new quality yet.
        EXPECT_TRUE (quarl::test::pumpUntil ([&] { return rig.processor->getLatencySamples() == expected; }, 2000));
        const int reported = rig.processor->getLatencySamples();

        // ...and the audio follows at its next chunk with exactly that delay.
        rig.process (input, output, position, segment);
        // internalLatency is the delay the audio path itself works with. It is read after process,
        // because the path takes over the new quality at a chunk and not when the parameter is
        // set.
        EXPECT_EQ (rig.processor->internalLatency, reported);

        // The first half of a segment, 7200 samples, is left for the switch to settle. For the
        // second segment the comparison runs from 21600 to 28800, and the delayed input it reads
        // lies within the same segment.
        const int from = position + segment / 2, to = position + segment;
        if (reported == 0)
            EXPECT_EQ (countMismatches (output, input, 0, from, to), 0);
        else
            EXPECT_LE (residualDb (output, input, reported, from, to), -60.0);

        position += segment;
    }
}

//==============================================================================
TEST (ProcessorBypass, FullBypassReturnsTheInputDelayedByExactlyTheLatency)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);

        ProcessorRig rig (48000.0, 512, quality);
        rig.setParameter ("output", -12.0f);   // the bypassed path must not apply it
        rig.setParameter ("bypass", 1.0f);

        const auto input = multiSine (48000.0, 9600);
        const auto output = rig.run (input);

        // The 12 ms (576 samples) crossfade ends inside the second block.
        const int latency = rig.processor->getLatencySamples();
        // Exact equality is demanded for the oversampled qualities as well, so once the fade is
        // over neither the filters nor the -12 dB trim may touch the bypassed signal.
        EXPECT_EQ (countMismatches (output, input, latency, 576, input.getNumSamples()), 0);
    }
}

TEST (ProcessorBypass, CrossfadeAgainstTheAlignedDryPathHasNoStep)
{
    // A 10 kHz sine is where a dry path half a sample off the processed one cancels most.
    for (int quality : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);

        ProcessorRig rig (48000.0, 512, quality);
        rig.setParameter ("output", -6.02f);   // processed = half the dry level, so the fade shows

        const auto input = sine (48000.0, 48000 / 2, 10000.0, 0.5f);
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        // Whole numbers of blocks: bypass goes on at sample 9728 and off at 13824. The 4096
        // samples between them outlast the 576-sample fade, so the second fade starts from a fully
        // dry output.
        const int on = 19 * 512, off = on + 8 * 512;
        rig.process (input, output, 0, on);
        rig.setParameter ("bypass", 1.0f);
        rig.process (input, output, on, off - on);
        rig.setParameter ("bypass", 0.0f);
        rig.process (input, output, off, input.getNumSamples() - off);

        const int latency = rig.processor->getLatencySamples();
        const float half = std::pow (10.0f, -6.02f / 20.0f);
        // Valid for i >= latency, which holds because the earliest sample looked at is on - 256 =
        // 9472.
        const auto dry = [&] (int i) { return input.getSample (0, i - latency); };

        // Bypass on: out = dry x (1 - (1 - half) x mix), mix falling linearly over 576 samples.
        float worst = 0.0f;
        for (int i = on - 256; i < off; ++i)
        {
            // The first sample after the switch has already moved one step: mix is 575/576 at i =
            // on and reaches 0 at on + 575. A mix of 1 makes the expected value half x dry, a mix
            // of 0 makes it dry. Starting 256 samples before the switch lets a step at the switch
            // itself show up.
            const float mix = i < on ? 1.0f : juce::jmax (0.0f, 1.0f - (float) (i - on + 1) / 576.0f);
            const float expected = dry (i) * (1.0f - (1.0f - half) * mix);
            worst = juce::jmax (worst, std::abs (output.getSample (0, i) - expected));
        }
        EXPECT_LT (worst, 1.0e-3f);

        // Bypass off: the processed path restarts from clean state while the mix rises from 0,
        // so the output leaves the dry signal no faster than the mix.
        for (int i = off; i < off + 576; ++i)
        {
            const float mix = (float) (i - off + 1) / 576.0f;
            // The output differs from dry by mix x (processed - dry), and with a 0.5 sine that
            // difference stays around 1 at most, hence the factor 1.2. At i = off the limit is 1.2
            // / 576 + 0.001, about 0.003, so a jump to the processed signal would fail here.
            EXPECT_LE (std::abs (output.getSample (0, i) - dry (i)), 1.2f * mix + 1.0e-3f) << i;
        }

        worst = 0.0f;
        // The exact fade formula is applied from 256 samples after the switch, when mix is
        // 257/576, about 0.45. Before that the restarted path is still filling up and only the
        // looser limit above holds.
        for (int i = off + 256; i < input.getNumSamples(); ++i)
        {
            const float mix = juce::jmin (1.0f, (float) (i - off + 1) / 576.0f);
            const float expected = dry (i) * (1.0f - (1.0f - half) * mix);
            worst = juce::jmax (worst, std::abs (output.getSample (0, i) - expected));
        }
        EXPECT_LT (worst, 1.0e-3f);
    }
}

//==============================================================================
TEST (ProcessorChunking, OneOversizedBlockEqualsTheSameAudioInSmallBlocks)
{
    const auto input = multiSine (48000.0, 100000);

    // Both rigs are prepared for 512-sample blocks, so the 100000-sample call is far larger than
    // the announced size.
    ProcessorRig big (48000.0, 512, 2), small (48000.0, 512, 2);
    for (auto* rig : { &big, &small })
        rig->setParameter ("output", -6.0f);

    const auto whole = big.run (input, 100000);   // cut into chunks of 65536 and 34464
    const auto pieces = small.run (input, 512);

    // Gain ramp, filters and delays have to carry their state across chunk borders; a restart at
    // sample 65536 would show as a difference. The tolerance leaves room for rounding.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (whole.getSample (c, i) - pieces.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-6f);

    // Both queues saw the whole block, chunk after chunk.
    DrainedQueue pre;
    pre.takeFrom (big.processor->preEqFifo);
    // 100000 samples were offered and the queue holds size - 1 of them. Front and back below are
    // input samples 0 and size - 2, so a full queue refuses new samples and keeps the oldest ones.
    ASSERT_EQ (pre.left.size(), (size_t) AnalyserFifo::size - 1);
    EXPECT_EQ (pre.left.front(), input.getSample (0, 0));
    EXPECT_EQ (pre.left.back(), input.getSample (0, AnalyserFifo::size - 2));
}

TEST (ProcessorChunking, BlockBeforePrepareIsLeftUnchanged)
{
    // Created directly and not through the rig, so it has never been prepared when processBlock is
    // called.
    PendraAudioProcessor processor;
    auto input = sine (48000.0, 512, 1000.0);
    auto buffer = input;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (countMismatches (buffer, input, 0, 0, 512), 0);
}

//==============================================================================
TEST (ProcessorOutput, OutputTrimScalesByItsDecibels)
{
    for (float db : { -24.0f, -6.0f, 0.0f, 6.0f, 24.0f })
    {
        ProcessorRig rig (48000.0, 480, 0);
        rig.setParameter ("output", db);

        // The amplitude of 0.05 keeps the loudest case below full scale: +24 dB is a factor of
        // 15.85, which gives 0.79.
        const auto input = sine (48000.0, 9600, 1000.0, 0.05f);
        const auto output = rig.run (input);

        // Measured over samples 4800 to 9599: past the 960-sample gain ramp and exactly 100
        // periods of 1 kHz, so the RMS does not depend on phase.
        const double gainDb = rmsDb (output, 0, 4800, 9600) - rmsDb (input, 0, 4800, 9600);
        EXPECT_NEAR (gainDb, db, 1.0e-3) << db;
    }
}

TEST (ProcessorOutput, OutputGainChangesRampLinearlyOver20ms)
{
    ProcessorRig rig (48000.0, 480, 0);
    juce::AudioBuffer<float> input (2, 9600), output (2, 9600);
    // On a constant input the output is the gain curve itself, times 0.5.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (input.getWritePointer (c), 0.5f, 9600);

    rig.process (input, output, 0, 4800);
    rig.setParameter ("output", -6.02f);
    rig.process (input, output, 4800, 4800);

    const float target = std::pow (10.0f, -6.02f / 20.0f);
    // The ramp lasts 960 samples, two blocks. At j = 479, the end of the first block, half of it
    // is done, giving 0.5 x (1 - 0.25) = 0.375; from j = 959 the level stays at 0.25. Channel 1 is
    // read, so a ramp that ran on from one channel to the next would fail.
    for (int j : { 0, 239, 479, 959, 2000 })
    {
        const float progress = juce::jmin (1.0f, (float) (j + 1) / 960.0f);
        EXPECT_NEAR (output.getSample (1, 4800 + j), 0.5f * (1.0f + (target - 1.0f) * progress), 1.0e-5f) << j;
    }
}

TEST (ProcessorOutput, MetersReadPeakAndRmsOfTheLastChunk)
{
    // kind selects the signal: 0 silence, 1 square, 2 and 3 sines of amplitude 1 and 0.5. Half
    // amplitude is -6.0206 dB, and a sine's RMS lies 3.0103 dB below its peak. Silence reads as
    // the floor of -100 dB, not minus infinity.
    struct Case { const char* name; int kind; float peakDb, rmsDb; };
    const Case cases[] = {
        { "silence", 0, -100.0f, -100.0f },
        { "full-scale square", 1, 0.0f, 0.0f },
        { "unit sine", 2, 0.0f, -3.0103f },
        { "half-scale sine", 3, -6.0206f, -9.0309f },
    };

    for (int quality : { 0, 2 })
        for (bool bypassed : { false, true })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", quality " << quality << (bypassed ? ", bypassed" : ""));

                ProcessorRig rig (48000.0, 480, quality);
                rig.setParameter ("bypass", bypassed ? 1.0f : 0.0f);

                // 1 kHz: 48 samples per period, ten periods per 480-sample block.
                auto input = sine (48000.0, 14400, 1000.0, c.kind == 3 ? 0.5f : 1.0f);
                // Kinds 2 and 3 keep the sine. The square has the same 48-sample period, 24
                // samples up and 24 down, so peak and RMS are both exactly 1.
                for (int i = 0; i < input.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        if (c.kind == 0)
                            input.setSample (ch, i, 0.0f);
                        else if (c.kind == 1)
                            input.setSample (ch, i, (i / 24) % 2 == 0 ? 1.0f : -1.0f);

                // 30 blocks, so any latency and the bypass fade lie far behind the last block, the
                // one the meters show. It holds whole periods, so a delay does not change its RMS.
                rig.run (input);

                // Oversampling filters ring on a square's edges; a flat EQ at 1x passes it exactly.
                const float tolerance = (quality == 0 || bypassed || c.kind != 1) ? 0.01f : 1.5f;
                EXPECT_NEAR (rig.processor->outputPeakDb.load(), c.peakDb, tolerance);
                EXPECT_NEAR (rig.processor->outputRmsDb.load(), c.rmsDb, c.kind == 1 && quality != 0 && ! bypassed ? 0.1f : 0.01f);
            }
}

//==============================================================================
TEST (ProcessorAnalyser, QueuesCarryTheChunkAsItArrivesAndAsItLeaves)
{
    ProcessorRig rig (48000.0, 512, 2);
    rig.setParameter ("output", -6.0f);

    auto input = multiSine (48000.0, 24 * 512);
    input.applyGain (1, 0, input.getNumSamples(), -0.5f);   // tell the channels apart
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    DrainedQueue pre, post;
    // The queues are drained after each block. A full queue refuses samples, so waiting until the
    // end would make the result depend on its capacity.
    for (int block = 0; block < 24; ++block)
    {
        if (block == 12)
            rig.setParameter ("bypass", 1.0f);   // the queues keep being fed while bypassed

        rig.process (input, output, block * 512, 512);
        pre.takeFrom (rig.processor->preEqFifo);
        post.takeFrom (rig.processor->postEqFifo);
    }

    // The first queue equals the undelayed input and the second the final output, with trim,
    // latency and bypass fade included. The two are therefore offset from each other by the
    // latency.
    EXPECT_EQ (pre.left, channelOf (input, 0));
    EXPECT_EQ (pre.right, channelOf (input, 1));
    EXPECT_EQ (post.left, channelOf (output, 0));
    EXPECT_EQ (post.right, channelOf (output, 1));
}

TEST (ProcessorAnalyser, MonoProcessorFeedsBothQueueChannels)
{
    ProcessorRig rig (48000.0, 512, 1, 1);
    const auto input = multiSine (48000.0, 2048, 1);
    const auto output = rig.run (input);

    DrainedQueue pre, post;
    pre.takeFrom (rig.processor->preEqFifo);
    post.takeFrom (rig.processor->postEqFifo);

    EXPECT_EQ (pre.left, channelOf (input, 0));
    // Both sides of a queue have to be filled even with one channel: the right side repeats the
    // left, so a reader can treat mono like stereo.
    EXPECT_EQ (pre.right, pre.left);
    EXPECT_EQ (post.left, channelOf (output, 0));
    EXPECT_EQ (post.right, post.left);
}

//==============================================================================
TEST (ProcessorListen, ListenedBandPlaysItsRegionAloneAndFadesOut)
{
    const double rate = 48000.0;
    const int band = 3;   // the default layout's Bell at 2500 Hz
    const float q = 2.0f;

    // 0.2 s windows hold whole periods of both tones.
    for (double hz : { 2500.0, 625.0 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");

        ProcessorRig rig (rate, 512, 2);
        rig.setBand (band, "q", q);
        rig.processor->listenBand = band;

        // 260 blocks in three parts: 100 with the band listened to, 60 after listening stops and
        // 100 with the band inactive.
        const int length = 512 * 260;
        const auto input = sine (rate, length, hz, 0.5f);
        juce::AudioBuffer<float> output (2, length);

        // 100 chunks: fully faded in, frequency and Q settled on the band.
        rig.process (input, output, 0, 512 * 100);
        const int latency = rig.processor->getLatencySamples();
        // Compares the last 9600 listened samples with the first 9600 of the input. Both windows
        // hold whole periods, 500 at 2500 Hz or 125 at 625 Hz, so the delay between them does not
        // affect the ratio.
        const double listened = rmsDb (output, 0, 512 * 100 - 9600, 512 * 100) - rmsDb (input, 0, 0, 9600);
        // At 2500 Hz the band-pass peaks at 0 dB; at 625 Hz with Q 2 it is about 17.7 dB down. The
        // response is computed at 48 kHz even though quality 2 runs the engine at four times that
        // rate.
        EXPECT_NEAR (listened, quarl::test::listenResponseDb (shapeBell, hz, 2500.0, q, rate), 0.05);

        // Listening stops: after 34 chunks the output is the input again.
        rig.processor->listenBand = -1;
        rig.process (input, output, 512 * 100, 512 * 60);
        // The window starts 41 blocks after listening stopped. With a fade step of 0.03 x 44100 /
        // 48000 = 0.02756 per block, going from 1 to 0 takes 37 blocks, so the fade is over by
        // then.
        const int from = 512 * 160 - 9600, to = 512 * 160;
        EXPECT_LE (residualDb (output, input, latency, from, to), -60.0);

        // A listened band that is not active does not play alone.
        rig.processor->listenBand = band;
        // The band is switched off before the next chunk, so listenBand names a band that the
        // processor has to ignore.
        rig.setBand (band, "active", 0.0f);
        rig.process (input, output, 512 * 160, 512 * 100);
        EXPECT_LE (residualDb (output, input, latency, length - 9600, length), -60.0);
    }
}

TEST (ProcessorListen, FullBypassDropsTheListenFade)
{
    ProcessorRig rig (48000.0, 512, 0);
    rig.processor->listenBand = 3;
    // 40 blocks are enough for a full fade-in: 37 steps of 0.02756 reach 1, where the fade is
    // limited.
    const auto input = sine (48000.0, 512 * 40, 625.0, 0.5f);
    rig.run (input);
    EXPECT_FLOAT_EQ (rig.processor->listenFilter.fade, 1.0f);

    rig.setParameter ("bypass", 1.0f);
    rig.run (input);
    EXPECT_EQ (rig.processor->listenFilter.fade, 0.0f);

    // Back from bypass the listen fades in again from the start: 0.03 per 512 samples of
    // 44.1 kHz, so 512 samples at 48 kHz are worth 0.03 x 44100 / 48000.
    rig.setParameter ("bypass", 0.0f);
    juce::AudioBuffer<float> output (2, 512);
    // Exactly one block, so the fade must equal one step. A value kept from before the bypass
    // would be larger.
    rig.process (input, output, 0, 512);
    EXPECT_FLOAT_EQ (rig.processor->listenFilter.fade, 0.03f * 44100.0f / 48000.0f);
}

//==============================================================================
TEST (ProcessorEngineInputs, EveryChunkCopiesTheParametersIntoTheEngine)
{
    ProcessorRig rig (48000.0, 512, 2);
    const int band = 7;
    // The values differ from the band's defaults, so a setting that is not copied shows up below.
    rig.setBand (band, "active", 1.0f);
    rig.setBand (band, "on", 0.0f);
    rig.setBand (band, "type", 3.0f);
    rig.setBand (band, "freq", 345.0f);
    rig.setBand (band, "gain", -7.5f);
    rig.setBand (band, "q", 3.25f);
    rig.setBand (band, "slope", 2.0f);
    rig.setBand (band, "channel", 4.0f);
    rig.setBand (band, "dyn", 1.0f);
    rig.setBand (band, "dynThresh", -33.0f);
    rig.setBand (band, "dynRange", 5.0f);
    rig.setBand (band, "dynAttack", 12.0f);
    rig.setBand (band, "dynRelease", 456.0f);
    rig.setBand (band, "dynSource", 1.0f);
    rig.setParameter ("propQ", 1.0f);
    rig.setParameter ("autoGain", 1.0f);
    rig.setParameter ("monoOn", 1.0f);
    rig.setParameter ("monoFreq", 222.0f);
    // A member of the processor and not a parameter, but it has to reach the engine in the same
    // per-chunk copy.
    rig.processor->legacyDynamicsTiming = true;

    rig.run (multiSine (48000.0, 512));

    const auto& p = rig.processor->engine.bands[(size_t) band];
    EXPECT_TRUE (p.active);
    EXPECT_FALSE (p.on);
    EXPECT_EQ (p.type, 3);
    EXPECT_NEAR (p.freq, 345.0f, 0.01f);
    EXPECT_NEAR (p.gain, -7.5f, 1.0e-4f);
    EXPECT_NEAR (p.q, 3.25f, 1.0e-4f);
    EXPECT_EQ (p.slope, 2);
    EXPECT_EQ (p.channel, 4);
    EXPECT_TRUE (p.dyn);
    EXPECT_NEAR (p.dynThresh, -33.0f, 1.0e-4f);
    EXPECT_NEAR (p.dynRange, 5.0f, 1.0e-4f);
    EXPECT_NEAR (p.dynAttack, 12.0f, 1.0e-3f);
    EXPECT_NEAR (p.dynRelease, 456.0f, 1.0e-2f);
    // The source is a choice parameter, Internal or External; index 1 arrives in the engine as
    // true.
    EXPECT_TRUE (p.dynSource);

    const auto& e = rig.processor->engine;
    EXPECT_TRUE (e.propQ);
    EXPECT_TRUE (e.autoGain);
    EXPECT_TRUE (e.monoOn);
    EXPECT_NEAR (e.monoFreq, 222.0f, 0.01f);
    EXPECT_TRUE (e.legacyDynamicsTiming);

    // The other bands keep their defaults: band 0 the low shelf, band 6 inactive.
    EXPECT_EQ (e.bands[0].type, (int) shapeLowShelf);
    EXPECT_TRUE (e.bands[0].active);
    EXPECT_FALSE (e.bands[6].active);
    EXPECT_FALSE (e.bands[6].dynSource);

    // A switched-off Notch with External detection needs no side-chain.
    EXPECT_FALSE (rig.processor->sideChainActive);
    // Quality 2 runs the engine four times oversampled, at 192 kHz here.
    EXPECT_DOUBLE_EQ (rig.processor->engineSampleRate.load(), 4 * 48000.0);
}

//==============================================================================
TEST (ProcessorSideChain, ScratchTakesTheSideChainWithNonFiniteSamplesZeroed)
{
    for (int sideChannels : { 0, 1, 2 })
        for (int quality : { 0, 2 })
        {
            SCOPED_TRACE (testing::Message() << sideChannels << " side-chain channels, quality " << quality);

            ProcessorRig rig (48000.0, 512, quality, 2, sideChannels);
            ASSERT_EQ (rig.processor->getTotalNumInputChannels(), 2 + sideChannels);
            rig.setBand (3, "dyn", 1.0f);
            rig.setBand (3, "dynSource", 1.0f);

            juce::AudioBuffer<float> side (2, 512);
            // The two channels get ramps of different sign and slope, so a swapped, shifted or
            // missing channel can be told from the right one.
            for (int i = 0; i < 512; ++i)
            {
                side.setSample (0, i, 0.001f * (float) (i + 1));
                side.setSample (1, i, -0.002f * (float) (i + 1));
            }
            // The bad samples sit at different places in each channel. With a mono side-chain both
            // scratch channels are 0 at 10 and 11, while sample 12 keeps the left value of 0.013;
            // with stereo only the right one is 0 at 12.
            side.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            side.setSample (0, 11, std::numeric_limits<float>::infinity());
            side.setSample (1, 12, -std::numeric_limits<float>::infinity());

            rig.run (multiSine (48000.0, 512), 512, &side);
            // True even without side-chain channels: the band asks for External detection, so it
            // gets silence instead of the main input.
            EXPECT_TRUE (rig.processor->sideChainActive);

            const auto& scratch = rig.processor->sideChainScratch;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    // A mono side-chain feeds both scratch channels, since jmin (1, 0) picks
                    // channel 0 for the right side.
                    const float raw = sideChannels == 0 ? 0.0f : side.getSample (juce::jmin (ch, sideChannels - 1), i);
                    ASSERT_EQ (scratch.getSample (ch, i), std::isfinite (raw) ? raw : 0.0f) << ch << " " << i;
                }

            // With no band listening to it, the side-chain is left alone.
            rig.setBand (3, "dynSource", 0.0f);
            rig.run (multiSine (48000.0, 512), 512, &side);
            EXPECT_FALSE (rig.processor->sideChainActive);
        }
}

//==============================================================================
// The counter sees every heap call, the C functions JUCE's buffers use included.
TEST (ProcessorRealtime, NothingAllocatesAcrossQualityBypassListenAndSideChainChanges)
{
    ProcessorRig rig (48000.0, 512, 0, 2, 2);
    rig.setBand (3, "dyn", 1.0f);
    rig.setBand (3, "dynRange", -6.0f);

    const auto main = multiSine (48000.0, 512 * 8);
    const auto side = sine (48000.0, 512 * 8, 2500.0, 0.5f);
    juce::AudioBuffer<float> output (2, main.getNumSamples());

    // Applies one change and then plays eight 512-sample blocks. These 4096 samples cover the
    // whole bypass crossfade (576) and gain ramp (960) that a change may start, so allocations
    // during a transition are caught as well as those at its start.
    const auto step = [&] (const std::function<void()>& change, bool withSide)
    {
        change();
        rig.process (main, output, 0, main.getNumSamples(), 512, withSide ? &side : nullptr);
    };

    // The second round repeats the changes on a processor that has already been through them, and
    // with legacyDynamicsTiming the other way round.
    for (int round = 0; round < 2; ++round)
    {
        step ([&] { rig.setParameter ("quality", 1.0f); }, false);
        step ([&] { rig.setBand (3, "dynSource", 1.0f); }, true);
        step ([&] { rig.setParameter ("quality", 2.0f); }, true);
        step ([&] { rig.processor->listenBand = 3; }, false);
        // Bypass goes on while band 3 is listened to with External detection, so the listen fade
        // is dropped and restarted within the sequence.
        step ([&] { rig.setParameter ("bypass", 1.0f); }, true);
        step ([&] { rig.setParameter ("bypass", 0.0f); }, false);
        step ([&] { rig.setBand (3, "dynSource", 0.0f); }, true);
        step ([&] { rig.processor->listenBand = -1; rig.setParameter ("quality", 0.0f); }, false);

        // Shape and slope changes cross-fade banks; the global stages switch in and out.
        step ([&] { rig.setBand (5, "active", 1.0f); rig.setBand (5, "type", (float) shapeLowPass); rig.setBand (5, "slope", 4.0f); }, false);
        step ([&] { rig.setBand (5, "type", (float) shapeHighShelf); rig.setBand (5, "gain", -9.0f); rig.setBand (5, "freq", 3000.0f); }, false);
        step ([&] { rig.setParameter ("autoGain", 1.0f); rig.setParameter ("propQ", 1.0f); rig.processor->listenBand = 5; }, true);
        step ([&] { rig.setParameter ("monoOn", 1.0f); rig.setParameter ("output", -12.0f); rig.setParameter ("quality", 2.0f); }, false);
        step ([&] { rig.processor->legacyDynamicsTiming = round == 0; rig.setBand (3, "dynSource", 1.0f); }, true);
        step ([&] { rig.setParameter ("autoGain", 0.0f); rig.setParameter ("monoOn", 0.0f); rig.setBand (5, "active", 0.0f);
                    rig.processor->listenBand = -1; rig.setParameter ("quality", 0.0f); rig.setBand (3, "dynSource", 0.0f); }, false);
    }

    // An oversized block is cut into chunks without allocating either.
    const auto long_ = multiSine (48000.0, 70000);
    juce::AudioBuffer<float> longOut (2, 70000);
    rig.setParameter ("quality", 2.0f);
    // One block of 70000 samples, which is split into chunks of 65536 and 4464.
    rig.process (long_, longOut, 0, 70000, 70000);

    // Stands after the whole sequence, so the audio runs in any case and only the count below
    // depends on it.
    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    // Test buffers such as longOut are allocated between the steps, so the expected 0 covers the
    // processing and not the test's own code.
    EXPECT_EQ (rig.allocations, 0);
}

//==============================================================================
TEST (ProcessorLatency, OversampledAlignmentDelaysByWholeSamplesAcrossAnyBlockSizes)
{
    for (int length : { 0, 1, 2, 3, WholeSampleDelay::maxLength })
    {
        WholeSampleDelay delay;
        delay.setLength (length);

        std::vector<float> left, right;
        int next = 1;
        // Sizes below and above the short delays, so delayed samples have to survive several
        // calls: with length 3, the first input comes out in the third block.
        for (int blockSize : { 1, 2, 5, 64, 3, 1, 128, 7 })
        {
            std::vector<float> a ((size_t) blockSize), b ((size_t) blockSize);
            for (int i = 0; i < blockSize; ++i, ++next)
            {
                // Each sample is its own number, starting at 1, so 0 can come only from the empty
                // delay line. Whole numbers this small are exact in float, which allows ASSERT_EQ.
                a[(size_t) i] = (float) next;
                b[(size_t) i] = (float) -next;
            }

            float* channels[2] = { a.data(), b.data() };
            delay.process (channels, 2, blockSize);
            left.insert (left.end(), a.begin(), a.end());
            right.insert (right.end(), b.begin(), b.end());
        }

        for (int i = 0; i < (int) left.size(); ++i)
        {
            // With length 3, outputs 0 to 2 are 0 and output 3 is 1, the first input. For the
            // right channel -expected may be -0.0, which compares equal to 0.
            const float expected = i < length ? 0.0f : (float) (i - length + 1);
            ASSERT_EQ (left[(size_t) i], expected) << "length " << length << " at " << i;
            ASSERT_EQ (right[(size_t) i], -expected) << "length " << length << " at " << i;
        }
    }
}
