#include "PluginProcessor.h"

// Minimal state handling until the full saved-state format exists.
void PendraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PendraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

void PendraAudioProcessor::storeSnapshot (bool toSlotB)
{
    (toSlotB ? slotB : slotA) = apvts.copyState();
}

juce::String PendraAudioProcessor::getPresetName() const
{
    return apvts.state.getProperty ("presetName").toString();
}

void PendraAudioProcessor::setPresetName (const juce::String& name)
{
    apvts.state.setProperty ("presetName", name, nullptr);
}
