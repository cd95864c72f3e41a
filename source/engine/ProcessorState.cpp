#include "PluginProcessor.h"

#include "FactoryPresets.h"
#include "StateMigration.h"
#include "framework/XmlText.h"

#include <set>

namespace
{
    // The framework's binary XML form: magic "VC2!", the text's length, the text. Read as the
    // framework reads it, but through the one checked road to the XML parser.
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        return orvex::detail::parseXmlText (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    }

    // The value a parameter settles on when set to v: writing it and reading it back move a
    // value on a skewed range by a few units in the last place, until it stops moving. A
    // settled value loads back as itself, so a saved state reloads to identical values.
    float settledValue (const juce::RangedAudioParameter& parameter, float v)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto next = parameter.convertFrom0to1 (parameter.convertTo0to1 (v));

            if (next == v)
                break;

            v = next;
        }

        return v;
    }
}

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
    const auto xml = readStateXml (data, sizeInBytes);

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
        return;
    }

    if (! xml->hasTagName (stateIds::root.toString()))
        return;

    const auto root = juce::ValueTree::fromXml (*xml);

    if (! root.isValid())
        return;

    legacyDynamicsTiming.store ((int) root.getProperty (stateIds::dynTiming, 0) < 1, std::memory_order_relaxed);

    const bool parametersReplaced = replaceParameterState (root.getChildWithName (stateIds::parameters));

    const auto loadedA = readSlotParameters (root, stateIds::slotA);
    slotA = loadedA.isValid() ? loadedA : apvts.copyState();
    const auto loadedB = readSlotParameters (root, stateIds::slotB);
    slotB = loadedB.isValid() ? loadedB : apvts.copyState();

    if (root.hasProperty (stateIds::slotIsA))
        slotIsA = (bool) root.getProperty (stateIds::slotIsA);

    // Replacing the parameters cleared the history; a state without them starts a fresh one too.
    if (! parametersReplaced)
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
    for (auto child : migrated)
    {
        const auto id = child.getProperty (stateIds::paramId).toString();
        present.insert (id);

        if (const auto* parameter = apvts.getParameter (id))
            child.setProperty (stateIds::paramValue, (double) settledValue (*parameter, (float) child.getProperty (stateIds::paramValue)), nullptr);
    }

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

    // A stored value the parameter cannot hold (out of range, between steps) would stay in
    // the tree and be saved as it was read. Put back what each parameter took, so a save
    // holds exactly the values in use; the second swap changes no parameter.
    bool anyDiffers = false;
    auto settled = migrated.createCopy();

    for (auto child : settled)
    {
        if (const auto* raw = apvts.getRawParameterValue (child.getProperty (stateIds::paramId).toString()))
        {
            const auto taken = (double) raw->load();

            if ((double) child.getProperty (stateIds::paramValue) != taken)
            {
                child.setProperty (stateIds::paramValue, taken, nullptr);
                anyDiffers = true;
            }
        }
    }

    if (anyDiffers)
        apvts.replaceState (settled);

    // A loaded state starts a fresh history: no step may write the old values back over it.
    clearUndoHistoryOnMessageThread();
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

bool PendraAudioProcessor::switchToSnapshot (bool toSlotB)
{
    const juce::ScopedLock sl (snapshotLock);

    if (slotIsA != toSlotB)
        return false;

    storeSnapshot (! slotIsA);
    recallSnapshot (toSlotB);
    return true;
}

bool PendraAudioProcessor::isSlotA() const
{
    const juce::ScopedLock sl (snapshotLock);
    return slotIsA;
}

// Under the state lock: a host may replace the whole tree from its own thread at any time.
juce::String PendraAudioProcessor::getPresetName() const
{
    const juce::ScopedLock sl (snapshotLock);
    return apvts.state.getProperty (stateIds::presetName).toString();
}

void PendraAudioProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (snapshotLock);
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
