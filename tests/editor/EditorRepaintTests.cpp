#include "EditorTestSupport.h"

#include "engine/Parameters.h"

using quarl::test::EditorTest;
using Reveal = PendraAudioProcessorEditor::RevealState;

namespace
{
    // The window's own component: it sees every paint of the window, since paintOverChildren
    // runs for each one, and records the areas painted.
    class PaintCountingWindow : public juce::Component
    {
    public:
        explicit PaintCountingWindow (juce::Component& content)
        {
            setOpaque (true);
            setSize (1200, 720);
            addAndMakeVisible (content);
            content.setTopLeftPosition (0, 0);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        ~PaintCountingWindow() override
        {
            removeAllChildren();
            removeFromDesktop();
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            ++paints;
            painted = painted.getUnion (g.getClipBounds());
        }

        void reset()   { paints = 0; painted = {}; }

        int paints = 0;
        juce::Rectangle<int> painted;
    };

    // A child that draws nothing and counts how often it is asked to paint.
    struct PaintProbe : public juce::Component
    {
        PaintProbe()              { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override   { ++paints; }
        int paints = 0;
    };

    int maxChannelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    class EditorRepaintTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (quarl::test::hasDisplay());
            setParameter (makeBandParamId (0, bandActive), 1.0f);
            editor = makeEditor();
            window = std::make_unique<PaintCountingWindow> (*editor);
            ASSERT_TRUE (quarl::test::pumpUntil ([this] { return editor->getRevealState() == Reveal::Done; }, 5000));
            ASSERT_TRUE (editor->getBandPanel().isVisible());
        }

        void TearDown() override
        {
            window.reset();
            editor.reset();
        }

        // Pumps until the window has gone quietMs without a paint (at most timeoutMs).
        bool settle (int quietMs, int timeoutMs)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            while (juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
            {
                window->reset();
                quarl::test::pumpMessages (quietMs);

                if (window->paints == 0)
                    return true;
            }

            return false;
        }

        std::unique_ptr<PendraAudioProcessorEditor> editor;
        std::unique_ptr<PaintCountingWindow> window;
    };
}

TEST_F (EditorRepaintTest, ASpectrumFrameRecompositesTheBandPanelWithoutRepaintingItsChildren)
{
    auto& panel = editor->getBandPanel();
    PaintProbe probe;
    panel.addAndMakeVisible (probe);
    probe.setBounds (panel.getLocalBounds().reduced (20).withHeight (10));

    ASSERT_TRUE (quarl::test::pumpUntil ([&] { return probe.paints > 0; }, 3000));
    ASSERT_TRUE (settle (300, 10000));
    probe.paints = 0;

    for (int frame = 0; frame < 10; ++frame)
    {
        editor->getAnalyser().repaint();
        quarl::test::pumpMessages (30);
    }

    // The window did repaint the whole spectrum, panel included, yet none of the panel's children ran.
    EXPECT_GT (window->paints, 0);
    EXPECT_TRUE (window->painted.contains (panel.getBoundsInParent()));
    EXPECT_EQ (probe.paints, 0);

    // A child that changes paints again, once.
    window->reset();
    probe.repaint();
    ASSERT_TRUE (quarl::test::pumpUntil ([&] { return window->paints > 0; }, 3000));
    quarl::test::pumpMessages (50);
    EXPECT_GE (probe.paints, 1);

    panel.removeChildComponent (&probe);
}

TEST_F (EditorRepaintTest, TheBufferedPanelLooksAsThePanelPaintedDirectly)
{
    auto& panel = editor->getBandPanel();
    const auto area = panel.getBoundsInParent();
    ASSERT_TRUE (settle (300, 10000));

    ASSERT_NE (panel.getCachedComponentImage(), nullptr);
    const auto buffered = editor->createComponentSnapshot (area);
    panel.setBufferedToImage (false);
    const auto direct = editor->createComponentSnapshot (area);
    panel.setBufferedToImage (true);

    quarl::test::saveTestImage (buffered, "editor_band_panel_buffered.png");

    int worst = 0;

    for (int y = 0; y < direct.getHeight(); ++y)
        for (int x = 0; x < direct.getWidth(); ++x)
            worst = juce::jmax (worst, maxChannelDifference (buffered.getPixelAt (x, y), direct.getPixelAt (x, y)));

    // Compositing through the image rounds each channel once more at most.
    EXPECT_LE (worst, 2);

    // And it is the panel, not the spectrum behind it: its fill is the grey of the plate.
    const auto plate = buffered.getPixelAt (direct.getWidth() / 2, 4);
    EXPECT_LT (maxChannelDifference (plate, juce::Colour (0xFF353534)), 24) << plate.toDisplayString (true);
}

TEST_F (EditorRepaintTest, AnIdleEditorDoesNotRepaint)
{
    // Nothing plays and nothing moves: once the spectrum has settled, nothing is painted at all.
    // Windows of other programs on the same display may expose this one now and then, so the
    // proof is a stretch of 1.5 s without a single paint, which any periodic repaint would break.
    EXPECT_TRUE (settle (1500, 15000)) << "still repainting: " << window->paints << " paints, last over "
                                       << window->painted.toString();

    EXPECT_FALSE (editor->isFrameCallbackAttached());
}

TEST_F (EditorRepaintTest, TheFrameCallbackIsReleasedOnlyOnceTheIntroHasEnded)
{
    auto fresh = makeEditor();
    EXPECT_TRUE (fresh->isFrameCallbackAttached());

    ASSERT_TRUE (quarl::test::pumpUntil ([this] { return ! editor->isFrameCallbackAttached(); }, 3000));
    EXPECT_EQ (editor->getRevealState(), Reveal::Done);
}
