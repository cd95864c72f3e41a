/*
 * Checks how two environment variable values select a rendering engine. The value parsing and the
 * engine choice are tested as plain functions on literal strings, so those tests touch neither the
 * environment nor a window. The last test runs the whole path on a real desktop window: the
 * variables must be set before applyTo is called, and the window needs a peer before a decision
 * can be made.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "framework/RendererPolicy.h"

#include <cstdlib>

using orvex::ui::RendererPolicy;

namespace
{
    const char* const forceVariable = "ORVEX_FORCE_SOFTWARE_RENDERER";
    const char* const nativeVariable = "ORVEX_ENABLE_NATIVE_RENDERER";
}

TEST (RendererPolicy, ValuesCountAsOnWhenTheyReadAsNonZeroIntegers)
{
    // The expected results are those of a leading-integer parse: blanks and a sign are passed
    // over, then digits count up to the first other character. So " 2x" reads as 2, while "0x10"
    // stops at the x and reads as 0. A number too large for 64 bits still counts as on.
    const std::pair<const char*, bool> cases[] {
        { "1", true }, { "-1", true }, { "+7", true }, { " 2x", true }, { "\t 3", true }, { "007", true },
        { "0", false }, { "-0", false }, { "000", false }, { "0x10", false }, { "yes", false }, { "true", false },
        { "", false }, { " ", false }, { "-", false }, { "x1", false }, { "99999999999999999999", true },
    };

    for (const auto& [value, on] : cases)
        EXPECT_EQ (RendererPolicy::isNonZero (value), on) << "'" << value << "'";
}

TEST (RendererPolicy, ChoiceForEachCombinationOfTheTwoVariables)
{
    const juce::StringArray windows { "Software Renderer", "Direct2D" };
    const juce::StringArray mac { "Software Renderer", "CoreGraphics Renderer" };
    const juce::StringArray linuxOnly { "Software Renderer" };
    const juce::StringArray nativeFirst { "Direct2D", "Software Renderer" };

    // The expected value is an index into the engine list, or -1 for no change. A force value that
    // reads as non-zero wins over the native request.
    struct Case { const char* force; const char* native; const juce::StringArray* engines; int expected; };
    const Case cases[] {
        { "",    "",    &windows, 0 },
        { "",    "1",   &windows, 1 },
        { "1",   "1",   &windows, 0 },
        { "-1",  "1",   &windows, 0 },
        { " 2x", "1",   &windows, 0 },
        { "0",   "1",   &windows, 1 },
        { "yes", "1",   &windows, 1 },   // "yes" reads as 0, so it does not force
        { "",    "yes", &windows, 0 },
        { "",    "0",   &windows, 0 },
        { "",    "-1",  &windows, 1 },
        { "",    " 2x", &windows, 1 },
        { "0",   "0",   &windows, 0 },
        { "",    "1",   &mac, 1 },
        { "1",   "",    &mac, 0 },
        { "",    "1",   &linuxOnly, -1 },    // native wanted, none offered: keep the current engine
        { "",    "",    &linuxOnly, 0 },
        { "",    "",    &nativeFirst, 1 },
        { "",    "1",   &nativeFirst, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RendererPolicy::chooseEngine (*c.engines, c.force, c.native), c.expected)
            << "force '" << c.force << "' native '" << c.native << "' engines " << c.engines->joinIntoString (", ");

    // Names match exactly, case included; without a software engine nothing changes.
    EXPECT_EQ (RendererPolicy::chooseEngine ({ "software renderer", "direct2d" }, "", "1"), -1);
    EXPECT_EQ (RendererPolicy::chooseEngine ({ "software renderer", "direct2d" }, "", ""), -1);
    EXPECT_EQ (RendererPolicy::chooseEngine ({}, "", ""), -1);
}

TEST (RendererPolicy, AppliesOnceTheWindowHasAPeerAndOnlyOnce)
{
    if (! quarl::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // Both variables are pinned, because a force value inherited from the shell would win over the
    // native request.
    const quarl::test::ScopedEnvironmentVariable force (forceVariable, nullptr);
    const quarl::test::ScopedEnvironmentVariable native (nativeVariable, "1");

    juce::Component editor;
    editor.setSize (200, 100);
    RendererPolicy policy;

    EXPECT_FALSE (policy.applyTo (editor)); // no peer yet: try again later

    editor.addToDesktop (0);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto engineBefore = peer->getCurrentRenderingEngine();

    // Native asked for, but this platform's peer offers only the software renderer: it stays.
    EXPECT_TRUE (policy.applyTo (editor));
    EXPECT_EQ (peer->getCurrentRenderingEngine(), engineBefore);
    // The peer is still there, but this policy has already made its one decision.
    EXPECT_FALSE (policy.applyTo (editor));

    // A fresh policy (a new editor window) decides again from the environment.
    const quarl::test::ScopedEnvironmentVariable forceOn (forceVariable, "1");
    RendererPolicy another;
    EXPECT_TRUE (another.applyTo (editor));
    // Compared by name, since the order of the engine list is up to the platform.
    EXPECT_EQ (peer->getAvailableRenderingEngines()[peer->getCurrentRenderingEngine()], "Software Renderer");

    // This deletes the peer, so the peer pointer must not be used below.
    editor.removeFromDesktop();
}
