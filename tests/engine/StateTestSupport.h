/*
 * Gives the state tests their tools: filling a processor with non-default values, reading those
 * back, converting state between blobs, XML and trees, and detecting whether a load changed
 * anything. `saveState` and `loadState` go through the processor's own state calls, while
 * `treeFromBlob` and `blobFromTree` let a test edit what lies between them. `rawValues` follows
 * the host's parameter order and `audioThreadValues` the pointer table's, so their results must
 * not be compared index by index. `ScopedTemporaryHome` changes the environment of the whole
 * process for as long as it lives.
 */
#pragma once

// Helpers shared by the saved-state, preset and fuzz tests.

#include "TestSupport.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <optional>
#include <vector>

namespace quarl::test
{
    // Moves every parameter away from its default, to values that depend on `seed` (0..1).
    inline void moveEveryParameter (PendraAudioProcessor& p, float seed)
    {
        int index = 0;

        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());

            // Tries values 0.137 apart, wrapped into 0..1, until one differs from the default. For
            // a 0/1 parameter that rounds, with default 1, index 0 and seed 0.4, the values 0.71,
            // 0.847 and 0.984 all give 1; the next, 1.121, wraps to 0.121 and gives 0.
            for (int k = 0; k < 20; ++k)
            {
                const auto normalised = std::fmod (0.31f + 0.137f * (float) (index + k) + seed, 1.0f);

                // Compared in real units, because in a stepped range many normalised values stand
                // for the same setting.
                if (ranged->convertFrom0to1 (normalised) != defaultValue)
                {
                    ranged->setValueNotifyingHost (normalised);
                    break;
                }
            }

            ++index;
        }
    }

    inline float rawValue (PendraAudioProcessor& p, const juce::String& id)
    {
        // The id must exist: an unknown one gives a null pointer, which is dereferenced here.
        return p.apvts.getRawParameterValue (id)->load();
    }

    // Every parameter's live value, in the host's parameter order.
    inline std::vector<float> rawValues (PendraAudioProcessor& p)
    {
        std::vector<float> values;

        for (auto* param : p.getParameters())
            values.push_back (rawValue (p, dynamic_cast<juce::RangedAudioParameter*> (param)->paramID));

        return values;
    }

    inline void setRaw (PendraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        // `value` is in the parameter's real units, such as 12 for a gain of 12, and is normalised
        // for the call.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    inline juce::MemoryBlock saveState (PendraAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline void loadState (PendraAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    inline juce::MemoryBlock blobFromTree (const juce::ValueTree& tree)
    {
        // The tree must be valid, since an invalid one has no XML to dereference.
        return blobFromXml (*tree.createXml());
    }

    inline juce::ValueTree treeFromBlob (const juce::MemoryBlock& block)
    {
        // Attributes come back from XML as text, so callers cast a property before comparing it
        // with a number. A blob that cannot be read gives an invalid tree.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    inline juce::ValueTree paramChild (const juce::ValueTree& parameters, const juce::String& id)
    {
        // Returns the first match whatever its node type, so with repeated ids it finds the
        // earlier entry. An unknown id gives an invalid tree.
        return parameters.getChildWithProperty ("id", id);
    }

    // Every live value as the audio thread reads it, in the order of the processor's pointer table.
    inline std::vector<float> audioThreadValues (const PendraAudioProcessor& p)
    {
        std::vector<float> values;
        for (int b = 0; b < numBands; ++b)
            for (int k = 0; k < numBandKeys; ++k)
                values.push_back (p.paramPointers.band (b, (BandKey) k));
        for (int g = 0; g < numGlobalKeys; ++g)
            values.push_back (p.paramPointers.global ((GlobalKey) g));
        return values;
    }

    // True when every parameter's live value is a finite number inside its range.
    inline bool allParametersFiniteAndInRange (PendraAudioProcessor& p)
    {
        // Built once, on the first call, from a separate processor. The order must stay that of
        // `audioThreadValues`, band by band and then the globals, because the two lists are
        // matched by index below.
        static const auto ranges = []
        {
            PendraAudioProcessor reference;
            std::vector<juce::NormalisableRange<float>> result;
            for (int b = 0; b < numBands; ++b)
                for (int k = 0; k < numBandKeys; ++k)
                    result.push_back (reference.apvts.getParameter (makeBandParamId (b, (BandKey) k))->getNormalisableRange());
            for (auto* id : globalParameterIds())
                result.push_back (reference.apvts.getParameter (id)->getNormalisableRange());
            return result;
        }();

        const auto values = audioThreadValues (p);

        // The finite check is needed as well as the bounds: NaN compares false with both ends and
        // would otherwise pass.
        for (size_t i = 0; i < values.size(); ++i)
            if (! std::isfinite (values[i]) || values[i] < ranges[i].start || values[i] > ranges[i].end)
                return false;

        // A list that was too short would get through the loop unnoticed, so the total is checked
        // too.
        return values.size() == 344;
    }

    // Everything a load may change, so a test can tell that nothing changed.
    struct StateFingerprint
    {
        juce::MemoryBlock blob;
        // The undo history is not part of the blob, so it has to be recorded separately.
        bool slotIsA, legacyTiming, canUndo;

        explicit StateFingerprint (PendraAudioProcessor& p)
            : blob (saveState (p)),
              slotIsA (p.isSlotA()),
              legacyTiming (p.legacyDynamicsTiming.load()),
              canUndo (p.undoManager.canUndo())
        {
        }

        bool operator== (const StateFingerprint& other) const
        {
            return blob == other.blob && slotIsA == other.slotIsA
                && legacyTiming == other.legacyTiming && canUndo == other.canUndo;
        }
    };

    // Gives the processor an undoable edit, so a test can tell whether a load cleared the history.
    inline void makeUndoableEdit (PendraAudioProcessor& p)
    {
        // A new transaction keeps this edit apart from earlier ones. The value is random because
        // setting a property to the value it already has records nothing to undo.
        p.undoManager.beginNewTransaction ("Move band");
        p.apvts.state.setProperty ("testEdit", juce::Random::getSystemRandom().nextInt(), &p.undoManager);
    }

    // A blob around any XML text, with the framework's header and trailing zero.
    inline juce::MemoryBlock blobFromText (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out;
        // Written lowest byte first, this gives the bytes 0x56, 0x43, 0x32, 0x21, which are the
        // characters "VC2!".
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The XML text of a blob, as raw bytes.
    inline juce::MemoryBlock textOfBlob (const juce::MemoryBlock& blob)
    {
        // Trusts the stored length, so the blob must hold a full header and that many bytes after
        // it.
        const auto textLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
        return { static_cast<const char*> (blob.getData()) + 8, (size_t) textLength };
    }

    // Points HOME (and so the user's application data folder) at a fresh temporary folder.
    class ScopedTemporaryHome
    {
    public:
        // The process id and a random number keep test programs running at the same time out of
        // each other's folders. The old HOME is copied before it is replaced, because the pointer
        // from `getenv` may not outlive the change.
        ScopedTemporaryHome()
            : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("quarl-home-" + juce::String ((int) ::getpid()) + "-"
                                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                                  {}, false))
        {
            home.createDirectory();
            if (const char* old = std::getenv ("HOME"))
                previous = old;
            setHome (home.getFullPathName());
        }

        // Removes HOME if there was none before, instead of leaving it empty. Write access is
        // restored through the whole folder first, since a read-only folder left by a test could
        // not be deleted.
        ~ScopedTemporaryHome()
        {
            if (previous.has_value())
                setHome (*previous);
            else
                ::unsetenv ("HOME");

            home.setReadOnly (false, true);
            home.deleteRecursively();
        }

        static void setHome (const juce::String& path)  { ::setenv ("HOME", path.toRawUTF8(), 1); }

        // Builds the path without creating the folder.
        juce::File presetsFolderUnderHome() const
        {
            return home.getChildFile (".config/Korvath/Quarl EQ/Presets");
        }

        const juce::File home;

    private:
        // Empty when HOME was not set, which differs from HOME being set to an empty text.
        std::optional<juce::String> previous;
    };
}
