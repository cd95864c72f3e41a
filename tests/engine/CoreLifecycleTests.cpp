/*
 * Tests of the plugin processor's life outside the audio maths: bus declaration and layout
 * negotiation, the fixed answers given to a host, initial state, preparation, latency reporting
 * and one oversized block. Each test builds its own processor, changes it through host calls or
 * parameters, then reads its public members directly. Preparation comes first wherever latency or
 * buffer sizes matter, since latencies are zero before it. Latency reports arrive asynchronously,
 * so those tests have to run the message loop before they look at the result.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
    using Set = juce::AudioChannelSet;

    // Presents the processor to a simulated wrapper while it is constructed.
    struct ScopedWrapperType
    {
        // The initialiser list saves the old global before the body overwrites it, so scopes can
        // nest.
        explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
            : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
        {
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        }

        // Restoring in the destructor also covers a failed ASSERT, which returns from the test
        // early and would otherwise leave the faked type set for later tests.
        ~ScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }

        juce::AudioProcessor::WrapperType previous;
    };

    // The order of the lists is the bus order: the first input is the main bus, the second the
    // side-chain. A disabled set still occupies its position, so { stereo, off } has two input
    // buses while { stereo } has one.
    juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& s : inputs)  layout.inputBuses.add (s);
        for (const auto& s : outputs) layout.outputBuses.add (s);
        return layout;
    }

    // Counts the samples a full ramp takes. The jump to 0 ends any ramp in progress, so the move
    // to 1 starts with the full length; a smoother without a ramp length gives 0. The smoother is
    // left at its target, and the cap only stops a ramp that would never end.
    int rampLength (juce::SmoothedValue<float>& smoother)
    {
        smoother.setCurrentAndTargetValue (0.0f);
        smoother.setTargetValue (1.0f);
        int steps = 0;
        while (smoother.isSmoothing() && steps < 1000000)
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    }

    struct LatencyListener : juce::AudioProcessorListener
    {
        int latencyNotifications = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Hosts are also notified of program and parameter-info changes through this callback,
            // so only those flagged as latency are counted.
            if (details.latencyChanged)
                ++latencyNotifications;
        }
    };

    // Goes through the parameter rather than the processor's callback, so the listeners fire as
    // they would for host automation. The index has to be normalised first because hosts speak in
    // 0 to 1.
    void setQuality (PendraAudioProcessor& p, int index)
    {
        auto* quality = p.apvts.getParameter ("quality");
        quality->setValueNotifyingHost (quality->convertTo0to1 ((float) index));
    }
}

TEST (ProcessorBuses, DeclarationFollowsWrapperType)
{
    struct Case { juce::AudioProcessor::WrapperType type; int inputBuses; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, 2 },
        { juce::AudioProcessor::wrapperType_VST3, 2 },
        { juce::AudioProcessor::wrapperType_AAX, 1 },
    };

    for (const auto& c : cases)
    {
        // Must be declared before the processor: the wrapper type has to be in place when the
        // constructor declares its buses.
        ScopedWrapperType wrapper (c.type);
        PendraAudioProcessor p;
        SCOPED_TRACE ((int) c.type);

        // The counts are asserted, not just expected, because the lines below dereference buses by
        // index.
        ASSERT_EQ (p.getBusCount (true), c.inputBuses);
        ASSERT_EQ (p.getBusCount (false), 1);
        EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
        EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());

        if (c.inputBuses == 2)
        {
            EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
            EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::stereo());
            // The side-chain has a stereo default layout yet starts switched off, so a host has to
            // enable it explicitly.
            EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());
            EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
        }
    }
}

// The accepted rows share one rule: a mono or stereo main input with an identical output, plus an
// optional second input that is off, mono or stereo. Each rejected row breaks a part of it.
TEST (ProcessorBuses, LayoutAcceptance)
{
    PendraAudioProcessor p;
    const auto off = Set::disabled();

    struct Case { const char* name; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    const Case cases[] = {
        { "stereo, side-chain off",       makeLayout ({ Set::stereo(), off }, { Set::stereo() }), true },
        { "stereo, stereo side-chain",    makeLayout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        { "mono, stereo side-chain",      makeLayout ({ Set::mono(), Set::stereo() }, { Set::mono() }), true },
        { "mono, mono side-chain",        makeLayout ({ Set::mono(), Set::mono() }, { Set::mono() }), true },
        { "stereo, no side-chain bus",    makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono, no side-chain bus",      makeLayout ({ Set::mono() }, { Set::mono() }), true },
        { "mono in, stereo out",          makeLayout ({ Set::mono(), off }, { Set::stereo() }), false },
        { "stereo in, mono out",          makeLayout ({ Set::stereo(), off }, { Set::mono() }), false },
        { "5.1",                          makeLayout ({ Set::create5point1(), off }, { Set::create5point1() }), false },
        { "quad side-chain",              makeLayout ({ Set::stereo(), Set::quadraphonic() }, { Set::stereo() }), false },
        { "three inputs",                 makeLayout ({ Set::stereo(), Set::stereo(), Set::stereo() }, { Set::stereo() }), false },
        { "two outputs",                  makeLayout ({ Set::stereo(), off }, { Set::stereo(), Set::stereo() }), false },
        { "no input",                     makeLayout ({}, { Set::stereo() }), false },
        { "main input disabled",          makeLayout ({ off, off }, { off }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // A rejected layout leaves the processor as it was.
    EXPECT_FALSE (p.setBusesLayout (makeLayout ({ Set::mono(), off }, { Set::stereo() })));
    // Still the stereo default, although the refused layout asked for a mono input.
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_TRUE (p.setBusesLayout (makeLayout ({ Set::mono(), Set::stereo() }, { Set::mono() })));
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 1);
}

TEST (ProcessorLifecycle, FixedHostAnswers)
{
    PendraAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quarl EQ");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.05);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // An index beyond the single program gets the same name, and the two setters below have no
    // effect.
    EXPECT_EQ (p.getProgramName (7), "Default");
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Compares pointers: the host must toggle the very parameter held in the tree, not a twin.
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
}

TEST (ProcessorLifecycle, FreshProcessorState)
{
    PendraAudioProcessor p;
    EXPECT_TRUE (p.slotIsA);
    EXPECT_EQ (p.listenBand.load(), -1);
    EXPECT_FLOAT_EQ (p.outputPeakDb.load(), -100.0f);
    EXPECT_FLOAT_EQ (p.outputRmsDb.load(), -100.0f);
    EXPECT_EQ (p.qualityIndex.load(), 0);
    // Setting up the initial state must not leave a step that the user could undo.
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FALSE (p.undoManager.canRedo());

    EXPECT_EQ ((int) p.apvts.state.getProperty ("quarlVersion"), 3);
    const auto live = p.apvts.copyState();
    // isEquivalentTo compares contents, whereas == on a ValueTree asks whether both refer to the
    // same node. The slots must therefore pass the first and fail the second.
    EXPECT_TRUE (p.slotA.isEquivalentTo (live));
    EXPECT_TRUE (p.slotB.isEquivalentTo (live));
    EXPECT_EQ ((int) p.slotA.getProperty ("quarlVersion"), 3);

    // The snapshots are deep copies, not views of the live tree.
    p.apvts.state.setProperty ("probe", 1, nullptr);
    EXPECT_FALSE (p.slotA.hasProperty ("probe"));
    EXPECT_FALSE (p.slotA == p.slotB);
}

TEST (ProcessorLifecycle, PrepareSizesEverythingForTheLargestChunk)
{
    PendraAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 8);
    p.prepareToPlay (48000.0, 8);

    // An announced block of 8 is raised to 16, while the work buffers get a floor of 65536 samples
    // whatever the block size.
    EXPECT_EQ (p.maxBlockSize, 16);
    EXPECT_EQ (p.processChannels, 2);
    EXPECT_EQ ((int) p.workBufferA.size(), 65536);
    EXPECT_EQ ((int) p.workBufferB.size(), 65536);
    EXPECT_EQ (p.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.dryBuffer.getNumSamples(), 65536);
    EXPECT_EQ (p.sideChainScratch.getNumSamples(), 65536);
    // Sized for the larger of the two oversampling latencies plus one full chunk and 8 spare
    // samples, even though the current factor is 1, so a later quality change needs no longer
    // line.
    EXPECT_EQ (p.dryDelayLine.getNumSamples(),
               juce::jmax (p.latencyForFactor (2), p.latencyForFactor (4)) + 65536 + 8);
    EXPECT_EQ (p.currentFactor, 1);
    EXPECT_EQ (p.internalLatency, 0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_DOUBLE_EQ (p.engineSampleRate.load(), 48000.0);
    EXPECT_EQ (p.listenFilter.shape, -1);
    EXPECT_FLOAT_EQ (p.listenFilter.fade, 0.0f);

    // Ramps of 20 ms, 50 ms and 12 ms at 48 kHz.
    EXPECT_EQ (rampLength (p.outputGainSmoother), 960);
    // 48000 * 0.05 = 2400 steps, and 48000 * 0.012 = 576 below.
    EXPECT_EQ (rampLength (p.autoGainSmoother), 2400);
    EXPECT_EQ (rampLength (p.bypassMixSmoother), 576);

    // A large announced block grows the chunk.
    p.setRateAndBufferSizeDetails (44100.0, 100000);
    p.prepareToPlay (44100.0, 100000);
    EXPECT_EQ ((int) p.workBufferA.size(), 100000);
    EXPECT_DOUBLE_EQ (p.engineSampleRate.load(), 44100.0);
}

TEST (ProcessorLifecycle, MonoOutputPreparesOneMainChannel)
{
    PendraAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (makeLayout ({ Set::mono(), Set::disabled() }, { Set::mono() })));
    p.prepareToPlay (44100.0, 512);

    EXPECT_EQ (p.processChannels, 1);
    ASSERT_NE (p.mainOversampler2x, nullptr);
    ASSERT_NE (p.sideOversampler4x, nullptr);
    // The main oversamplers follow the mono output, but the side-chain pair keeps two channels
    // even with its bus disabled.
    EXPECT_EQ (p.mainOversampler2x->numChannels, 1u);
    EXPECT_EQ (p.mainOversampler4x->numChannels, 1u);
    EXPECT_EQ (p.sideOversampler2x->numChannels, 2u);
    EXPECT_EQ (p.sideOversampler4x->numChannels, 2u);
}

TEST (ProcessorLifecycle, QualityIndexIsTruncatedAndClamped)
{
    PendraAudioProcessor p;
    // Truncation comes with clamping to 0..2: 2.7 becomes 2, 0.99 becomes 0, 5.0 is held at 2 and
    // -1.0 at 0. The last row leaves the index at 0, which the check after the loop relies on.
    const std::pair<float, int> cases[] = { { 2.7f, 2 }, { -1.0f, 0 }, { 5.0f, 2 }, { 1.0f, 1 }, { 0.99f, 0 } };

    for (const auto& [raw, expected] : cases)
    {
        p.parameterChanged ("quality", raw);
        EXPECT_EQ (p.qualityIndex.load(), expected) << raw;
    }

    // Other parameters are ignored.
    p.parameterChanged ("output", 2.0f);
    // Had the ID been ignored, the value 2.0 would have moved the index to 2.
    EXPECT_EQ (p.qualityIndex.load(), 0);
}

TEST (ProcessorLifecycle, LatencyIsReportedAsynchronouslyAfterAQualityChange)
{
    PendraAudioProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    // Read after prepareToPlay, as both latencies are 0 until then.
    const int latency2x = p.latencyForFactor (2);
    const int latency4x = p.latencyForFactor (4);
    EXPECT_GT (latency2x, 0);
    EXPECT_GT (latency4x, latency2x);
    EXPECT_EQ (p.latencyForFactor (1), 0);

    setQuality (p, 2);
    EXPECT_EQ (p.qualityIndex.load(), 2);
    EXPECT_EQ (p.getLatencySamples(), 0);    // not before the message thread has run
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return p.getLatencySamples() == latency4x; }, 2000));

    setQuality (p, 1);
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return p.getLatencySamples() == latency2x; }, 2000));

    // Back to zero latency, and the host is told even when the value did not change.
    setQuality (p, 0);
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return p.getLatencySamples() == 0; }, 2000));
    // Clears the notifications from the earlier changes. JUCE's setLatencySamples stays silent
    // when the value is unchanged, so a count above 0 from here on means the processor notified
    // the host itself.
    listener.latencyNotifications = 0;
    p.triggerAsyncUpdate();
    EXPECT_TRUE (quarl::test::pumpUntil ([&] { return listener.latencyNotifications > 0; }, 2000));
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The listener is destroyed before the processor, being declared later, so it must be detached
    // first.
    p.removeListener (&listener);
}

TEST (ProcessorLifecycle, LatencyBeforePrepareIsZero)
{
    PendraAudioProcessor p;
    EXPECT_EQ (p.latencyForFactor (2), 0);
    EXPECT_EQ (p.latencyForFactor (4), 0);
    setQuality (p, 2);
    // Gives a pending asynchronous update the chance to run; without it the latency would be 0
    // merely because nothing had been reported yet.
    quarl::test::pumpMessages (50);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (ProcessorLifecycle, OversizedBlocksAfterAZeroBlockAnnouncementAllocateNothing)
{
    PendraAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 0);
    p.prepareToPlay (48000.0, 0);

    juce::AudioBuffer<float> buffer (2, 100000);
    juce::AudioBuffer<float> input (2, 100000);
    // The offset c shifts the second channel by one radian, so swapped channels would show up in
    // the comparison below.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.25f * (float) std::sin (0.01 * i + c));
    buffer.makeCopyOf (input);
    juce::MidiBuffer midi;

    long long allocations = 0;
    {
        // The scope encloses only processBlock, which keeps the test's own buffers out of the
        // count.
        quarl::test::ScopedAllocationCounter counter;
        p.processBlock (buffer, midi);
        allocations = counter.count();
    }
    QUARL_SKIP_UNLESS_HEAP_CALLS_COUNTED();
    EXPECT_EQ (allocations, 0);

    // The default layout is flat: once the output gain has ramped in from its initial 0
    // (20 ms), the audio comes back unchanged but for rounding.
    float worst = 0.0f;
    // Starts at sample 4800, or 100 ms, well past the 960-sample gain ramp.
    for (int c = 0; c < 2; ++c)
        for (int i = 4800; i < buffer.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (buffer.getSample (c, i) - input.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-4f);
}
