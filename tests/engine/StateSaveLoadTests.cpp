/*
 * Saves plugin state from one processor, loads it into another and compares the two, then does the
 * same with states edited to look old, incomplete or damaged. A typical test takes a blob from
 * `saveState`, turns it into a tree with `savedRoot`, changes that tree, and feeds it to
 * `loadState` through `blobFromTree`. Tests usually move the receiving processor away from the
 * expected result first, so a load that did nothing would fail. The last group covers storing and
 * recalling the A and B snapshots, including while another thread loads state. Each test builds
 * its own processors and shares no mutable state with the others here.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "StateTestSupport.h"
#include "engine/StateMigration.h"

#include <thread>

using namespace quarl::test;

namespace
{
    // The editor's display settings with a value of each one's type, none of them its default.
    const std::pair<const char*, juce::var> displayProperties[] = {
        { "uiWidth", 1717 }, { "uiHeight", 918 }, { "compactViewRevision", 1 }, { "quarlPanelPinned", true },
        { "quarlPanelX", 0.25 }, { "quarlPanelY", 0.625 }, { "dispRangeDb", 4 }, { "anaRangeDb", 2 }, { "anaTilt", 0 },
        { "anaSpeed", 2 }, { "anaRes", 0 }, { "anaShowBoth", true }, { "anaFreeze", true },
    };

    // The tolerance is absolute for small values and relative for large ones: 1e-5 around an
    // expected 0.5, but 0.01 around an expected 1000. The size check comes first because the loop
    // indexes both vectors. A failed `ASSERT_EQ` leaves this helper alone, so the calling test
    // carries on.
    void expectValuesNear (const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        ASSERT_EQ (expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-5f * juce::jmax (1.0f, std::abs (expected[i]))) << what << " parameter " << i;
    }

    // Reads the values in the order of `getParameters()`, the order `rawValues` uses, so the two
    // results can be compared index by index. A parameter without an entry in the tree yields NaN,
    // which no tolerance accepts, so a missing entry fails the comparison.
    std::vector<float> valuesOfTree (PendraAudioProcessor& p, const juce::ValueTree& parameters)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back ((float) paramChild (parameters, dynamic_cast<juce::RangedAudioParameter*> (param)->paramID)
                                          .getProperty ("value", std::numeric_limits<float>::quiet_NaN()));
        return values;
    }

    // The XML text inside a blob, read by hand from the documented layout.
    juce::String blobText (const juce::MemoryBlock& blob)
    {
        const auto* bytes = static_cast<const char*> (blob.getData());
        // The four bytes after the magic hold the text's length in bytes, lowest byte first.
        // Nothing checks the blob's size here, so callers must pass one with a complete header and
        // text.
        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        return juce::String::fromUTF8 (bytes + 8, (int) length);
    }

    // A processor's state as a root tree, edited by the test and turned back into a blob.
    juce::ValueTree savedRoot (PendraAudioProcessor& p)
    {
        return treeFromBlob (saveState (p));
    }
}

//==============================================================================
TEST (SavedState, NewProcessorRoundTrip)
{
    PendraAudioProcessor first, second;
    // Two new processors already agree, so the receiver is moved first; otherwise a load that did
    // nothing would pass.
    moveEveryParameter (second, 0.4f);

    loadState (second, saveState (first));

    expectValuesNear (rawValues (first), rawValues (second), "live");
    EXPECT_TRUE (second.isSlotA());
    EXPECT_FALSE (second.legacyDynamicsTiming.load());
    EXPECT_EQ (second.slotA.toXmlString(), first.slotA.toXmlString());
    EXPECT_EQ (second.slotB.toXmlString(), first.slotB.toXmlString());
    EXPECT_EQ ((int) savedRoot (second).getProperty ("dynTiming"), 1);
    EXPECT_EQ ((int) second.apvts.state.getProperty ("quarlVersion"), 3);
}

TEST (SavedState, EverythingMovedWithSnapshotBCurrentRoundTrips)
{
    PendraAudioProcessor first;

    // The argument is true for B and false for A. Slot A therefore gets the values for seed 0.1
    // and slot B those for 0.5, and the recall makes B current before the live state moves on to
    // 0.8. Three different sets show up a load that mixes up the live state and the slots.
    moveEveryParameter (first, 0.1f);
    first.storeSnapshot (false);
    moveEveryParameter (first, 0.5f);
    first.storeSnapshot (true);
    first.recallSnapshot (true);
    moveEveryParameter (first, 0.8f);   // live state now differs from both slots

    // Set after the recall, because a recall brings back properties stored with the slot, such as
    // the preset name.
    for (const auto& [name, value] : displayProperties)
        first.apvts.state.setProperty (name, value, nullptr);
    first.setPresetName ("My Mix");

    ASSERT_FALSE (first.isSlotA());
    // Equal slots would hide a load that swapped them or filled both from one.
    ASSERT_NE (first.slotA.toXmlString(), first.slotB.toXmlString());

    PendraAudioProcessor second;
    loadState (second, saveState (first));

    expectValuesNear (rawValues (first), rawValues (second), "live");
    EXPECT_EQ (second.slotA.toXmlString(), first.slotA.toXmlString());
    EXPECT_EQ (second.slotB.toXmlString(), first.slotB.toXmlString());
    EXPECT_FALSE (second.isSlotA());
    EXPECT_FALSE (second.legacyDynamicsTiming.load());
    EXPECT_EQ (second.getPresetName(), "My Mix");
    for (const auto& [name, value] : displayProperties)
    {
        const auto loaded = second.apvts.state.getProperty (name);
        // The type is checked separately because `juce::var` compares loosely: the text "1717"
        // equals the number 1717. XML attributes are text, so the load has to turn them back into
        // numbers and booleans.
        EXPECT_TRUE (loaded.hasSameTypeAs (value) && loaded == value) << name << " " << loaded.toString();
    }
    EXPECT_FALSE (second.undoManager.canUndo());

    // The reloaded processor switches back to the snapshot that was A.
    second.storeSnapshot (true);
    second.recallSnapshot (false);
    // The expected values come from the first processor's slot A, seed 0.1, and not from its live
    // state at 0.8.
    expectValuesNear (valuesOfTree (first, first.slotA), rawValues (second), "recalled A");
}

TEST (SavedState, BlobLayout)
{
    PendraAudioProcessor p;
    // Makes B current, so the root is expected to carry slotIsA="0" below.
    p.storeSnapshot (true);
    p.recallSnapshot (true);

    const auto blob = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    // The header takes eight bytes and the closing zero one, so anything larger holds some text.
    // Stopping here also keeps the reads below inside the block.
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // Put together byte by byte, so the result does not depend on the machine's byte order: 0x2C,
    // 0x01, 0, 0 gives 44 + 256 = 300.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16) | ((juce::uint32) bytes[7] << 24);
    // The stored length counts the text alone: the block's size less four bytes of magic, four of
    // length and the closing zero.
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = blobText (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<QUARLEQ quarlVersion=\"3\" slotIsA=\"0\" dynTiming=\"1\">")) << text.substring (0, 120);

    // `indexOf` gives the first match, or -1 for none. If the live parameters were missing, this
    // search would match inside "<SLOT_A><PARAMETERS ", seven characters after the start that the
    // next search finds, and the order check below would fail.
    const auto parameters = text.indexOf ("><PARAMETERS ");
    const auto slotA = text.indexOf ("<SLOT_A><PARAMETERS ");
    const auto slotB = text.indexOf ("<SLOT_B><PARAMETERS ");
    EXPECT_GT (parameters, 0);
    EXPECT_GT (slotA, parameters);
    EXPECT_GT (slotB, slotA);
    EXPECT_TRUE (text.endsWith ("</SLOT_B></QUARLEQ>"));

    // Without the legacy flag's "dynTiming" and with A current.
    PendraAudioProcessor legacy;
    legacy.legacyDynamicsTiming = true;
    // The ">" straight after slotIsA="1" is what proves that no "dynTiming" attribute follows.
    EXPECT_TRUE (blobText (saveState (legacy)).contains ("<QUARLEQ quarlVersion=\"3\" slotIsA=\"1\">"));
}

//==============================================================================
TEST (SavedStateMigration, LegacyBareParametersState)
{
    // A state from before the dynamic source: only the parameters, no "dynSource".
    PendraAudioProcessor old;
    moveEveryParameter (old, 0.2f);
    // `copyState` gives an independent tree, so removing entries from it leaves the old
    // processor's own state whole for the comparisons below.
    auto legacyTree = old.apvts.copyState();
    legacyTree.removeProperty ("quarlVersion", nullptr);
    for (int b = 0; b < numBands; ++b)
        legacyTree.removeChild (paramChild (legacyTree, makeBandParamId (b, bandDynSource)), nullptr);

    PendraAudioProcessor p;
    moveEveryParameter (p, 0.6f);   // every band's source External
    p.storeSnapshot (true);
    // Leaves B current, and the edit after it gives the processor an undo history, so the load has
    // to change both. The edit comes last because a recall clears the history.
    p.recallSnapshot (true);
    makeUndoableEdit (p);

    loadState (p, blobFromTree (legacyTree));

    // A missing source becomes 0 and does not keep the live value, which was moved off its default
    // before the load.
    for (int b = 0; b < numBands; ++b)
        EXPECT_EQ (rawValue (p, makeBandParamId (b, bandDynSource)), 0.0f) << b;
    EXPECT_NEAR (rawValue (p, "band3_gain"), rawValue (old, "band3_gain"), 1.0e-5f);
    EXPECT_NEAR (rawValue (p, "monoFreq"), rawValue (old, "monoFreq"), 1.0e-3f);
    // A bare parameters tree has no root to say which slot is current or which timing applies, so
    // the load selects A and turns the legacy timing on.
    EXPECT_TRUE (p.isSlotA());
    EXPECT_TRUE (p.legacyDynamicsTiming.load());
    EXPECT_FALSE (p.undoManager.canUndo());

    // With no slots in the old state, both become copies of the parameters just loaded.
    const auto live = p.apvts.copyState().toXmlString();
    EXPECT_EQ (p.slotA.toXmlString(), live);
    EXPECT_EQ (p.slotB.toXmlString(), live);
    // The legacy timing is saved as the absence of "dynTiming", so saving an old state again does
    // not switch it to the newer timing.
    EXPECT_FALSE (savedRoot (p).hasProperty ("dynTiming"));
}

TEST (SavedStateMigration, DynamicsTimingFlag)
{
    struct Case { const char* dynTiming; bool legacy; };
    // The results match reading the text as a whole number and turning the legacy timing off from
    // 1 upwards: "2" turns it off, while "-3" does not and "junk" counts as 0.
    const Case cases[] = { { nullptr, true }, { "0", true }, { "1", false }, { "2", false }, { "-3", true }, { "junk", true } };

    for (const auto& c : cases)
    {
        PendraAudioProcessor source, p;
        auto root = savedRoot (source);
        // Removed first because the saved root already has "dynTiming" set to 1; the null case
        // then really tests its absence.
        root.removeProperty ("dynTiming", nullptr);
        if (c.dynTiming != nullptr)
            root.setProperty ("dynTiming", c.dynTiming, nullptr);

        // Starts at the opposite of the expected result, so the load itself must set the flag.
        p.legacyDynamicsTiming = ! c.legacy;
        loadState (p, blobFromTree (root));
        EXPECT_EQ (p.legacyDynamicsTiming.load(), c.legacy) << (c.dynTiming != nullptr ? c.dynTiming : "absent");

        // The choice survives a save and a reload into a fresh processor.
        PendraAudioProcessor reloaded;
        loadState (reloaded, saveState (p));
        EXPECT_EQ (reloaded.legacyDynamicsTiming.load(), c.legacy);
        // The attribute is present just when the timing is not legacy, whichever text the flag
        // came from. A loaded "2" is expected to be saved again as a present attribute, and a
        // loaded "0" as none.
        EXPECT_EQ (savedRoot (reloaded).hasProperty ("dynTiming"), ! c.legacy);
    }
}

TEST (SavedStateMigration, MissingSlotIsAKeepsTheCurrentChoice)
{
    for (bool current : { true, false })
    {
        PendraAudioProcessor source, p;
        // The source has B current when it is saved. With "slotIsA" removed afterwards, the
        // receiver must keep its own choice whether that is A or B.
        source.recallSnapshot (true);
        auto root = savedRoot (source);
        root.removeProperty ("slotIsA", nullptr);

        // The argument means B, so the wanted choice is negated: to have A current, this recalls
        // with false.
        p.recallSnapshot (! current);
        loadState (p, blobFromTree (root));
        EXPECT_EQ (p.isSlotA(), current);
    }
}

TEST (SavedStateMigration, MissingPartsBecomeCopiesOfTheLiveState)
{
    PendraAudioProcessor source;
    moveEveryParameter (source, 0.3f);
    // Slot A keeps the values for seed 0.3 while the live state moves on to 0.7, so a slot wrongly
    // filled from the live state can be told apart.
    source.storeSnapshot (false);
    moveEveryParameter (source, 0.7f);

    // No "SLOT_B": slot B equals the loaded live state.
    {
        auto root = savedRoot (source);
        root.removeChild (root.getChildWithName ("SLOT_B"), nullptr);
        PendraAudioProcessor p;
        loadState (p, blobFromTree (root));
        EXPECT_EQ (p.slotA.toXmlString(), source.slotA.toXmlString());
        // Compared with the receiver's own live state after the load, which is what a missing slot
        // is filled from.
        EXPECT_EQ (p.slotB.toXmlString(), p.apvts.copyState().toXmlString());
    }

    // No "PARAMETERS": the live parameters stay, the slots still load, the history is cleared.
    {
        auto root = savedRoot (source);
        root.removeChild (root.getChildWithName ("PARAMETERS"), nullptr);
        // Slot B is removed as well, to show that its replacement is copied from the live
        // parameters that stayed in place and not from the source.
        root.removeChild (root.getChildWithName ("SLOT_B"), nullptr);
        PendraAudioProcessor p;
        moveEveryParameter (p, 0.9f);
        const auto before = rawValues (p);
        makeUndoableEdit (p);

        loadState (p, blobFromTree (root));
        expectValuesNear (before, rawValues (p), "kept live");
        EXPECT_EQ (p.slotA.toXmlString(), source.slotA.toXmlString());
        EXPECT_EQ (p.slotB.toXmlString(), p.apvts.copyState().toXmlString());
        EXPECT_FALSE (p.undoManager.canUndo());
    }
}

TEST (SavedStateMigration, MigrateParameterState)
{
    // An invalid tree, a tree of another type and a name in the wrong case give an invalid result.
    // The full root is refused too: the function takes the parameters tree itself.
    EXPECT_FALSE (migrateParameterState ({}).isValid());
    EXPECT_FALSE (migrateParameterState (juce::ValueTree ("QUARLEQ")).isValid());
    EXPECT_FALSE (migrateParameterState (juce::ValueTree ("parameters")).isValid());

    // An empty "PARAMETERS" tree gains the 24 sources at Internal and nothing else.
    juce::ValueTree bare ("PARAMETERS");
    bare.setProperty ("uiWidth", 900, nullptr);
    const auto migrated = migrateParameterState (bare);
    ASSERT_TRUE (migrated.isValid());
    EXPECT_EQ (migrated.getNumChildren(), numBands);
    EXPECT_EQ (migrated.getNumProperties(), 1);
    // Migration does not stamp a version on a tree that had none.
    EXPECT_FALSE (migrated.hasProperty ("quarlVersion"));
    for (int b = 0; b < numBands; ++b)
    {
        const auto child = paramChild (migrated, makeBandParamId (b, bandDynSource));
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ ((int) child.getProperty ("value"), 0);
    }
    EXPECT_EQ (bare.getNumChildren(), 0) << "the input is left alone";

    // A present source keeps its value. Only what the processor knows comes through: one entry
    // per parameter (the last of repeated ones, as the framework reads them), with only its id
    // and value, and the tree's own properties in their types.
    PendraAudioProcessor p;
    auto tree = p.apvts.copyState();
    // Set to 1 because a source filled in by migration would be 0, so the two cases stay
    // distinguishable.
    paramChild (tree, "band4_dynSource").setProperty ("value", 1, nullptr);
    paramChild (tree, "band2_freq").setProperty ("stray", "x", nullptr);
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "band99_gain", nullptr).setProperty ("value", 3, nullptr);
    tree.appendChild (unknown, nullptr);
    // Carries the id of a real parameter under another node type. If entries were matched by id
    // alone, this later one would win and band0_gain would become 7.
    juce::ValueTree otherType ("OTHER");
    otherType.setProperty ("id", "band0_gain", nullptr).setProperty ("value", 7, nullptr);
    otherType.appendChild (juce::ValueTree ("DEEPER"), nullptr);
    tree.appendChild (otherType, nullptr);
    // `ValueTree` objects share their node, so the entry is copied before it is changed. Without
    // the copy, the first entry would become 5.5 too and the test could not show which one was
    // used.
    tree.appendChild (paramChild (tree, "band1_gain").createCopy().setProperty ("value", 5.5, nullptr), nullptr);
    paramChild (tree, "band3_gain").appendChild (juce::ValueTree ("NESTED"), nullptr);

    // Most values are stored as text, the form they have after a trip through XML. A whole-number
    // setting accepts "7e2" as 700 and " 2 " as 2, but drops "1.5", "abc" and the empty text
    // instead of rounding or falling back to 0. For the panel position, "0.25" becomes a number
    // and "nan" is dropped.
    const std::tuple<const char*, juce::var, juce::var> properties[] = {
        // name, stored, expected after migration (void: dropped)
        { "quarlVersion", "3", 3 },
        { "presetName", "Vocal", "Vocal" },
        { "uiWidth", "1300", 1300 },
        { "uiHeight", "7e2", 700 },
        { "compactViewRevision", "1.5", juce::var() },
        { "quarlPanelPinned", "1", true },
        { "quarlPanelX", "0.25", 0.25 },
        { "quarlPanelY", "nan", juce::var() },
        { "dispRangeDb", "abc", juce::var() },
        { "anaRangeDb", " 2 ", 2 },
        { "anaTilt", "", juce::var() },
        { "anaShowBoth", "false", false },
        { "anaFreeze", "0", false },
        { "unknownProperty", "1", juce::var() },
        { "quarlPresetName", "Vocal", juce::var() },
    };
    for (const auto& [name, stored, expected] : properties)
        tree.setProperty (name, stored, nullptr);

    const auto kept = migrateParameterState (tree);
    // One entry per parameter: the unknown id, the foreign node and the repeated gain appended
    // above add nothing to the count.
    EXPECT_EQ (kept.getNumChildren(), 344);
    EXPECT_EQ ((int) paramChild (kept, "band4_dynSource").getProperty ("value"), 1);
    EXPECT_EQ ((double) paramChild (kept, "band1_gain").getProperty ("value"), 5.5);
    EXPECT_EQ ((double) paramChild (kept, "band0_gain").getProperty ("value"), (double) rawValue (p, "band0_gain"));
    EXPECT_FALSE (paramChild (kept, "band99_gain").isValid());

    for (const auto& child : kept)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (child.getNumProperties(), 2) << child.getProperty ("id").toString();
        EXPECT_EQ (child.getNumChildren(), 0) << child.getProperty ("id").toString();
    }

    int expectedProperties = 0;
    for (const auto& [name, stored, expected] : properties)
    {
        SCOPED_TRACE (name);
        const auto value = kept.getProperty (name);
        // A dropped property reads back as void, which matches the void in the table, so one check
        // covers kept and dropped entries.
        EXPECT_TRUE (value.hasSameTypeAs (expected) && value == expected) << value.toString();
        expectedProperties += expected.isVoid() ? 0 : 1;
    }
    // Catches properties outside the table. Of its 15 rows, 9 expect a value, so exactly 9
    // properties may remain.
    EXPECT_EQ (kept.getNumProperties(), expectedProperties);
}

//==============================================================================
// Loads that must change nothing at all.
TEST (SavedStateBadInput, RefusedBlobsChangeNothing)
{
    PendraAudioProcessor source;
    moveEveryParameter (source, 0.45f);
    const auto good = saveState (source);
    const auto goodText = blobText (good);

    // Builds a blob whose magic, length and text need not agree, so a case can spoil one of them
    // and leave the others good.
    auto withHeader = [] (const char* magic, juce::uint32 length, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.write (magic, 4);
        out.writeInt ((int) length);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (5);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case { const char* what; juce::MemoryBlock blob; };
    // The header counts bytes, so the length is taken from the UTF-8 form and not from the number
    // of characters.
    const auto textLength = (juce::uint32) goodText.getNumBytesAsUTF8();
    // The header-only case ends before the text, and the next one has a single byte of it.
    // 0x80000000 becomes negative once read as a signed int. For "not xml", the length 20 lies
    // within the 22 characters, so the fault is in the text and not in the header.
    const Case cases[] = {
        { "empty", {} },
        { "random bytes", noise },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "nine bytes", juce::MemoryBlock (good.getData(), 9) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "wrong magic", withHeader ("VC1!", textLength, goodText) },
        { "zero length", withHeader ("VC2!", 0, goodText) },
        { "negative length", withHeader ("VC2!", 0x80000000u, goodText) },
        { "short length", withHeader ("VC2!", textLength / 3, goodText) },
        { "not xml", withHeader ("VC2!", 20, "this is not xml at all") },
        { "unknown root", blobFromXml (juce::XmlElement ("PRESETBANK")) },
        { "lower-case parameters root", [&]
            {
                // A complete parameters state with just its tag name changed, which shows that the
                // name is matched with its case.
                auto tree = source.apvts.copyState();
                auto xml = tree.createXml();
                xml->setTagName ("parameters");
                return blobFromXml (*xml);
            }() },
    };

    for (const auto& c : cases)
    {
        // Values, current slot, timing flag and history are moved away from those of a new
        // processor, so a load that reset any of them would show. The undoable edit comes after
        // the recall, which would otherwise clear it.
        PendraAudioProcessor p;
        moveEveryParameter (p, 0.15f);
        p.storeSnapshot (true);
        p.recallSnapshot (true);
        p.legacyDynamicsTiming = true;
        makeUndoableEdit (p);

        const StateFingerprint before (p);
        loadState (p, c.blob);
        EXPECT_TRUE (StateFingerprint (p) == before) << c.what;
        // Equal fingerprints show that nothing changed; this also shows that there was an undo
        // history to lose.
        EXPECT_TRUE (p.undoManager.canUndo()) << c.what;

        // Later saves still carry everything.
        const auto after = savedRoot (p);
        EXPECT_TRUE (after.getChildWithName ("PARAMETERS").isValid()) << c.what;
        EXPECT_TRUE (after.getChildWithName ("SLOT_A").isValid()) << c.what;
        EXPECT_TRUE (after.getChildWithName ("SLOT_B").isValid()) << c.what;
    }
}

// "nan", "inf" and numbers too large for a float never reach the parameters;
// the parameter keeps the value it had.
TEST (SavedStateBadInput, NonFiniteValuesAreDropped)
{
    // The last two are ordinary digits that overflow even a double, whose limit is about 1.8e308,
    // so they become infinite when read.
    const char* badValues[] = { "nan", "NaN", "inf", "-inf", "1e999", "-1e400" };

    for (const auto* bad : badValues)
    {
        PendraAudioProcessor source;
        moveEveryParameter (source, 0.25f);
        source.storeSnapshot (true);
        auto root = savedRoot (source);
        // Copying a `ValueTree` copies a handle to the same node, so the edits in this loop reach
        // `root`. The first child of "SLOT_B" is its own parameters tree.
        for (auto parameters : { root.getChildWithName ("PARAMETERS"), root.getChildWithName ("SLOT_B").getChild (0) })
        {
            paramChild (parameters, "band2_gain").setProperty ("value", bad, nullptr);
            paramChild (parameters, "band5_dynSource").setProperty ("value", bad, nullptr);
        }

        PendraAudioProcessor p;
        // The gain is set to a known value that must survive. The source is set to 1 because a
        // missing source becomes 0 on load, whereas a bad one has to leave the live value alone.
        setRaw (p, "band2_gain", 7.5f);
        setRaw (p, "band5_dynSource", 1.0f);
        loadState (p, blobFromTree (root));

        EXPECT_EQ (rawValue (p, "band2_gain"), 7.5f) << bad;
        EXPECT_EQ (rawValue (p, "band5_dynSource"), 1.0f) << bad;
        // One bad value does not cost the rest of the state: a neighbouring parameter still loads.
        EXPECT_NEAR (rawValue (p, "band3_gain"), rawValue (source, "band3_gain"), 1.0e-5f) << bad;
        EXPECT_TRUE (allParametersFiniteAndInRange (p)) << bad;

        // The bad value stays out of the snapshot too.
        setRaw (p, "band2_gain", -4.0f);
        // The gain has just moved from 7.5 to -4, so a recall that carried any other value for it,
        // even the 7.5 kept by the load, would show.
        p.recallSnapshot (true);
        EXPECT_EQ (rawValue (p, "band2_gain"), -4.0f) << bad;
        EXPECT_TRUE (allParametersFiniteAndInRange (p)) << bad;

        // And out of an older bare-parameters state.
        auto legacy = source.apvts.copyState();
        paramChild (legacy, "band2_gain").setProperty ("value", bad, nullptr);
        loadState (p, blobFromTree (legacy));
        EXPECT_EQ (rawValue (p, "band2_gain"), -4.0f) << bad;
        EXPECT_TRUE (allParametersFiniteAndInRange (p)) << bad;
    }
}

TEST (SavedStateBadInput, OutOfRangeUnknownAndDuplicateValues)
{
    PendraAudioProcessor source;
    auto tree = source.apvts.copyState();
    // Numbers outside a parameter's range are brought to its nearest end and not refused: 99 is
    // expected back as 30, -5 as 0.1 and 17 as 5.
    paramChild (tree, "band0_gain").setProperty ("value", 99.0, nullptr);
    paramChild (tree, "band0_q").setProperty ("value", -5.0, nullptr);
    paramChild (tree, "band0_type").setProperty ("value", 17, nullptr);
    paramChild (tree, "band0_freq").setProperty ("value", "not a number", nullptr);
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "band31_gain", nullptr).setProperty ("value", 4, nullptr);
    tree.appendChild (unknown, nullptr);
    // Appended after the original entry, so its 6.0 is the one that must win.
    auto duplicate = paramChild (tree, "band1_gain").createCopy();
    duplicate.setProperty ("value", 6.0, nullptr);
    tree.appendChild (duplicate, nullptr);

    PendraAudioProcessor p;
    loadState (p, blobFromTree (tree));

    EXPECT_EQ (rawValue (p, "band0_gain"), 30.0f);
    EXPECT_NEAR (rawValue (p, "band0_q"), 0.1f, 1.0e-6f);
    EXPECT_EQ (rawValue (p, "band0_type"), 5.0f);
    EXPECT_EQ (rawValue (p, "band0_freq"), 10.0f);
    EXPECT_EQ (rawValue (p, "band1_gain"), 6.0f) << "the last of two entries wins";
    EXPECT_TRUE (allParametersFiniteAndInRange (p));
}

//==============================================================================
TEST (Snapshots, StoreAndRecall)
{
    PendraAudioProcessor p;
    EXPECT_TRUE (p.isSlotA());
    const auto defaults = rawValues (p);

    moveEveryParameter (p, 0.35f);
    const auto edited = rawValues (p);

    // Switch to B: A keeps the edit, B (untouched since construction) brings back the defaults.
    p.storeSnapshot (false);
    // Gives the recall a history to clear. Made after the store, so the slot does not contain this
    // edit.
    makeUndoableEdit (p);
    p.recallSnapshot (true);
    EXPECT_FALSE (p.isSlotA());
    expectValuesNear (defaults, rawValues (p), "B");
    EXPECT_FALSE (p.undoManager.canUndo());

    // The stored copy is independent of later edits.
    setRaw (p, "band0_gain", 12.0f);
    p.storeSnapshot (true);
    // B was stored with the gain at 12 just before this, so A must come back without that edit,
    // and recalling B later must bring the 12 back.
    p.recallSnapshot (false);
    EXPECT_TRUE (p.isSlotA());
    expectValuesNear (edited, rawValues (p), "A");

    p.recallSnapshot (true);
    EXPECT_EQ (rawValue (p, "band0_gain"), 12.0f);
}

TEST (Snapshots, PresetNameTravelsWithTheState)
{
    PendraAudioProcessor p;
    EXPECT_EQ (p.getPresetName(), "");
    p.setPresetName ("Vocal Presence");
    EXPECT_EQ (p.getPresetName(), "Vocal Presence");
    // Setting the name is not an undoable edit.
    EXPECT_FALSE (p.undoManager.canUndo());

    p.storeSnapshot (false);
    p.setPresetName ("Other");
    // The slot was stored under the first name, so recalling it also replaces the name set since.
    p.recallSnapshot (false);
    EXPECT_EQ (p.getPresetName(), "Vocal Presence");
}

// A host loading state on its own thread while the user flips A/B must never leave
// the live state and the snapshot flag out of step.
TEST (Snapshots, StateLoadRacingAnABSwitch)
{
    // The blob holds +5 in slot A and -5 in slot B, with B current. The sign of the live gain
    // therefore tells which slot it came from.
    PendraAudioProcessor source;
    setRaw (source, "band0_gain", 5.0f);
    source.storeSnapshot (false);
    setRaw (source, "band0_gain", -5.0f);
    source.storeSnapshot (true);
    source.recallSnapshot (true);
    const auto blob = saveState (source);

    PendraAudioProcessor p;
    // Loaded once before the thread starts, so the first switch already stores one of the two
    // known gains and not a default.
    loadState (p, blob);

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 150; ++i)
            loadState (p, blob);
        done = true;
    });

    int switches = 0;
    // Runs until the loading thread is finished, but makes at least 20 switches even if that
    // thread ends early.
    while (! done || switches < 20)
    {
        // With A current, `toB` is true: the live state is stored to A (false) and B (true) is
        // recalled. With B current, both arguments flip.
        const bool toB = p.isSlotA();
        p.storeSnapshot (! toB);
        p.recallSnapshot (toB);
        ++switches;
    }
    // The checks below read the processor without any load still running.
    host.join();

    // Whatever order things ran in, the slots hold +5 and -5 and the live state is the current one.
    const auto root = savedRoot (p);
    const auto gainOf = [] (const juce::ValueTree& parameters) { return (float) paramChild (parameters, "band0_gain").getProperty ("value"); };
    const auto slotA = gainOf (root.getChildWithName ("SLOT_A").getChild (0));
    const auto slotB = gainOf (root.getChildWithName ("SLOT_B").getChild (0));
    EXPECT_EQ (slotA, 5.0f);
    EXPECT_EQ (slotB, -5.0f);
    // The flag and the live gain must agree, whichever slot ended up current.
    EXPECT_EQ (rawValue (p, "band0_gain"), p.isSlotA() ? 5.0f : -5.0f);
}
