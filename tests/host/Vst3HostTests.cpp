// Loads the built VST3 bundle through JUCE's own VST3 hosting and checks what a host sees.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
    // Each parent step strips one level of the path, so the result is the bundle directory only
    // while the binary lies exactly three levels down. The path itself comes from the build as a
    // macro.
    juce::File bundlePath()
    {
        // <bundle>/Contents/x86_64-linux/<name>.so
        return juce::File (QUARL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    // Scans the bundle and creates its first plug-in on construction. A failure does not throw but
    // leaves instance null, so a test must assert on instance before it dereferences it.
    struct HostedPlugin
    {
        // Declared before instance and therefore destroyed after it, so the format outlives the
        // plug-in it created.
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        // Filled when creating the instance fails. It stays empty when the scan finds nothing,
        // because the constructor returns before the creation.
        juce::String error;

        HostedPlugin()
        {
            format.findAllTypesForFile (descriptions, bundlePath().getFullPathName());
            if (descriptions.isEmpty())
                return;

            // The rate and block size are only starting values; the tests that process audio
            // prepare the instance again with their own.
            instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
        }
    };

    // The VST3 wrapper hashes each parameter ID to a 31-bit number; the host sees that number.
    juce::String vst3ParamId (const juce::String& id)
    {
        // The cast comes before the mask, so a negative hash is handled as its bit pattern: -1
        // becomes 2147483647. The host reports the number as decimal text, hence the string.
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    // Takes the plug-in's own readable ID and compares hashes. Returns null when no parameter
    // matches; the plug-in keeps ownership of the result.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
    {
        for (auto* p : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == vst3ParamId (id))
                    return p;
        return nullptr;
    }

    // The plug-in's own state blob is the host state's "IComponent" chunk (base64), followed
    // by the wrapper's private data; the blob's header tells its length.
    std::unique_ptr<juce::XmlElement> processorStateOf (const juce::MemoryBlock& hostState)
    {
        // The state is wrapped twice: this outer layer is XML in JUCE's binary form, and the text
        // of its IComponent element decodes to a second blob of the same form.
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryBlock component;
        if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return {};

        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    // The host state with its component chunk replaced by a blob of the given processor state.
    juce::MemoryBlock withProcessorState (const juce::MemoryBlock& hostState, const juce::XmlElement& processorState)
    {
        // Expects a state that processorStateOf has already read successfully, since the outer XML
        // and its IComponent element are used here without a check.
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;
        // The new chunk holds only this blob; the private data that followed the old one is not
        // carried over.
        juce::AudioProcessor::copyXmlToBinary (processorState, component);

        auto* chunk = head->getChildByName ("IComponent");
        // Adding text appends a node, so the old base64 must go first or a reader would get both
        // texts joined.
        chunk->deleteAllTextElements();
        // This is JUCE's own base64 form with the size in front, which fromBase64Encoding expects;
        // standard base64 would not be read back.
        chunk->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    int countNonFinite (const juce::AudioBuffer<float>& buffer)
    {
        int bad = 0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    ++bad;
        return bad;
    }

    // Releases first because the callers prepare one instance repeatedly with different rates and
    // block sizes.
    void preparePlugin (juce::AudioPluginInstance& plugin, double rate, int blockSize)
    {
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails (rate, blockSize);
        plugin.prepareToPlay (rate, blockSize);
    }

    // Returns void because ASSERT_EQ needs it. A failed assertion leaves only this function, so
    // the caller's loops go on with the next combination.
    void runBlocks (juce::AudioPluginInstance& plugin, double rate, int blockSize, int numBlocks)
    {
        preparePlugin (plugin, rate, blockSize);

        // processBlock works in place, so one buffer must hold the larger of the input and output
        // channel counts, sidechain included.
        const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        // Kept across blocks so that the sine runs on without a jump, even with blocks of one
        // sample. At 48000 Hz each sample advances it by about 0.1305 radians.
        double phase = 0.0;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (float) (0.5 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / rate;
                // Overwrites every channel with fresh input, so the output of the previous block
                // is not processed again.
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, s);
            }

            plugin.processBlock (buffer, midi);
            ASSERT_EQ (countNonFinite (buffer), 0) << "rate " << rate << " block " << blockSize;
        }
    }
}

TEST (Vst3Host, BundleExists)
{
    EXPECT_TRUE (bundlePath().isDirectory()) << bundlePath().getFullPathName();
    EXPECT_TRUE (bundlePath().getFileName() == "Quarl EQ.vst3");
}

TEST (Vst3Host, IdentityParametersAndBuses)
{
    HostedPlugin hosted;
    // Must stop the test here, because the first description is dereferenced below.
    ASSERT_FALSE (hosted.descriptions.isEmpty());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;

    const auto& d = *hosted.descriptions[0];
    EXPECT_EQ (d.name, "Quarl EQ");
    EXPECT_EQ (d.manufacturerName, "Korvath Audio");
    EXPECT_EQ (d.version, "1.3.1");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx"));

    auto& plugin = *hosted.instance;
    EXPECT_EQ (plugin.getName(), "Quarl EQ");

    const auto& params = plugin.getParameters();
    // 24 bands of 13 parameters make 312, the 8 global ones 320, and the 24 dynSource ones 344.
    // The assertion also keeps the index into expectedIds within range.
    ASSERT_EQ (params.size(), 344);
    juce::StringArray expectedIds;
    const char* bandOrder[] = { "active", "on", "gain", "freq", "q", "type", "slope", "channel",
                                "dyn", "dynThresh", "dynRange", "dynAttack", "dynRelease" };
    // The list is compared by position, so the order counts as much as the IDs. Key k of band b
    // sits at 13 * b + k: band2_gain is at 28.
    for (int b = 0; b < 24; ++b)
        for (auto* key : bandOrder)
            expectedIds.add ("band" + juce::String (b) + "_" + key);
    for (auto* g : { "output", "bypass", "analyzerPrePost", "quality", "propQ", "autoGain", "monoOn", "monoFreq" })
        expectedIds.add (g);
    // These come after the global parameters, at 320 to 343, and not beside the other keys of
    // their band. Moving them into the loop above would shift the expected position of nearly
    // every parameter.
    for (int b = 0; b < 24; ++b)
        expectedIds.add ("band" + juce::String (b) + "_dynSource");

    for (int i = 0; i < params.size(); ++i)
    {
        auto* hostedParam = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hostedParam, nullptr);
        EXPECT_EQ (hostedParam->getParameterID(), vst3ParamId (expectedIds[i])) << expectedIds[i];
    }

    // IDs count bands from 0 while the displayed names count from 1.
    EXPECT_EQ (findParameter (plugin, "band0_freq")->getName (100), "Band 1 Freq");
    EXPECT_EQ (findParameter (plugin, "band23_dynSource")->getName (100), "Band 24 Dynamic Source");
    EXPECT_TRUE (findParameter (plugin, "bypass")->isAutomatable());
    EXPECT_NE (findParameter (plugin, "band0_active"), nullptr);
    EXPECT_NE (findParameter (plugin, "band23_dynSource"), nullptr);
    EXPECT_NE (findParameter (plugin, "monoFreq"), nullptr);
    EXPECT_NE (findParameter (plugin, "quality"), nullptr);

    EXPECT_EQ (plugin.getBusCount (true), 2);
    EXPECT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    // The main bus counts leave out the sidechain, which is a separate input bus.
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);
}

TEST (Vst3Host, LatencyFollowsQuality)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;

    plugin.prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin.getLatencySamples(), 0);

    auto* quality = findParameter (plugin, "quality");
    ASSERT_NE (quality, nullptr);

    int latency2x = -1, latency4x = -1;
    // Sets the quality, then runs the message loop for a full second and returns the last latency
    // seen. It does not stop at the first change, so an intermediate report is not taken for the
    // final one.
    const auto latencyAt = [&] (float normalised)
    {
        quality->setValueNotifyingHost (normalised);
        // The report arrives asynchronously on the message thread.
        const auto start = juce::Time::getMillisecondCounter();
        int last = plugin.getLatencySamples();
        while (juce::Time::getMillisecondCounter() - start < 1000)
        {
            // The test holds the message thread itself, so without this call the pending report
            // would not be delivered.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            last = plugin.getLatencySamples();
        }
        return last;
    };

    latency2x = latencyAt (0.5f);
    latency4x = latencyAt (1.0f);
    EXPECT_GT (latency2x, 0);
    EXPECT_GT (latency4x, latency2x);
    // Going back to the lowest setting shows that the latency is also reported when it falls, not
    // only when it grows.
    EXPECT_EQ (latencyAt (0.0f), 0);
}

TEST (Vst3Host, StateRoundTrip)
{
    // With two instances, the values found in the second can only have come through the state.
    HostedPlugin first, second;
    ASSERT_NE (first.instance, nullptr) << first.error;
    ASSERT_NE (second.instance, nullptr) << second.error;

    auto* gain = findParameter (*first.instance, "band2_gain");
    auto* freq = findParameter (*first.instance, "band7_freq");
    auto* active = findParameter (*first.instance, "band7_active");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.8f);
    freq->setValueNotifyingHost (0.25f);
    active->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto* id : { "band2_gain", "band7_freq", "band7_active" })
    {
        auto* a = findParameter (*first.instance, id);
        auto* b = findParameter (*second.instance, id);
        ASSERT_NE (b, nullptr);
        // Compares normalised values with a small tolerance, which leaves room for the conversion
        // to plain values and back.
        EXPECT_NEAR (a->getValue(), b->getValue(), 1e-5f) << id;
    }

    // The processor's own blob inside the host's state: both snapshots and the format markers.
    auto root = processorStateOf (state);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("QUARLEQ"));
    EXPECT_EQ (root->getIntAttribute ("quarlVersion"), 3);
    EXPECT_EQ (root->getStringAttribute ("slotIsA"), "1");
    EXPECT_EQ (root->getIntAttribute ("dynTiming"), 1);
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_TRUE (root->getChildElement (0)->hasTagName ("PARAMETERS"));
    EXPECT_TRUE (root->getChildElement (1)->hasTagName ("SLOT_A"));
    EXPECT_TRUE (root->getChildElement (2)->hasTagName ("SLOT_B"));

    // B current, a value only in snapshot B, legacy dynamics timing: all survive a trip
    // through the bundle into another instance and out again.
    root->setAttribute ("slotIsA", "0");
    // The absence of this attribute is itself the marker for legacy timing, so the reloaded state
    // must not have gained it.
    root->removeAttribute ("dynTiming");
    // The slot element wraps a state element of its own, so the parameters lie one level further
    // down than the slot.
    auto* slotBGain = root->getChildByName ("SLOT_B")->getChildElement (0)->getChildByAttribute ("id", "band4_gain");
    ASSERT_NE (slotBGain, nullptr);
    // The state stores plain values, not normalised ones, so 12.5 is outside the 0 to 1 range used
    // by getValue.
    slotBGain->setAttribute ("value", 12.5);

    const auto edited = withProcessorState (state, *root);
    second.instance->setStateInformation (edited.getData(), (int) edited.getSize());

    juce::MemoryBlock again;
    second.instance->getStateInformation (again);
    auto reloaded = processorStateOf (again);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_EQ (reloaded->getStringAttribute ("slotIsA"), "0");
    EXPECT_FALSE (reloaded->hasAttribute ("dynTiming"));
    EXPECT_DOUBLE_EQ (reloaded->getChildByName ("SLOT_B")->getChildElement (0)
                          ->getChildByAttribute ("id", "band4_gain")->getDoubleAttribute ("value"), 12.5);
    // Marking B as current must not replace the live parameters: band2_gain still has the 0.8 set
    // at the start.
    EXPECT_NEAR (findParameter (*second.instance, "band2_gain")->getValue(), 0.8f, 1e-5f);
}

TEST (Vst3Host, BlocksAtSeveralRatesStayFinite)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    auto* quality = findParameter (plugin, "quality");
    ASSERT_NE (quality, nullptr);

    // Makes 3 * 3 * 4 = 36 runs on one instance. runBlocks prepares it each time, so a block of
    // 4096 is announced before it is processed, although the instance was created for 512.
    for (float q : { 0.0f, 0.5f, 1.0f })
    {
        quality->setValueNotifyingHost (q);
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 1, 64, 512, 4096 })
                runBlocks (plugin, rate, block, 8);
    }
}

TEST (Vst3Host, FlatSettingNullsAgainstInputDelayedByReportedLatency)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    auto* quality = findParameter (plugin, "quality");
    ASSERT_NE (quality, nullptr);

    const double rate = 48000.0;
    // 480 samples are 10 ms at this rate, so the 100 blocks below make one second of audio.
    const int blockSize = 480;

    for (float q : { 0.0f, 0.5f, 1.0f })
    {
        quality->setValueNotifyingHost (q);
        preparePlugin (plugin, rate, blockSize);

        // Let the asynchronous latency report arrive.
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // Read only after the message loop has run; an old latency would misalign the comparison
        // below.
        const int latency = plugin.getLatencySamples();
        if (q > 0.0f)
            EXPECT_GT (latency, 0);

        const int total = blockSize * 100;
        std::vector<float> input ((size_t) total), output ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            double s = 0.0;
            // Five tones of 0.15 cannot exceed 0.75 in sum. Adding f to the angle gives each tone
            // its own starting phase.
            for (double f : { 50.0, 440.0, 2500.0, 7000.0, 12000.0 })
                s += 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate + f);
            input[(size_t) i] = (float) s;
        }

        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            // Removes the previous output and leaves the channels after the first two, which get
            // no input, silent.
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + start, blockSize);
            plugin.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize, output.begin() + start);
        }

        double errorEnergy = 0.0, signalEnergy = 0.0;
        // Only the second half is measured, which leaves the start-up out. It also keeps i -
        // latency from going negative for any latency up to 24000 samples.
        for (int i = total / 2; i < total; ++i)
        {
            const double expected = input[(size_t) (i - latency)];
            errorEnergy += (output[(size_t) i] - expected) * (output[(size_t) i] - expected);
            signalEnergy += expected * expected;
        }

        // The small term keeps the logarithm finite when the error is exactly zero, giving -300
        // dB. The limit of -60 dB allows an error energy of one millionth of the signal's.
        const double residualDb = 10.0 * std::log10 (errorEnergy / signalEnergy + 1e-30);
        EXPECT_LT (residualDb, -60.0) << "quality " << q << " latency " << latency;
    }
}
