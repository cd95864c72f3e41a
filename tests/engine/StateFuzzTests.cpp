/*
 * Feeds damaged and random saved states and preset files to a processor that stays in use
 * throughout, and checks that each one is either loaded whole or refused without a trace. The undo
 * history tells the two apart: a marker action goes in before each load, and a load that happens
 * empties the history, so an undo still on offer means a refusal. One processor takes the inputs
 * in turn, so each meets whatever the earlier ones left behind. Loads run under a watchdog, and
 * fixed seeds make a failing input come up again at the same index. States are also saved and
 * reloaded in a second processor.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "engine/UserPresets.h"

#include <string>
#include <vector>

using namespace quarl::test;

namespace
{
    // Marks the undo history without touching the state, so a test can tell whether a load cleared it.
    struct MarkerAction : juce::UndoableAction
    {
        // The undo manager keeps only actions whose perform returns true; with false there would
        // be no marker, and every load would look as if it had happened.
        bool perform() override   { return true; }
        bool undo() override      { return true; }
    };

    void markUndoHistory (PendraAudioProcessor& p)
    {
        // The undo manager takes ownership of the new action, so nothing here deletes it.
        p.undoManager.beginNewTransaction ("Move band");
        p.undoManager.perform (new MarkerAction());
    }

    bool treeValuesFinite (const juce::ValueTree& parameters)
    {
        // Looks at direct children only, and passes a child that has no value. A value held as
        // text is judged by the number it converts to.
        for (const auto& child : parameters)
            if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
                return false;
        return true;
    }

    // Callers pick with a literal nextInt (12), so that count must change along with the list.
    // -1e39 is finite as a double but beyond the range of a float, so it turns infinite only when
    // narrowed; 1e999 is already too large for a double.
    const char* const nastyValues[] = { "nan", "inf", "-inf", "1e999", "-1e39", "", "abc", "0x1F", "3.5e", "-0", "99999", "1" };

    juce::String randomId (juce::Random& r)
    {
        // Four kinds at equal odds: band ids, global ids, band gains numbered -3 to 26, and
        // arbitrary hex text.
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
        // A root at depth 0 takes one of the first three names; a call that starts at depth 1, as
        // the preset test makes, may get any of the eight as its root.
        juce::XmlElement element (tags[r.nextInt (depth == 0 ? 3 : 8)]);

        static const char* const attributes[] = { "slotIsA", "dynTiming", "quarlVersion", "presetName", "uiWidth", "id", "value" };
        // Adds up to three attributes. Setting a name twice replaces its value, so this tree never
        // repeats an attribute; mutateText does that in the text.
        for (int i = r.nextInt (4); --i >= 0;)
            element.setAttribute (attributes[r.nextInt (7)], nastyValues[r.nextInt (12)]);

        // A PARAM gets an id and a value each time, other elements one time in three. Coming after
        // the loop, these replace any id or value drawn there.
        if (element.hasTagName ("PARAM") || r.nextInt (3) == 0)
        {
            element.setAttribute ("id", randomId (r));
            element.setAttribute ("value", r.nextBool() ? juce::String (r.nextDouble() * 200.0 - 100.0) : juce::String (nastyValues[r.nextInt (12)]));
        }

        // Upper limits of the child count by depth. They bound the tree at 1 + 6 + 6 x 40 + 240 x
        // 3 = 967 elements, and the depth test below ends the recursion.
        static const int maxChildren[] = { 6, 40, 3, 0 };
        if (depth < 3)
            for (int i = r.nextInt (maxChildren[depth] + 1); --i >= 0;)
                element.addChildElement (new juce::XmlElement (randomXml (r, depth + 1)));

        return element;
    }

    // A valid document with some of its bytes changed, cut or repeated.
    juce::MemoryBlock mutate (const juce::MemoryBlock& source, juce::Random& r)
    {
        // Works on a copy, as the same seed serves many iterations. The source must not be empty,
        // because each case draws a position below its size.
        juce::MemoryBlock data (source);
        auto* bytes = static_cast<char*> (data.getData());

        switch (r.nextInt (5))
        {
            case 0:
                // One to eight flips. Two may hit the same bit and cancel out, so a mutated blob
                // can equal its source.
                for (int i = 1 + r.nextInt (8); --i >= 0;)
                    bytes[r.nextInt ((int) data.getSize())] ^= (char) (1 << r.nextInt (8));
                break;
            case 1:
                // Cuts the end off; the new size is below the old one and may be zero.
                data.setSize ((size_t) r.nextInt ((int) data.getSize()));
                break;
            case 2:
                bytes[r.nextInt ((int) data.getSize())] = (char) r.nextInt (256);
                break;
            case 3:
            {
                const auto start = r.nextInt ((int) data.getSize());
                // The + 1 lets the cut reach the end and keeps nextInt's argument positive: with
                // 1000 bytes and a start of 900, 0 to 100 bytes go.
                data.removeSection ((size_t) start, (size_t) r.nextInt (juce::jmin (400, (int) data.getSize() - start) + 1));
                break;
            }
            default:
            {
                const auto start = r.nextInt ((int) data.getSize());
                const auto length = juce::jmin (200, (int) data.getSize() - start);
                // The span is copied out first because insert may move the block that `bytes`
                // points into.
                const juce::MemoryBlock copy (bytes + start, (size_t) length);
                data.insert (copy.getData(), copy.getSize(), (size_t) r.nextInt ((int) data.getSize()));
                break;
            }
        }

        return data;
    }

    // The XML text itself mutated: bit flips, stray bytes of 0x80 and above, spans deleted or
    // filled, and attributes repeated inside their element.
    juce::MemoryBlock mutateText (const juce::MemoryBlock& source, juce::Random& r)
    {
        juce::MemoryBlock data (source);
        // Reads the size afresh on each call, so positions stay in range while insertions make the
        // data grow.
        const auto randomPosition = [&] { return (size_t) r.nextInt ((int) data.getSize()); };

        switch (r.nextInt (5))
        {
            case 0:
                for (int i = 1 + r.nextInt (8); --i >= 0;)
                    static_cast<char*> (data.getData())[randomPosition()] ^= (char) (1 << r.nextInt (8));
                break;

            case 1:
                for (int i = 1 + r.nextInt (4); --i >= 0;)
                {
                    // A single byte from 0x80 to 0xFF amid ASCII text is never valid UTF-8.
                    const char high = (char) (0x80 + r.nextInt (128));
                    data.insert (&high, 1, randomPosition());
                }
                break;

            case 2:
            {
                const auto start = randomPosition();
                // Removes 1 to 64 bytes; where fewer remain after the start, the block simply ends
                // there.
                data.removeSection (start, (size_t) r.nextInt (64) + 1);
                break;
            }

            case 3:
            {
                static const char fills[] = { '"', '<', '>', '&', ';', '=', ' ', '/', 0, '\xBB', '\xA6', '\xC3', '\xFF' };
                const auto start = randomPosition();
                // memset knows nothing of the block's size, so the length is limited to what
                // remains after the start.
                const auto length = juce::jmin ((size_t) r.nextInt (32) + 1, data.getSize() - start);
                const char fill = r.nextBool() ? fills[r.nextInt ((int) sizeof (fills))] : (char) r.nextInt (256);
                memset (static_cast<char*> (data.getData()) + start, fill, length);
                break;
            }

            default:
            {
                // Repeat one attribute, as two elements run together would: the copy lands after
                // another attribute of an element, with the original's value or a new one.
                const std::string text (static_cast<const char*> (data.getData()), data.getSize());
                std::vector<size_t> ends;
                // Finds each closing quote followed by a space and notes the position of the
                // space. In a="1" b="2" the quote is at 4, so 5 is stored, and inserting id there
                // gives a="1" id="7" b="2".
                for (auto at = text.find ("\" "); at != std::string::npos; at = text.find ("\" ", at + 1))
                    ends.push_back (at + 1);
                // Text without such a place is returned unchanged.
                if (ends.empty())
                    break;

                static const char* const names[] = { "value", "id", "slotIsA", "dynTiming", "presetName", "uiWidth", "anaFreeze" };
                for (int i = 1 + r.nextInt (3); --i >= 0;)
                {
                    const auto value = r.nextBool() ? juce::String (r.nextDouble() * 400.0 - 200.0)
                                                    : juce::String (nastyValues[r.nextInt (12)]);
                    const auto attribute = " " + juce::String (names[r.nextInt (7)]) + "=\"" + value + "\"";
                    data.insert (attribute.toRawUTF8(), attribute.getNumBytesAsUTF8(), ends[(size_t) r.nextInt ((int) ends.size())]);
                }
                break;
            }
        }

        return data;
    }

    // The XML text of a state with one value swapped for a bad one, wrapped in a correct header.
    juce::MemoryBlock withBadValue (const juce::ValueTree& root, juce::Random& r)
    {
        // A ValueTree is a reference to shared data, so without a deep copy the bad value would
        // stay in the seed for later iterations.
        auto copy = root.createCopy();
        auto parent = copy.getChild (r.nextInt (copy.getNumChildren()));
        // A root child that is not itself a parameter tree is one that wraps it as its first
        // child, so the bad value may land in the live values or in a snapshot.
        if (! parent.hasType ("PARAMETERS"))
            parent = parent.getChild (0);
        paramChild (parent, randomId (r)).setProperty ("value", nastyValues[r.nextInt (12)], nullptr);
        return blobFromTree (copy);
    }

    void expectSound (PendraAudioProcessor& p, const juce::String& what)
    {
        // A failed ASSERT leaves only this function; the loops in the tests check for failures
        // themselves in order to stop.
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
        // Comparing two ValueTrees asks whether they refer to the same object, whatever it
        // contains. Holding these references also keeps the old objects alive, so a replacement
        // can never pass for one of them by reusing its address.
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
        // The marker survived, so the load was refused and nothing may differ. After a completed
        // load there is nothing to compare with, and only the soundness check below applies.
        if (p.undoManager.canUndo())
        {
            EXPECT_TRUE (QuickFingerprint (p) == before) << what << ": a load that was refused changed the state";
        }

        expectSound (p, what);
    }

    // The state saved after a load reloads, in another processor, to the very same values,
    // snapshots and choices, and saves the very same bytes. A saved state carries every
    // parameter, both snapshots and both markers, so the other processor's past does not
    // matter; it is still built anew now and then, as constructing one costs more than a load.
    void expectSaveReloadsIdentically (PendraAudioProcessor& p, const juce::String& what)
    {
        static std::unique_ptr<PendraAudioProcessor> reloader;
        static int uses = 0;

        // The first call builds the processor without counting a use, so each instance serves 32
        // calls: the 33rd call brings `uses` to 32 and replaces it.
        if (reloader == nullptr || ++uses % 32 == 0)
            reloader = std::make_unique<PendraAudioProcessor>();

        const auto saved = saveState (p);
        auto& fresh = *reloader;
        loadState (fresh, saved);

        EXPECT_EQ (rawValues (fresh), rawValues (p)) << what;
        EXPECT_EQ (fresh.isSlotA(), p.isSlotA()) << what;
        EXPECT_EQ (fresh.legacyDynamicsTiming.load(), p.legacyDynamicsTiming.load()) << what;
        // Comparing bytes also covers what the checks above leave out, such as the snapshots and
        // the preset name.
        EXPECT_TRUE (saveState (fresh) == saved) << what << ": a reload saves other bytes";
    }

    bool outputFinite (PendraAudioProcessor& p)
    {
        // The processor must already be prepared for blocks of 64 samples. All four channels get a
        // tone, but only the first two are checked after processing.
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
    CaseWatchdog watchdog;

    PendraAudioProcessor source;
    moveEveryParameter (source, 0.3f);
    // The snapshots are stored after different moves, so the seed does not hold the same values
    // twice.
    source.storeSnapshot (false);
    moveEveryParameter (source, 0.6f);
    source.storeSnapshot (true);
    source.recallSnapshot (true);
    source.setPresetName ("Fuzz");
    source.apvts.state.setProperty ("uiWidth", 1300, nullptr);
    const auto seedBlob = saveState (source);
    const auto seedRoot = treeFromBlob (seedBlob);
    // Here the parameter tree itself is the root, with no wrapper or snapshots around it.
    const auto legacyBlob = blobFromTree (source.apvts.copyState());
    const auto seedText = textOfBlob (seedBlob);
    const auto legacyText = textOfBlob (legacyBlob);

    PendraAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    int loads = 0;

    for (int i = 0; i < 720; ++i)
    {
        juce::MemoryBlock blob;
        // Each case comes up 90 times in 720 blobs; mutated text of the full state has two cases
        // and so gets 180.
        switch (i % 8)
        {
            case 0:  blob = mutate (seedBlob, r); break;
            case 1:  blob = mutate (legacyBlob, r); break;
            case 2:  blob = withBadValue (seedRoot, r); break;
            case 3:  blob = blobFromXml (randomXml (r, 0)); break;
            case 4:  blob.setSize ((size_t) r.nextInt (64)); r.fillBitsRandomly (blob.getData(), blob.getSize()); break;
            case 5:
            case 6:  blob = blobFromText (mutateText (seedText, r)); break;
            default: blob = blobFromText (mutateText (legacyText, r)); break;
        }

        const auto what = "blob " + juce::String (i);
        // The marker has to go in before the load, since its survival is what tells a refusal from
        // a load.
        markUndoHistory (p);
        const QuickFingerprint before (p);
        watchdog.run (what, [&] { loadState (p, blob); });
        expectUnchangedOrLoaded (p, before, what);

        // Every load, and now and then a refusal, must save what reloads identically.
        const bool loaded = ! p.undoManager.canUndo();
        loads += loaded ? 1 : 0;
        // Multiples of 32 are also multiples of 8, so a refusal checked here always comes from
        // case 0.
        if (loaded || i % 32 == 0)
            watchdog.run (what + " saved and reloaded", [&] { expectSaveReloadsIdentically (p, what); });

        if (i % 100 == 0)
        {
            // Switches to the other snapshot, so that values which arrived there from a mutated
            // blob also become live and pass through the audio code.
            p.recallSnapshot (! p.isSlotA());
            expectSound (p, "switch after blob " + juce::String (i));
            ASSERT_TRUE (outputFinite (p)) << i;
        }

        // Stops at the first failure of either kind, as later blobs would start from a state
        // already known to be wrong.
        if (HasFatalFailure() || HasFailure())
            return;
    }

    // The mutations must leave enough states loadable for the reload check to mean something.
    EXPECT_GT (loads, 100);
}

TEST (StateFuzz, MutatedPresetFiles)
{
    // Declared first and therefore destroyed last, after both processors and the watchdog.
    ScopedTemporaryHome home;
    juce::Random r (4711);
    CaseWatchdog watchdog;

    PendraAudioProcessor source;
    moveEveryParameter (source, 0.7f);
    ASSERT_EQ (saveUserPreset ("Seed", source.apvts.copyState()), "");
    const auto seedFile = presetsFolder().getChildFile ("Seed.qrl");
    juce::MemoryBlock seedBytes;
    ASSERT_TRUE (seedFile.loadFileAsData (seedBytes));
    const auto file = presetsFolder().getChildFile ("Fuzz.qrl");

    PendraAudioProcessor p;

    for (int i = 0; i < 800; ++i)
    {
        juce::MemoryBlock bytes;
        // Four kinds of content, 200 files each; the last kind is random bytes, possibly none at
        // all.
        switch (i % 4)
        {
            case 0:  bytes = mutate (seedBytes, r); break;
            case 1:  bytes = mutateText (seedBytes, r); break;
            case 2:  { const auto text = randomXml (r, 1).toString(); bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8()); break; }
            default: bytes.setSize ((size_t) r.nextInt (200)); r.fillBitsRandomly (bytes.getData(), bytes.getSize()); break;
        }
        // A FileOutputStream on an existing file starts writing at its end, so without the
        // deletion each case would be appended to the one before.
        file.deleteFile();
        {
            // The inner scope closes the stream, so the bytes are on disk before the file is read
            // back.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write (bytes.getData(), bytes.getSize());
        }

        const auto what = "preset file " + juce::String (i);

        // The presets menu's road: read the file's tree, load it when it is a parameter tree.
        markUndoHistory (p);
        const QuickFingerprint before (p);
        watchdog.run (what, [&]
        {
            EXPECT_TRUE (readPresetName (file).isNotEmpty());
            // Two files, Seed and Fuzz: a damaged preset must still be listed. A failure here
            // leaves only the lambda, and the check at the end of the loop then stops the test.
            ASSERT_EQ (listUserPresets().size(), 2);
            // The tree is passed on whether it is valid or not, so refusing a bad one is up to
            // replaceParameterState.
            p.replaceParameterState (readPresetTree (file));
        });
        expectUnchangedOrLoaded (p, before, what);

        if (HasFatalFailure())
            return;
    }
}
