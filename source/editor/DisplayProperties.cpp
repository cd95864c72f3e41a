#include "DisplayProperties.h"

#include "engine/PluginProcessor.h"

namespace pendra::ui
{
    juce::var readDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                                   const juce::var& fallback)
    {
        const juce::ScopedLock sl (processor.snapshotLock);
        return processor.apvts.state.getProperty (key, fallback);
    }

    bool writeDisplayProperty (PendraAudioProcessor& processor, const juce::Identifier& key,
                               const juce::var& value)
    {
        const juce::ScopedLock sl (processor.snapshotLock);
        auto& tree = processor.apvts.state;

        if (tree.hasProperty (key) && tree.getProperty (key) == value)
            return false;

        tree.setProperty (key, value, nullptr);
        return true;
    }
}
