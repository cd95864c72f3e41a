/*
 * Reads and writes single display settings on the processor's parameter tree while holding its
 * snapshot lock. The typed readers go through readDisplayProperty and convert the returned copy
 * after the lock is released. Bad or absent values end in the caller's fallback.
 */
#include "DisplayProperties.h"

#include "engine/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace pendra::ui
{
    juce::var readDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                                   const juce::var& fallback)
    {
        const juce::ScopedLock sl (processor.snapshotLock);
        return processor.apvts.state.getProperty (key, fallback);
    }

    int readDisplayInt (PendraAudioProcessor& processor, const juce::Identifier& key, int fallback)
    {
        const auto value = readDisplayProperty (processor, key);

        if (value.isVoid())
            return fallback;

        const auto number = (double) value;

        if (! std::isfinite (number))
            return fallback;

        // The fraction is cut off, so 3.7 gives 3, while 1e12 gives 2147483647.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
    }

    bool readDisplayBool (PendraAudioProcessor& processor, const juce::Identifier& key, bool fallback)
    {
        const auto value = readDisplayProperty (processor, key);

        if (value.isVoid() || (value.isDouble() && ! std::isfinite ((double) value)))
            return fallback;

        return (bool) value;
    }

    bool writeDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                               const juce::var& value)
    {
        const juce::ScopedLock sl (processor.snapshotLock);
        auto& tree = processor.apvts.state;

        // Compared and written under one lock, so nothing can slip in between. hasProperty is
        // needed because an absent property reads as void and would equal a void value.
        if (tree.hasProperty (key) && tree.getProperty (key) == value)
            return false;

        tree.setProperty (key, value, nullptr);
        return true;
    }
}
