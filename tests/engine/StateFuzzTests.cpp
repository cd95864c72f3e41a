#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "engine/UserPresets.h"

using namespace quarl::test;

namespace
{
    // Marks the undo history without touching the state, so a test can tell whether a load cleared it.
    struct MarkerAction : juce::UndoableAction
    {
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };

    void markUndoHistory (PendraAudioProcessor& p)
    {
        p.undoManager.beginNewTransaction ("Move band");
        p.undoManager.perform (new MarkerAction());
    }

    bool treeValuesFinite (const juce::ValueTree& parameters)
    {
        for (const auto& child : parameters)
            if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
                return false;
        return true;
    }

    const char* const nastyValues[] = { "nan", "inf", "-inf", "1e999", "-1e39", "", "abc", "0x1F", "3.5e", "-0", "99999", "1" };

    juce::String randomId (juce::Random& r)
    {
        switch (r.nextInt (4))
        {
            case 0:  return makeBandParamId (r.nextInt (26), bandKeyNames()[(size_t) r.nextInt (numBandKeys)]);
            case 1:  return globalParameterIds()[(size_t) r.nextInt (numGlobalKeys)];
            case 2:  return "band" + juce::String (r.nextInt (30) - 3) + "_gain";
            default: return juce::String::toHexString (r.nextInt());
        }
    }

    // A random tree made of the names a state may hold, with numbers good and bad.
    juce::XmlElement randomXml (juce::Random& r, int depth)
    {
        static const char* const tags[] = { "QUARLEQ", "PARAMETERS", "SLOT_A", "SLOT_B", "PARAM", "parameters", "quarleq", "Other" };
        juce::XmlElement element (tags[r.nextInt (depth == 0 ? 3 : 8)]);

        static const char* const attributes[] = { "slotIsA", "dynTiming", "quarlVersion", "presetName", "uiWidth", "id", "value" };
        for (int i = r.nextInt (4); --i >= 0;)
            element.setAttribute (attributes[r.nextInt (7)], nastyValues[r.nextInt (12)]);

        if (element.hasTagName ("PARAM") || r.nextInt (3) == 0)
        {
            element.setAttribute ("id", randomId (r));
            element.setAttribute ("value", r.nextBool() ? juce::String (r.nextDouble() * 200.0 - 100.0) : juce::String (nastyValues[r.nextInt (12)]));
        }

        static const int maxChildren[] = { 6, 40, 3, 0 };
        if (depth < 3)
            for (int i = r.nextInt (maxChildren[depth] + 1); --i >= 0;)
                element.addChildElement (new juce::XmlElement (randomXml (r, depth + 1)));

        return element;
    }

    // A valid document with some of its bytes changed, cut or repeated.
    juce::MemoryBlock mutate (const juce::MemoryBlock& source, juce::Random& r)
    {
        juce::MemoryBlock data (source);
        auto* bytes = static_cast<char*> (data.getData());

        switch (r.nextInt (5))
        {
            case 0:
                for (int i = 1 + r.nextInt (8); --i >= 0;)
                    bytes[r.nextInt ((int) data.getSize())] ^= (char) (1 << r.nextInt (8));
                break;
            case 1:
                data.setSize ((size_t) r.nextInt ((int) data.getSize()));
                break;
            case 2:
                bytes[r.nextInt ((int) data.getSize())] = (char) r.nextInt (256);
                break;
            case 3:
            {
                const auto start = r.nextInt ((int) data.getSize());
                data.removeSection ((size_t) start, (size_t) r.nextInt (juce::jmin (400, (int) data.getSize() - start) + 1));
                break;
            }
            default:
            {
                const auto start = r.nextInt ((int) data.getSize());
                const auto length = juce::jmin (200, (int) data.getSize() - start);
                const juce::MemoryBlock copy (bytes + start, (size_t) length);
                data.insert (copy.getData(), copy.getSize(), (size_t) r.nextInt ((int) data.getSize()));
                break;
            }
        }

        return data;
    }

    // The XML text of a state with one value swapped for a bad one, wrapped in a correct header.
    juce::MemoryBlock withBadValue (const juce::ValueTree& root, juce::Random& r)
    {
        auto copy = root.createCopy();
        auto parent = copy.getChild (r.nextInt (copy.getNumChildren()));
        if (! parent.hasType ("PARAMETERS"))
            parent = parent.getChild (0);
        paramChild (parent, randomId (r)).setProperty ("value", nastyValues[r.nextInt (12)], nullptr);
        return blobFromTree (copy);
    }

    void expectSound (PendraAudioProcessor& p, const juce::String& what)
    {
        ASSERT_TRUE (allParametersFiniteAndInRange (p)) << what;

        const juce::ScopedLock sl (p.snapshotLock);
        for (const auto* slot : { &p.slotA, &p.slotB })
        {
            ASSERT_TRUE (slot->hasType ("PARAMETERS")) << what;
            ASSERT_TRUE (treeValuesFinite (*slot)) << what;
        }
    }

    // What a load may change, cheap enough to take thousands of times: the trees are
    // compared by identity, since a refused load must not even touch them.
    struct QuickFingerprint
    {
        juce::ValueTree live, slotA, slotB;
        std::vector<float> values;
        bool slotIsA, legacyTiming;

        explicit QuickFingerprint (PendraAudioProcessor& p)
            : live (p.apvts.state), slotA (p.slotA), slotB (p.slotB), values (audioThreadValues (p)),
              slotIsA (p.isSlotA()), legacyTiming (p.legacyDynamicsTiming.load())
        {
        }

        bool operator== (const QuickFingerprint& o) const
        {
            return live == o.live && slotA == o.slotA && slotB == o.slotB && values == o.values
                && slotIsA == o.slotIsA && legacyTiming == o.legacyTiming;
        }
    };

    // Either nothing changed, or a whole load happened (which always ends with an empty history).
    void expectUnchangedOrLoaded (PendraAudioProcessor& p, const QuickFingerprint& before, const juce::String& what)
    {
        if (p.undoManager.canUndo())
        {
            EXPECT_TRUE (QuickFingerprint (p) == before) << what << ": a load that was refused changed the state";
        }

        expectSound (p, what);
    }

    bool outputFinite (PendraAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (4, 64);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.2f * (float) i));
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }
}

TEST (StateFuzz, MutatedBlobsAgainstALiveProcessor)
{
    juce::Random r (20261217);

    PendraAudioProcessor source;
    moveEveryParameter (source, 0.3f);
    source.storeSnapshot (false);
    moveEveryParameter (source, 0.6f);
    source.storeSnapshot (true);
    source.recallSnapshot (true);
    const auto seedBlob = saveState (source);
    const auto seedRoot = treeFromBlob (seedBlob);
    const auto legacyBlob = blobFromTree (source.apvts.copyState());

    PendraAudioProcessor p;
    p.prepareToPlay (48000.0, 64);

    for (int i = 0; i < 2000; ++i)
    {
        juce::MemoryBlock blob;
        switch (i % 5)
        {
            case 0:  blob = mutate (seedBlob, r); break;
            case 1:  blob = mutate (legacyBlob, r); break;
            case 2:  blob = withBadValue (seedRoot, r); break;
            case 3:  blob = blobFromXml (randomXml (r, 0)); break;
            default: blob.setSize ((size_t) r.nextInt (64)); r.fillBitsRandomly (blob.getData(), blob.getSize()); break;
        }

        markUndoHistory (p);
        const QuickFingerprint before (p);
        loadState (p, blob);
        expectUnchangedOrLoaded (p, before, "blob " + juce::String (i));

        if (i % 100 == 0)
        {
            p.recallSnapshot (! p.isSlotA());
            expectSound (p, "switch after blob " + juce::String (i));
            ASSERT_TRUE (outputFinite (p)) << i;
        }

        if (HasFatalFailure())
            return;
    }
}

TEST (StateFuzz, MutatedPresetFiles)
{
    ScopedTemporaryHome home;
    juce::Random r (4711);

    PendraAudioProcessor source;
    moveEveryParameter (source, 0.7f);
    ASSERT_EQ (saveUserPreset ("Seed", source.apvts.copyState()), "");
    const auto seedFile = presetsFolder().getChildFile ("Seed.qrl");
    juce::MemoryBlock seedBytes;
    ASSERT_TRUE (seedFile.loadFileAsData (seedBytes));
    const auto file = presetsFolder().getChildFile ("Fuzz.qrl");

    PendraAudioProcessor p;

    for (int i = 0; i < 1000; ++i)
    {
        juce::MemoryBlock bytes;
        switch (i % 3)
        {
            case 0:  bytes = mutate (seedBytes, r); break;
            case 1:  { const auto text = randomXml (r, 1).toString(); bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8()); break; }
            default: bytes.setSize ((size_t) r.nextInt (200)); r.fillBitsRandomly (bytes.getData(), bytes.getSize()); break;
        }
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write (bytes.getData(), bytes.getSize());
        }

        EXPECT_TRUE (readPresetName (file).isNotEmpty());
        ASSERT_EQ (listUserPresets().size(), 2);

        // The presets menu's road: parse, turn into a tree, load when it is a parameter tree.
        markUndoHistory (p);
        const QuickFingerprint before (p);
        juce::ValueTree tree;
        if (auto xml = juce::parseXML (file))
            tree = juce::ValueTree::fromXml (*xml);
        p.replaceParameterState (tree);
        expectUnchangedOrLoaded (p, before, "preset file " + juce::String (i));

        if (HasFatalFailure())
            return;
    }
}
