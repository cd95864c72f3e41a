#include "PluginEditor.h"

// Lives with the editor so that the engine needs nothing of the screen.
juce::AudioProcessorEditor* PendraAudioProcessor::createEditor()
{
    return new PendraAudioProcessorEditor (*this);
}
