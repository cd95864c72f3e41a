#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "engine/StateMigration.h"
#include "engine/UserPresets.h"
#include "framework/XmlText.h"

#include <map>

using namespace quarl::test;

namespace
{
    juce::MemoryBlock bytesOf (const char* text, size_t size)
    {
        return { text, size };
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::String savedText (PendraAudioProcessor& p)
    {
        const auto text = textOfBlob (saveState (p));
        return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize());
    }

    // The "value" attributes of the saved live tree, read as the float a parameter holds (the
    // text carries enough digits for a float, not for a double).
    std::map<juce::String, float> savedValues (const juce::String& text)
    {
        std::map<juce::String, float> values;
        const auto root = juce::parseXML (text);

        if (const auto* parameters = root != nullptr ? root->getChildByName ("PARAMETERS") : nullptr)
            for (const auto* child : parameters->getChildIterator())
                values.emplace (child->getStringAttribute ("id"), (float) child->getDoubleAttribute ("value"));

        return values;
    }
}

//==============================================================================
TEST (XmlText, Utf8Validity)
{
    struct Case { const char* what; const char* bytes; size_t size; bool valid; };
    const Case cases[] = {
        { "ASCII",                        "<a b=\"x\"/>", 10, true },
        { "two-byte e acute",             "\xC3\xA9", 2, true },
        { "three-byte euro",              "\xE2\x82\xAC", 3, true },
        { "four-byte U+1F600",            "\xF0\x9F\x98\x80", 4, true },
        { "highest code point U+10FFFF",  "\xF4\x8F\xBF\xBF", 4, true },
        { "empty",                        "", 0, true },
        { "stray continuation bytes",     "x\xBB\xA6", 3, false },
        { "lone lead byte at the end",    "ab\xC3", 3, false },
        { "lead byte then ASCII",         "\xC3" "A", 2, false },
        { "overlong ampersand",           "\xC0\xA6", 2, false },
        { "overlong three-byte slash",    "\xE0\x80\xAF", 3, false },
        { "surrogate U+D800",             "\xED\xA0\x80", 3, false },
        { "above U+10FFFF",               "\xF4\x90\x80\x80", 4, false },
        { "byte 0xFF",                    "\xFF", 1, false },
        { "truncated four-byte",          "\xF0\x9F\x98", 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (orvex::detail::isValidUtf8 (c.bytes, c.size), c.valid);
    }

    // The same at every place in and after a run of ASCII, across the eight-byte steps.
    for (size_t at = 0; at < 20; ++at)
    {
        SCOPED_TRACE (at);
        const std::string ascii (at, 'a');
        const std::string tail (11, 'z');
        const auto valid = [] (const std::string& text) { return orvex::detail::isValidUtf8 (text.data(), text.size()); };

        EXPECT_TRUE (valid (ascii + "\xE2\x82\xAC" + tail));
        EXPECT_TRUE (valid (ascii + "\xE2\x82\xAC"));
        EXPECT_FALSE (valid (ascii + "\xBB" + tail));
        EXPECT_FALSE (valid (ascii + "\xE2\x82" + tail));
        EXPECT_FALSE (valid (ascii + "\xC3"));
    }
}

// Parsing only the outer element reads the root's name and attributes and nothing after them;
// the UTF-8 check still covers every byte.
TEST (XmlText, OuterElementOnly)
{
    using orvex::detail::XmlExtent;
    struct Case { const char* what; std::string text; bool wholeParses, outerParses; };
    const Case cases[] = {
        { "well-formed",              "<?xml version=\"1.0\"?><a x=\"1\"><b/><b/></a>", true, true },
        { "broken after the start",   "<a x=\"1\"><b><<<&", false, true },
        { "unclosed start tag",       "<a x=\"1", false, false },
        { "not UTF-8 after the start", "<a x=\"1\"/><!-- \xBB\xA6 -->", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto whole = orvex::detail::parseXmlText (c.text.data(), c.text.size());
        const auto outer = orvex::detail::parseXmlText (c.text.data(), c.text.size(), XmlExtent::outerElementOnly);
        EXPECT_EQ (whole != nullptr, c.wholeParses);
        ASSERT_EQ (outer != nullptr, c.outerParses);

        if (whole != nullptr)
        {
            EXPECT_EQ (whole->getNumChildElements(), 2);
        }

        if (outer != nullptr)
        {
            EXPECT_TRUE (outer->hasTagName ("a"));
            EXPECT_EQ (outer->getIntAttribute ("x"), 1);
            EXPECT_EQ (outer->getNumChildElements(), 0);
        }
    }
}

// The framework's parser loops forever on these bytes; the state and preset readers must
// refuse them before they get there. Each case runs under the watchdog.
TEST (SavedStateBadInput, TextThatIsNotUtf8IsRefusedBeforeParsing)
{
    CaseWatchdog watchdog;

    PendraAudioProcessor source;
    moveEveryParameter (source, 0.3f);
    const auto goodText = savedText (source);

    const auto hangBytes = bytesOf ("<a b=\"x\xBB\xA6\"/>", 12);

    // Stray bytes inside an attribute of an otherwise valid state, anywhere in the document.
    juce::MemoryBlock strayInValue (bytesOf (goodText));
    {
        const auto at = (size_t) goodText.indexOf ("value=\"") + 8;
        static_cast<char*> (strayInValue.getData())[at] = (char) 0xBB;
        strayInValue.insert ("\xA6", 1, at + 1);
    }

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "the twelve bytes", hangBytes },
        { "stray bytes in a value of a saved state", strayInValue },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);

        PendraAudioProcessor p;
        moveEveryParameter (p, 0.7f);
        makeUndoableEdit (p);
        const StateFingerprint before (p);

        watchdog.run (what, [&] { loadState (p, blobFromText (text)); });
        EXPECT_TRUE (StateFingerprint (p) == before) << "the state is unchanged";

        // The same bytes as a preset file: no tree to load, and the file's own name shown.
        ScopedTemporaryHome home;
        ASSERT_TRUE (presetsFolder().createDirectory().wasOk());
        const auto file = presetsFolder().getChildFile ("Broken.qrl");
        ASSERT_TRUE (file.replaceWithData (text.getData(), text.getSize()));
        watchdog.run (what, [&]
        {
            EXPECT_FALSE (readPresetTree (file).isValid());
            EXPECT_EQ (readPresetName (file), "Broken");
        });
    }

    // Characters outside ASCII, written as the framework writes them, load as before.
    PendraAudioProcessor named;
    named.setPresetName (juce::String::fromUTF8 ("Ch\xC5\x93ur \xE2\x82\xAC"));
    PendraAudioProcessor target;
    watchdog.run ("non-ASCII preset name", [&] { loadState (target, saveState (named)); });
    EXPECT_EQ (target.getPresetName(), juce::String::fromUTF8 ("Ch\xC5\x93ur \xE2\x82\xAC"));

    // Raw UTF-8 (not escaped) in a state is valid text and loads too.
    auto rawText = savedText (named);
    rawText = rawText.replace ("presetName=\"", juce::String::fromUTF8 ("presetName=\"\xC3\xA9"));
    watchdog.run ("raw UTF-8 text", [&] { loadState (target, blobFromText (bytesOf (rawText))); });
    EXPECT_TRUE (target.getPresetName().startsWith (juce::String::fromUTF8 ("\xC3\xA9")));
}

//==============================================================================
// A corrupted session: one parameter element with two values. What the plug-in then saves
// is what its parameters hold, and a reload gives the same.
TEST (SavedStateBadInput, SavedStateHoldsExactlyTheValuesTheParametersTook)
{
    PendraAudioProcessor source;
    const auto text = savedText (source);

    struct Case { const char* what; const char* id; const char* attributes; float expected; };
    const Case cases[] = {
        { "two values, the first in range",  "band1_gain", "value=\"4.5\" value=\"-7.25\"", 4.5f },
        { "two values, then an id",          "band2_q",    "value=\"2\" id=\"band3_q\" value=\"8\"", 2.0f },
        { "out of range above",              "band0_gain", "value=\"99\"", 30.0f },
        { "out of range below",              "output",     "value=\"-1000\"", -24.0f },
        { "between the steps of a choice",   "band4_type", "value=\"2.6\"", 3.0f },
        { "a switch at 0.7",                 "band5_on",   "value=\"0.7\"", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The first element of the parameter in the live tree gets the corrupted attributes.
        const auto element = "<PARAM id=\"" + juce::String (c.id) + "\"";
        const auto start = text.indexOf (element);
        ASSERT_GE (start, 0);
        const auto end = text.indexOf (start, "/>");
        const auto corrupted = text.substring (0, start) + element + " " + c.attributes + text.substring (end);

        PendraAudioProcessor p;
        loadState (p, blobFromText (bytesOf (corrupted)));
        EXPECT_EQ (rawValue (p, c.id), c.expected);

        const auto saved = savedText (p);
        auto values = savedValues (saved);
        EXPECT_EQ (values[c.id], c.expected);
        const auto root = juce::parseXML (saved);
        ASSERT_NE (root, nullptr);
        int entries = 0;
        for (const auto* child : root->getChildByName ("PARAMETERS")->getChildIterator())
            if (child->getStringAttribute ("id") == c.id)
                entries += child->getNumAttributes() == 2 ? 1 : 100;
        EXPECT_EQ (entries, 1);

        // Every parameter's saved value is its live value, and a fresh processor reads the same.
        for (auto* param : p.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*> (param)->paramID;
            ASSERT_EQ (values[id], rawValue (p, id)) << id;
        }

        PendraAudioProcessor fresh;
        loadState (fresh, saveState (p));
        EXPECT_EQ (rawValues (fresh), rawValues (p));
        EXPECT_EQ (savedText (fresh), saved);
    }
}

// Unknown elements and attributes inside the parameter tree are dropped on load, so a later
// save is as small as a clean one; the editor's display settings are known and stay.
TEST (SavedStateBadInput, UnknownContentIsNotCarriedIntoLaterSaves)
{
    PendraAudioProcessor source;
    moveEveryParameter (source, 0.55f);
    source.setPresetName ("Keeper");
    source.apvts.state.setProperty ("uiWidth", 1400, nullptr);
    source.apvts.state.setProperty ("anaFreeze", true, nullptr);
    const auto clean = saveState (source);
    const auto text = savedText (source);

    // 2000 nested levels and 5000 stray attributes inside the live tree.
    juce::String nested;
    for (int i = 0; i < 2000; ++i)
        nested << "<DEEP level=\"" << i << "\">";
    for (int i = 0; i < 2000; ++i)
        nested << "</DEEP>";

    juce::String stray;
    for (int i = 0; i < 5000; ++i)
        stray << " stray" << i << "=\"" << i << "\"";

    const auto parametersOpen = text.indexOf ("<PARAMETERS ") + 12;
    const auto firstParam = text.indexOf ("<PARAM ");
    auto bloated = text.substring (0, parametersOpen) + stray.substring (1) + " " + text.substring (parametersOpen, firstParam)
                 + nested + "<PARAM id=\"band77_gain\" value=\"1\"/>" + text.substring (firstParam);
    bloated = bloated.replace ("<PARAM id=\"band3_freq\"", "<PARAM junk=\"1\" id=\"band3_freq\"");
    ASSERT_GT (bloated.getNumBytesAsUTF8(), 100000u);

    PendraAudioProcessor p;
    loadState (p, blobFromText (bytesOf (bloated)));
    PendraAudioProcessor fromClean;
    loadState (fromClean, clean);
    EXPECT_EQ (rawValues (p), rawValues (fromClean));

    const auto saved = saveState (p);
    EXPECT_EQ (saved, saveState (fromClean));
    const auto savedString = savedText (p);
    for (const char* gone : { "stray", "DEEP", "band77", "junk" })
        EXPECT_FALSE (savedString.contains (gone)) << gone;

    EXPECT_EQ (p.getPresetName(), "Keeper");
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiWidth"), 1400);
    EXPECT_TRUE ((bool) p.apvts.state.getProperty ("anaFreeze"));
}
