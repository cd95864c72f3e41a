#include "EditorTestSupport.h"

#include "framework/GlassPainters.h"
#include "graph/ThemePalette.h"

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;
using quarl::test::TestWindow;
using Reveal = PendraAudioProcessorEditor::RevealState;

namespace
{
    constexpr double frame = 1.0 / 60.0;
    constexpr double t0 = 100.0;

    // Stage k starts 40 k ms in and lasts 280 ms; it stands (1 - ease(progress)) x 8 px low.
    float expectedOffset (float elapsedMs, int stage)
    {
        return (1.0f - orvex::glass::easeOut ((elapsedMs - 40.0f * (float) stage) / 280.0f)) * 8.0f;
    }

    float offsetOf (const juce::Component& c)   { return c.getTransform().getTranslationY(); }

    bool argbEquals (juce::Colour a, juce::Colour b)   { return a.getARGB() == b.getARGB(); }

    class EditorIntroTest : public EditorTest
    {
    protected:
        void show()
        {
            ASSERT_TRUE (quarl::test::hasDisplay());
            window = std::make_unique<TestWindow> (*editor, 1200, 720);
            ASSERT_TRUE (editor->isShowing());
        }

        void TearDown() override
        {
            window.reset();
            editor.reset();
        }

        std::unique_ptr<PendraAudioProcessorEditor> editor = makeEditor();
        std::unique_ptr<TestWindow> window;
    };
}

TEST_F (EditorIntroTest, BeforeItShowsEverythingWaitsTransparentAndEightPixelsLow)
{
    EXPECT_EQ (editor->getRevealState(), Reveal::Pending);

    for (juce::Component* c : { (juce::Component*) &editor->getToolbar(), (juce::Component*) &editor->getBandPanel() })
    {
        EXPECT_FLOAT_EQ (c->getAlpha(), 0.0f);
        EXPECT_FLOAT_EQ (offsetOf (*c), 8.0f);
        EXPECT_NE (c->getCachedComponentImage(), nullptr);   // buffered while the intro runs
    }

    EXPECT_FLOAT_EQ (offsetOf (editor->getGraph()), 8.0f);
    EXPECT_FLOAT_EQ (offsetOf (editor->getAnalyser()), 8.0f);

    // Frames while not showing change nothing.
    editor->onVBlank (t0);
    EXPECT_EQ (editor->getRevealState(), Reveal::Pending);

    // Only the window background is painted: the cache exists but is not drawn yet.
    juce::Image image (juce::Image::ARGB, 1200, 720, true);
    {
        juce::Graphics g (image);
        editor->paint (g);
    }
    EXPECT_TRUE (editor->getBackgroundCache().isValid());
    EXPECT_TRUE (argbEquals (image.getPixelAt (600, 300), pendra::ui::ThemePalette::windowBackground));
    EXPECT_TRUE (argbEquals (image.getPixelAt (20, 700), pendra::ui::ThemePalette::windowBackground));
}

TEST_F (EditorIntroTest, SixtyHertzFramesBringTheStagesInAtTheirTimesAndEndAtTheFirstFrameAfter520Ms)
{
    show();
    auto& toolbar = editor->getToolbar();
    auto& graph = editor->getGraph();
    auto& panel = editor->getBandPanel();

    editor->onVBlank (t0);   // the first frame shows the start of every stage
    EXPECT_EQ (editor->getRevealState(), Reveal::Running);
    EXPECT_FLOAT_EQ (editor->getRevealElapsedMs(), 0.0f);
    EXPECT_FLOAT_EQ (toolbar.getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (offsetOf (toolbar), 8.0f);

    for (int n = 1; n <= 31; ++n)
    {
        SCOPED_TRACE (n);
        editor->onVBlank (t0 + n * frame);
        const float elapsed = (float) (n * 1000.0 / 60.0);
        EXPECT_NEAR (editor->getRevealElapsedMs(), elapsed, 0.01f);
        EXPECT_EQ (editor->getRevealState(), Reveal::Running);

        EXPECT_NEAR (offsetOf (toolbar), expectedOffset (elapsed, 0), 1.0e-4f);
        EXPECT_NEAR (offsetOf (graph), expectedOffset (elapsed, 1), 1.0e-4f);
        EXPECT_NEAR (offsetOf (panel), expectedOffset (elapsed, 2), 1.0e-4f);
        EXPECT_EQ (juce::roundToInt (toolbar.getAlpha() * 255.0f),
                   juce::roundToInt (orvex::glass::easeOut (elapsed / 280.0f) * 255.0f));

        // 17 frames = 283 ms >= 280: the toolbar stands; 20 = 333 >= 320: the graph area; 22 = 367 >= 360: the panel.
        EXPECT_EQ (toolbar.getTransform().isIdentity(), n >= 17);
        EXPECT_EQ (graph.getTransform().isIdentity(), n >= 20);
        EXPECT_EQ (panel.getTransform().isIdentity(), n >= 22);
    }

    editor->onVBlank (t0 + 32 * frame);   // 533 ms: the first frame at or after 520 ms
    EXPECT_EQ (editor->getRevealState(), Reveal::Done);

    for (juce::Component* c : { (juce::Component*) &toolbar, (juce::Component*) &panel })
    {
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (c->getTransform().isIdentity());
    }

    // The toolbar paints directly again; the panel, lying over the spectrum, stays buffered.
    EXPECT_EQ (toolbar.getCachedComponentImage(), nullptr);
    EXPECT_NE (panel.getCachedComponentImage(), nullptr);

    EXPECT_TRUE (graph.getTransform().isIdentity());
    EXPECT_TRUE (editor->getAnalyser().getTransform().isIdentity());
}

TEST_F (EditorIntroTest, ALateFrameAdvancesAtMost50MsAndAHiddenWindowPausesTheIntro)
{
    show();
    editor->onVBlank (t0);
    editor->onVBlank (t0 + 0.1);   // 100 ms late: counts 50
    EXPECT_FLOAT_EQ (editor->getRevealElapsedMs(), 50.0f);

    editor->onVBlank (t0 + 0.3);   // 200 ms late: counts 50
    EXPECT_FLOAT_EQ (editor->getRevealElapsedMs(), 100.0f);

    window->get().setVisible (false);
    ASSERT_FALSE (editor->isShowing());
    editor->onVBlank (t0 + 0.4);
    editor->onVBlank (t0 + 5.0);
    EXPECT_FLOAT_EQ (editor->getRevealElapsedMs(), 100.0f);

    // The first frame after it shows again counts one 60 Hz frame, whatever time has passed.
    window->get().setVisible (true);
    editor->onVBlank (t0 + 9.0);
    EXPECT_NEAR (editor->getRevealElapsedMs(), 100.0f + 16.666666f, 1.0e-3f);
    EXPECT_EQ (editor->getRevealState(), Reveal::Running);
}

TEST_F (EditorIntroTest, WithoutFramesTheIntroIsFinished600MsAfterTheEditorBeganShowing)
{
    // Not showing: the wait does not start.
    editor->finishRevealIfOverdue (1000.0);
    editor->finishRevealIfOverdue (5000.0);
    EXPECT_EQ (editor->getRevealState(), Reveal::Pending);

    show();
    editor->finishRevealIfOverdue (10000.0);
    editor->finishRevealIfOverdue (10599.0);
    EXPECT_EQ (editor->getRevealState(), Reveal::Pending);

    editor->finishRevealIfOverdue (10600.0);
    EXPECT_EQ (editor->getRevealState(), Reveal::Done);
    EXPECT_FLOAT_EQ (editor->getToolbar().getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->getBandPanel().getAlpha(), 1.0f);
    EXPECT_TRUE (editor->getGraph().getTransform().isIdentity());
    EXPECT_EQ (editor->getToolbar().getCachedComponentImage(), nullptr);
}

TEST_F (EditorIntroTest, InARealWindowTheIntroEndsOnItsOwn)
{
    show();
    EXPECT_TRUE (quarl::test::pumpUntil ([this] { return editor->getRevealState() == Reveal::Done; }, 5000));
    EXPECT_FLOAT_EQ (editor->getToolbar().getAlpha(), 1.0f);
}

//==============================================================================
TEST_F (EditorIntroTest, BackgroundCacheFollowsPixelScaleSizeAndRange)
{
    show();
    editor->finishRevealIfOverdue (0.0);
    editor->finishRevealIfOverdue (1000.0);
    ASSERT_EQ (editor->getRevealState(), Reveal::Done);

    // Scale 1.5 over a 1200 x 676 graph area: 1800 x 1014 pixels.
    juce::Image scaled (juce::Image::ARGB, 1800, 1080, true);
    {
        juce::Graphics g (scaled);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        editor->paint (g);
    }
    const auto cacheAt15 = editor->getBackgroundCache();
    EXPECT_EQ (cacheAt15.getWidth(), 1800);
    EXPECT_EQ (cacheAt15.getHeight(), 1014);
    quarl::test::saveTestImage (scaled, "editor_background_scale_1_5.png");

    // The toolbar band is plain window background; the graph area is the glass panel, drawn
    // from the cache: a pixel matches the cache at the same device position.
    EXPECT_TRUE (argbEquals (scaled.getPixelAt (900, 30), pendra::ui::ThemePalette::windowBackground));
    EXPECT_FALSE (argbEquals (scaled.getPixelAt (900, 600), pendra::ui::ThemePalette::windowBackground));
    const int probeX = 900, probeY = 600;   // device pixels; the cache starts at 44 x 1.5 = 66
    const auto fromCache = cacheAt15.getPixelAt (probeX, probeY - 66);
    const auto painted = scaled.getPixelAt (probeX, probeY);
    EXPECT_NEAR (painted.getRed(), fromCache.getRed(), 2);
    EXPECT_NEAR (painted.getGreen(), fromCache.getGreen(), 2);
    EXPECT_NEAR (painted.getBlue(), fromCache.getBlue(), 2);

    // Unchanged: the cache is reused.
    {
        juce::Image again (juce::Image::ARGB, 1800, 1080, true);
        juce::Graphics g (again);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        editor->paint (g);
    }
    EXPECT_TRUE (editor->getBackgroundCache() == cacheAt15);

    juce::Image plain (juce::Image::ARGB, 1200, 720, true);
    const auto paintPlain = [&]
    {
        juce::Graphics g (plain);
        editor->paint (g);
    };

    paintPlain();
    EXPECT_EQ (editor->getBackgroundCache().getWidth(), 1200);
    EXPECT_EQ (editor->getBackgroundCache().getHeight(), 676);
    const auto atOne = editor->getBackgroundCache();

    setDisplay (ids::dispRangeDb, 0);   // 3 dB: the grid changes
    editor->applyDisplayOptions();
    EXPECT_FLOAT_EQ (editor->getGraph().getDisplayRange(), 3.0f);
    paintPlain();
    EXPECT_FALSE (editor->getBackgroundCache() == atOne);

    editor->setSize (1000, 600);
    plain = juce::Image (juce::Image::ARGB, 1000, 600, true);
    paintPlain();
    EXPECT_EQ (editor->getBackgroundCache().getWidth(), 1000);
    EXPECT_EQ (editor->getBackgroundCache().getHeight(), 556);
}

TEST_F (EditorIntroTest, BackgroundHasItsGlowGridAndHairline)
{
    juce::Image cache (juce::Image::ARGB, 1200, 676, true);
    {
        juce::Graphics g (cache);
        editor->renderBackground (g, 1200.0f, 676.0f);
    }
    quarl::test::saveTestImage (cache, "editor_background.png");

    const auto centre = cache.getPixelAt (660, 304);   // the glow centre (0.55 W, 0.45 H)
    const auto corner = cache.getPixelAt (4, 670);
    const auto background = pendra::ui::ThemePalette::graphBackground;

    // The warm glow lifts the red channel at its centre well above the plain background and the corner.
    EXPECT_GT (centre.getRed(), background.getRed() + 12);
    EXPECT_GT (centre.getRed(), corner.getRed() + 12);
    EXPECT_GT (centre.getRed(), centre.getBlue());

    // The hairline along the top is brightest in the middle and fades out at both ends.
    const auto top = [&] (int x) { return cache.getPixelAt (x, 0).getRed(); };
    EXPECT_GT (top (600), top (60) + 8);
    EXPECT_GT (top (600), top (1195) + 8);
}
