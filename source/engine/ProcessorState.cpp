#include "PluginProcessor.h"

#include "FactoryPresets.h"
#include "StateMigration.h"

#include <set>

void PendraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (stateIds::root);
    root.setProperty (stateIds::quarlVersion, savedStateVersion, nullptr);

    {
        const juce::ScopedLock sl (snapshotLock);

        root.setProperty (stateIds::slotIsA, slotIsA, nullptr);

        if (! legacyDynamicsTiming.load (std::memory_order_relaxed))
            root.setProperty (stateIds::dynTiming, 1, nullptr);

        root.appendChild (apvts.copyState(), nullptr);

        for (const auto& [slotId, slot] : { std::pair (stateIds::slotA, slotA), std::pair (stateIds::slotB, slotB) })
        {
            if (slot.isValid())
            {
                juce::ValueTree wrapper (slotId);
                wrapper.appendChild (slot.createCopy(), nullptr);
                root.appendChild (wrapper, nullptr);
            }
        }
    }

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void PendraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // One lock over the whole load, so that an A/B switch never sees it half done.
    const juce::ScopedLock sl (snapshotLock);

    if (xml->hasTagName (stateIds::parameters.toString()))
    {
        // An older state that holds only the parameters.
        if (! replaceParameterState (juce::ValueTree::fromXml (*xml)))
            return;

        slotA = apvts.copyState();
        slotB = slotA.createCopy();
        slotIsA = true;
        legacyDynamicsTiming.store (true, std::memory_order_relaxed);
        clearUndoHistoryOnMessageThread();
        return;
    }

    if (! xml->hasTagName (stateIds::root.toString()))
        return;

    const auto root = juce::ValueTree::fromXml (*xml);

    if (! root.isValid())
        return;

    legacyDynamicsTiming.store ((int) root.getProperty (stateIds::dynTiming, 0) < 1, std::memory_order_relaxed);

    replaceParameterState (root.getChildWithName (stateIds::parameters));

    const auto loadedA = readSlotParameters (root, stateIds::slotA);
    slotA = loadedA.isValid() ? loadedA : apvts.copyState();
    const auto loadedB = readSlotParameters (root, stateIds::slotB);
    slotB = loadedB.isValid() ? loadedB : apvts.copyState();

    if (root.hasProperty (stateIds::slotIsA))
        slotIsA = (bool) root.getProperty (stateIds::slotIsA);

    clearUndoHistoryOnMessageThread();
}

void PendraAudioProcessor::clearUndoHistoryOnMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        undoHistoryClearer.cancelPendingUpdate();
        undoManager.clearUndoHistory();
    }
    else
    {
        undoHistoryClearer.triggerAsyncUpdate();
    }
}

juce::ValueTree PendraAudioProcessor::readSlotParameters (const juce::ValueTree& loadedRoot, const juce::Identifier& slot)
{
    return migrateParameterState (loadedRoot.getChildWithName (slot).getChildWithName (stateIds::parameters));
}

bool PendraAudioProcessor::replaceParameterState (const juce::ValueTree& tree)
{
    auto migrated = migrateParameterState (tree);

    if (! migrated.isValid())
        return false;

    // The framework resets a parameter that the new tree lacks to its default;
    // carry the live value over instead, so a dropped value leaves it as it was.
    std::set<juce::String> present;
    for (const auto& child : migrated)
        present.insert (child.getProperty (stateIds::paramId).toString());

    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->paramID;

        if (present.count (id) == 0)
        {
            juce::ValueTree param (stateIds::param);
            param.setProperty (stateIds::paramId, id, nullptr);
            param.setProperty (stateIds::paramValue, apvts.getRawParameterValue (id)->load(), nullptr);
            migrated.appendChild (param, nullptr);
        }
    }

    apvts.replaceState (migrated);
    return true;
}

//==============================================================================
void PendraAudioProcessor::storeSnapshot (bool toSlotB)
{
    const juce::ScopedLock sl (snapshotLock);
    const auto copy = apvts.copyState();
    (toSlotB ? slotB : slotA) = copy.createCopy();
}

void PendraAudioProcessor::recallSnapshot (bool fromSlotB)
{
    const juce::ScopedLock sl (snapshotLock);

    if (replaceParameterState (fromSlotB ? slotB : slotA))
        slotIsA = ! fromSlotB;
}

bool PendraAudioProcessor::switchToSnapshot (bool slotB)
{
    const juce::ScopedLock sl (snapshotLock);

    if (slotIsA != slotB)
        return false;

    storeSnapshot (! slotIsA);
    recallSnapshot (slotB);
    return true;
}

bool PendraAudioProcessor::isSlotA() const
{
    const juce::ScopedLock sl (snapshotLock);
    return slotIsA;
}

juce::String PendraAudioProcessor::getPresetName() const
{
    return apvts.state.getProperty (stateIds::presetName).toString();
}

void PendraAudioProcessor::setPresetName (const juce::String& name)
{
    apvts.state.setProperty (stateIds::presetName, name, nullptr);
}

void PendraAudioProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    applyFactoryPreset (apvts, index);
    setPresetName (presets[(size_t) index].name);
}
