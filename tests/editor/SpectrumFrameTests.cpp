// Once the intro has ended, the analyser keeps its area as one opaque picture, drawn on a thread
// of its own frame after frame where the traces move. These tests hold it to the picture drawn
// directly over the background (the intro's way of drawing), frame after frame, at two scales,
// and to its repaint requests: a window that repaints only what was asked shows the same.

#include "EditorTestSupport.h"

#include "framework/GlassTestImages.h"
#include "framework/TraceRasteriser.h"

#include <atomic>
#include <thread>

#include "../../bench/MusicLikeSignal.h"

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;
using quarl::test::TestWindow;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocksPerTick = 3;
    constexpr int introFrames = 33;

    struct Case
    {
        const char* name;
        float pixelScale;
        bool showBoth;
    };

    void PrintTo (const Case& c, std::ostream* out)   { *out << c.name; }

    const Case cases[] = {
        { "post_at_1", 1.0f, false },
        { "pre_and_post_at_1", 1.0f, true },
        { "pre_and_post_at_1_5", 1.5f, true },
    };

    // An editor in a real window whose intro, audio and analyser ticks are all driven here.
    class FramedAnalyser : public EditorTest
    {
    protected:
        std::unique_ptr<PendraAudioProcessorEditor> editor;
        std::unique_ptr<TestWindow> window;
        MusicLikeSignal signal { rate };
        juce::AudioBuffer<float> buffer { 2, blockSize };

        void open (bool showBoth)
        {
            setDisplay (ids::anaShowBoth, showBoth);
            processor.prepareToPlay (rate, blockSize);
            editor = makeEditor();
            editor->setSize (1200, 720);
            window = std::make_unique<TestWindow> (*editor, 1200, 720);
            analyser().stopTimer();
            editor->getGraph().stopTimer();

            for (int frame = 0; frame < introFrames; ++frame)
                editor->onVBlank (100.0 + frame / 60.0);
        }

        void TearDown() override
        {
            window.reset();
            editor.reset();
        }

        pendra::ui::SpectrumAnalyzer& analyser()   { return editor->getAnalyser(); }

        // Installed on the analyser, which owns it until it is taken off.
        quarl::test::RepaintRequests* recordRepaints()
        {
            auto* requests = new quarl::test::RepaintRequests (analyser());
            analyser().setCachedComponentImage (requests);
            return requests;
        }

        // One analyser tick of music (or of silence, which lets the traces fall).
        void tick (bool music)
        {
            juce::MidiBuffer midi;

            for (int block = 0; block < blocksPerTick; ++block)
            {
                if (music)
                    signal.render (buffer);
                else
                    buffer.clear();

                processor.processBlock (buffer, midi);
            }

            analyser().timerCallback();
            analyser().waitForFrame();
        }

        juce::Image area (float scale)
        {
            return editor->createComponentSnapshot (analyser().getBounds(), true, scale);
        }

        // The same state drawn as during the intro: the editor's background, the traces over it.
        juce::Image drawnDirectly (float scale)
        {
            analyser().setBackdropSource (nullptr);
            EXPECT_FALSE (analyser().isOpaque());
            auto image = area (scale);
            editor->applyRevealProgress();
            EXPECT_TRUE (analyser().isOpaque());
            return image;
        }
    };

    class FramedAnalyserCases : public FramedAnalyser,
                                public ::testing::WithParamInterface<Case>
    {
    };
}

TEST_P (FramedAnalyserCases, FrameAfterFrameLooksAsTheTracesDrawnDirectly)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    const auto& c = GetParam();
    open (c.showBoth);
    ASSERT_TRUE (analyser().isOpaque());

    // The first paint at a scale builds the picture; every tick after it redraws only part.
    area (c.pixelScale);
    int worst = 0;

    for (int t = 0; t < 100; ++t)
    {
        // Music, then silence (the traces fall and the peaks hold), then music again with the
        // other trace switched.
        tick (t < 50 || t >= 75);

        if (t == 75)
            analyser().setShowBoth (! c.showBoth);

        if (t % 12 != 11 && t != 99)
            continue;

        SCOPED_TRACE (t);
        const auto framed = area (c.pixelScale);
        const auto direct = drawnDirectly (c.pixelScale);

        // The direct drawing cleared the picture: build it again, and go on from there.
        area (c.pixelScale);

        const auto difference = quarl::test::imageDifference (framed, direct, false, 16);
        worst = juce::jmax (worst, difference.worst);

        if (difference.worst > 0)
        {
            quarl::test::saveTestImage (framed, juce::String ("spectrum_frame_") + c.name + ".png");
            quarl::test::saveTestImage (difference.picture, juce::String ("spectrum_frame_") + c.name + "_difference.png");
        }

        EXPECT_LE (difference.worst, 1);
    }

    std::printf ("[ spectrum frame %s: worst difference %d ]\n", c.name, worst);
}

INSTANTIATE_TEST_SUITE_P (Cases, FramedAnalyserCases, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& c) { return std::string (c.param.name); });

// A window that repaints only the areas the analyser asks for shows what a whole paint shows,
// and the areas asked for are a small part of the spectrum.
TEST_F (FramedAnalyser, RepaintRequestsCoverEveryChangedPixelAndLittleElse)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    open (true);

    auto& spectrum = analyser();
    auto* requests = recordRepaints();

    auto whole = [&spectrum]
    {
        return spectrum.createComponentSnapshot (spectrum.getLocalBounds(), true, 1.0f);
    };

    // The first paint asks for the pictures; once built they are shown whole.
    whole();
    spectrum.waitForFrame();
    auto screen = whole();
    const double wholeArea = (double) spectrum.getWidth() * spectrum.getHeight();
    double requestedArea = 0.0;
    int requestingTicks = 0;

    for (int t = 0; t < 80; ++t)
    {
        requests->areas.clear();
        requests->everything = false;
        tick (t < 60);

        ASSERT_FALSE (requests->everything) << t;

        if (! requests->areas.isEmpty())
        {
            ++requestingTicks;
            for (const auto& r : requests->areas)
                requestedArea += (double) r.getWidth() * r.getHeight();
        }

        {
            juce::Graphics g (screen);
            g.reduceClipRegion (requests->areas);

            if (! g.isClipEmpty())
                spectrum.paint (g);
        }

        if (t % 8 == 7)
        {
            SCOPED_TRACE (t);
            EXPECT_EQ (quarl::test::maxImageDifference (screen, whole()), 0);
        }
    }

    spectrum.setCachedComponentImage (nullptr);

    ASSERT_GT (requestingTicks, 60);
    const double share = requestedArea / requestingTicks / wholeArea;
    std::printf ("[ repainted per tick: %.1f %% of the spectrum ]\n", share * 100.0);
    EXPECT_LT (share, 0.5);
}

// The intro's last step brings the opacity to exactly one, after steps that round to it: the
// area is drawn as one picture from then on, whatever came before.
TEST_F (FramedAnalyser, FullOpacityAfterNearlyFullDrawsTheAreaAsOnePicture)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    open (false);
    ASSERT_TRUE (analyser().isOpaque());

    analyser().setOpacity (0.99999f);
    EXPECT_FALSE (analyser().isOpaque());
    analyser().setOpacity (1.0f);
    EXPECT_TRUE (analyser().isOpaque());

    analyser().setOpacity (0.5f);
    EXPECT_FALSE (analyser().isOpaque());
    analyser().setOpacity (1.0f);
    EXPECT_TRUE (analyser().isOpaque());
}

// A hidden analyser draws no frames and asks for no repaints; shown again, its next paint brings
// the newest traces.
TEST_F (FramedAnalyser, HiddenWindowDrawsNoFramesAndShowsTheNewestTracesWhenBack)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    open (false);

    auto& spectrum = analyser();
    auto* requests = recordRepaints();
    area (1.0f);    // builds the picture

    for (int t = 0; t < 5; ++t)
        tick (true);

    // A frame drawn before the window was hidden may still be shown.
    editor->setVisible (false);
    tick (true);
    requests->areas.clear();
    requests->everything = false;

    for (int t = 0; t < 20; ++t)
        tick (true);

    EXPECT_TRUE (requests->areas.isEmpty());
    EXPECT_FALSE (requests->everything);
    spectrum.setCachedComponentImage (nullptr);

    editor->setVisible (true);
    area (1.0f);    // this paint hands the newest traces to the frame
    analyser().waitForFrame();

    EXPECT_EQ (quarl::test::maxImageDifference (area (1.0f), drawnDirectly (1.0f)), 0);
}

// A frame whose thread cannot start (here: a stack larger than the address space) is drawn on the
// calling thread at once, as the frame thread would draw it, and nothing waits for it.
TEST (SpectrumFrameThread, FramesAreDrawnOnTheCallingThreadWhenTheThreadCannotStart)
{
    using pendra::ui::SpectrumFrame;
    using pendra::ui::TraceScene;
    constexpr int width = 300, height = 120;

    auto painter = [] (const pendra::ui::TraceCanvas& canvas, const TraceScene& scene)
    {
        thread_local orvex::ui::TraceRasteriser rasteriser;
        thread_local orvex::ui::TraceRasteriser::Polyline line;
        line.clear();

        for (const auto& p : scene.main)
            line.push_back (p * canvas.pixelScale);

        rasteriser.begin (canvas.deviceWidth, canvas.deviceHeight);
        rasteriser.addStroke (line, 1.3f * canvas.pixelScale, canvas.pixelScale, juce::Colours::white.getPixelARGB());
        rasteriser.draw (canvas.pixels, canvas.area, canvas.origin);
    };

    auto sceneOf = [] (float phase)
    {
        TraceScene scene;
        scene.width = width;
        scene.height = height;

        for (int i = 0; i < pendra::ui::spectrumPointCount; ++i)
        {
            const float x = (float) i * (float) width / (float) (pendra::ui::spectrumPointCount - 1);
            scene.main[(size_t) i] = scene.peak[(size_t) i] = { x, 60.0f + 40.0f * std::sin (x * 0.05f + phase) };
        }

        return scene;
    };

    juce::Component owner;
    owner.setSize (width, height);
    juce::Image backdrop (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Graphics (backdrop).fillAll (juce::Colour (0xFF202830));
    const std::vector<juce::PixelARGB> noFill ((size_t) height, juce::PixelARGB (0, 0, 0, 0));

    SpectrumFrame threadless (owner, painter, std::numeric_limits<size_t>::max() / 2);
    SpectrumFrame threaded (owner, painter);

    auto shown = [&] (SpectrumFrame& frame)
    {
        juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        frame.paint (g, owner.getLocalBounds());
        return image;
    };

    for (auto* frame : { &threadless, &threaded })
        frame->rebuild (backdrop, 1.0f, 0, noFill, sceneOf (0.0f));

    for (int step = 1; step <= 3; ++step)
    {
        SCOPED_TRACE (step);
        const auto scene = sceneOf ((float) step);
        threadless.submit (scene);
        const auto drawnAtOnce = shown (threadless);

        threaded.submit (scene);
        threaded.finishDrawing();
        EXPECT_EQ (quarl::test::maxImageDifference (drawnAtOnce, shown (threaded)), 0);
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    threadless.finishDrawing();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 50.0);
}

// Releasing the pictures while a build is drawn and another waits: the one drawn finishes, the
// waiting one never starts, and nothing is drawn after the release.
TEST (SpectrumFrameThread, ReleaseStartsNoBuildThatWasWaiting)
{
    using pendra::ui::SpectrumFrame;
    using pendra::ui::TraceScene;
    constexpr int width = 120, height = 60;

    std::atomic<int> drawn { 0 };
    juce::WaitableEvent entered, gate (true);

    auto painter = [&] (const pendra::ui::TraceCanvas&, const TraceScene&)
    {
        ++drawn;
        entered.signal();
        gate.wait (5000);
    };

    juce::Component owner;
    owner.setSize (width, height);
    const std::vector<juce::PixelARGB> noFill ((size_t) height, juce::PixelARGB (0, 0, 0, 0));
    juce::Image first (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Image second (juce::Image::RGB, width, height, true, juce::SoftwareImageType());

    TraceScene scene;
    scene.width = width;
    scene.height = height;

    for (int i = 0; i < pendra::ui::spectrumPointCount; ++i)
        scene.main[(size_t) i] = scene.peak[(size_t) i] = { (float) i * (float) width / (float) (pendra::ui::spectrumPointCount - 1), 30.0f };

    SpectrumFrame frame (owner, painter);
    frame.rebuild (first, 1.0f, 0, noFill, scene);
    ASSERT_TRUE (entered.wait (5000));

    // Asked for while the first is being drawn: it waits.
    frame.rebuild (second, 1.0f, 0, noFill, scene);

    std::thread opener ([&gate] { juce::Thread::sleep (50); gate.signal(); });
    frame.release();
    opener.join();

    juce::Thread::sleep (100);
    EXPECT_EQ (drawn.load(), 1);
    EXPECT_FALSE (frame.isReady());
    EXPECT_FALSE (frame.isValid());
}
