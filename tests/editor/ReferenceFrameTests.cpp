// The whole editor rendered from fixed inputs and compared pixel by pixel with pictures kept in
// tests/data/reference: any change to how the window is drawn must leave what the user sees alone.
// Each scene is rendered twice, as a snapshot and into ARGB pixels as a window may hold them, and
// written to build/tests/reference_<name>.png and reference_<name>_argb.png; a failing
// comparison writes the difference (16 times amplified) beside it.

#include "EditorTestSupport.h"

#include "engine/Parameters.h"
#include "framework/GlassTestImages.h"

#include "../../bench/MusicLikeSignal.h"

namespace ids = pendra::ui::displayIds;
using quarl::test::EditorTest;
using quarl::test::TestWindow;
using Reveal = PendraAudioProcessorEditor::RevealState;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocksPerTick = 3;      // 16 ms of audio per analyser tick
    constexpr int analyserTicks = 90;
    constexpr double frameSeconds = 1.0 / 60.0;

    struct Scene
    {
        const char* name;
        int width, height;
        float pixelScale;
        bool busyLayout;     // 24 bands of every shape, the selected one dynamic
        bool showBoth;       // pre and post traces together
        int introFrames;     // 60 Hz frames shown; 33 ends the intro
    };

    void PrintTo (const Scene& scene, std::ostream* out)   { *out << scene.name; }

    constexpr int introDone = 33;

    const Scene scenes[] = {
        { "default_pre_and_post", 1200, 720, 1.0f, false, true, introDone },
        { "busy_24_bands", 1200, 720, 1.0f, true, false, introDone },
        { "intro_last_frame", 1200, 720, 1.0f, false, false, 32 },
        { "intro_halfway", 1200, 720, 1.0f, false, false, 15 },
        { "scale_1_5_window", 1800, 1080, 1.0f, true, true, introDone },
        { "scale_1_5_pixels", 1200, 720, 1.5f, false, true, introDone },
    };

    void setPlain (PendraAudioProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    constexpr int dynamicBand = 9;

    void setBusyLayout (PendraAudioProcessor& p)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setPlain (p, makeBandParamId (b, bandActive), 1.0f);
            setPlain (p, makeBandParamId (b, bandType), (float) (b % 6));
            setPlain (p, makeBandParamId (b, bandFreq), 25.0f * std::pow (2.0f, (float) b * 0.41f));
            setPlain (p, makeBandParamId (b, bandGain), (b % 2 == 0 ? 1.0f : -1.0f) * (2.0f + (float) (b % 5) * 2.5f));
            setPlain (p, makeBandParamId (b, bandQ), 0.5f + (float) (b % 4) * 1.2f);
            setPlain (p, makeBandParamId (b, bandSlope), (float) (b % 5));
        }

        // A bell that the kick pushes down.
        setPlain (p, makeBandParamId (dynamicBand, bandType), (float) shapeBell);
        setPlain (p, makeBandParamId (dynamicBand, bandGain), 6.0f);
        setPlain (p, makeBandParamId (dynamicBand, bandDyn), 1.0f);
        setPlain (p, makeBandParamId (dynamicBand, bandDynThresh), -40.0f);
        setPlain (p, makeBandParamId (dynamicBand, bandDynRange), -12.0f);
    }

    // The editor painted straight into ARGB pixels at the given scale, as a window does whose
    // pixels are ARGB (X11 on 32-bit shared memory): opaque RGB pictures reach it through the
    // RGB-to-ARGB copy, where a snapshot (RGB, as the editor is opaque) copies them as they are.
    juce::Image paintIntoArgb (juce::Component& component, float pixelScale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * pixelScale),
                           juce::roundToInt ((float) component.getHeight() * pixelScale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        component.paintEntireComponent (g, true);
        return image;
    }

    // The editor of a fresh processor in a real window; every tick of the intro, the audio, the
    // analyser and the graph is driven here, none by a timer.
    struct RenderedScene
    {
        std::unique_ptr<PendraAudioProcessorEditor> editor;
        std::unique_ptr<TestWindow> window;
        juce::Image image, argbImage;
        juce::Image withoutTraces;    // the same scene with the analyser hidden

        RenderedScene (PendraAudioProcessor& p, const Scene& scene)
        {
            if (scene.busyLayout)
                setBusyLayout (p);

            pendra::ui::writeDisplayProperty (p, ids::anaShowBoth, scene.showBoth);
            p.prepareToPlay (rate, blockSize);

            editor.reset (dynamic_cast<PendraAudioProcessorEditor*> (p.createEditor()));
            editor->setSize (scene.width, scene.height);
            window = std::make_unique<TestWindow> (*editor, scene.width, scene.height);

            auto& analyser = editor->getAnalyser();
            auto& graph = editor->getGraph();
            analyser.stopTimer();
            graph.stopTimer();

            if (scene.busyLayout)
            {
                graph.setSelectedBand (dynamicBand);
                editor->handleBandSelected (dynamicBand);
            }

            for (int frame = 0; frame < scene.introFrames; ++frame)
                editor->onVBlank (100.0 + frame * frameSeconds);

            MusicLikeSignal signal (rate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int tick = 0; tick < analyserTicks; ++tick)
            {
                for (int block = 0; block < blocksPerTick; ++block)
                {
                    signal.render (buffer);
                    p.processBlock (buffer, midi);
                }

                analyser.timerCallback();
                graph.timerCallback();
            }

            image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scene.pixelScale);
            argbImage = paintIntoArgb (*editor, scene.pixelScale);

            analyser.setVisible (false);
            withoutTraces = editor->createComponentSnapshot (editor->getLocalBounds(), true, scene.pixelScale);
        }

        ~RenderedScene()
        {
            window.reset();
            editor.reset();
        }
    };

    class ReferenceFrameTest : public EditorTest,
                               public ::testing::WithParamInterface<Scene>
    {
    };

    juce::File referenceFile (const juce::String& name)
    {
        return juce::File (QUARL_TEST_SOURCE_DIR).getChildFile ("data/reference/" + name + ".png");
    }

    // How a render differs from its reference: over the whole picture, and away from the traces
    // (more than two pixels from any pixel the reference's traces change).
    struct ReferenceDifference
    {
        int worst = 0;
        double withinEight = 1.0, mean = 0.0;
        int differingAwayFromTraces = 0;
    };

    ReferenceDifference compareWithReference (const juce::Image& image, const juce::Image& reference, const juce::Image& withoutTraces)
    {
        const int width = image.getWidth(), height = image.getHeight();
        constexpr int reach = 2;
        std::vector<char> nearTraces ((size_t) (width * height), 0);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (reference.getPixelAt (x, y) != withoutTraces.getPixelAt (x, y))
                    for (int ny = juce::jmax (0, y - reach); ny <= juce::jmin (height - 1, y + reach); ++ny)
                        for (int nx = juce::jmax (0, x - reach); nx <= juce::jmin (width - 1, x + reach); ++nx)
                            nearTraces[(size_t) (ny * width + nx)] = 1;

        ReferenceDifference d;
        long long within = 0;
        double sum = 0.0;

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto p = image.getPixelAt (x, y), q = reference.getPixelAt (x, y);
                const int r = std::abs ((int) p.getRed() - (int) q.getRed());
                const int g = std::abs ((int) p.getGreen() - (int) q.getGreen());
                const int b = std::abs ((int) p.getBlue() - (int) q.getBlue());
                const int worst = juce::jmax (r, g, b);

                d.worst = juce::jmax (d.worst, worst);
                within += worst <= 8 ? 1 : 0;
                sum += (r + g + b) / 3.0;

                if (worst > 0 && nearTraces[(size_t) (y * width + x)] == 0)
                    ++d.differingAwayFromTraces;
            }
        }

        d.withinEight = (double) within / (double) (width * height);
        d.mean = sum / (double) (width * height);
        return d;
    }

    // Compares one render of the scene with its reference picture; the render, and on failure the
    // difference, are written as build/tests/reference_<scene><suffix>.png. Along the traces the
    // analyser's rasteriser may anti-alias a little differently from the renderer that made the
    // references: no channel more than 32 levels off, 99.9 % of pixels within 8, the mean under
    // half a level. Every pixel away from the traces is the reference's.
    void expectLooksAsReference (const juce::Image& image, const juce::Image& withoutTraces, const Scene& scene, const juce::String& suffix)
    {
        const auto outputName = juce::String ("reference_") + scene.name + suffix;
        quarl::test::saveTestImage (image, outputName + ".png");
        ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) scene.width * scene.pixelScale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt ((float) scene.height * scene.pixelScale));

        const auto file = referenceFile (scene.name);
        const auto reference = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (reference.isValid()) << "no reference picture " << file.getFullPathName();
        ASSERT_EQ (reference.getBounds(), image.getBounds());
        ASSERT_EQ (withoutTraces.getBounds(), image.getBounds());

        const auto d = compareWithReference (image, reference, withoutTraces);
        const bool passes = d.worst <= 32 && d.withinEight >= 0.999 && d.mean < 0.5 && d.differingAwayFromTraces == 0;

        // The difference picture 16 times amplified.
        if (! passes)
            quarl::test::saveTestImage (quarl::test::imageDifference (image, reference, false, 16).picture, outputName + "_difference.png");

        EXPECT_LE (d.worst, 32);
        EXPECT_GE (d.withinEight, 0.999);
        EXPECT_LT (d.mean, 0.5);
        EXPECT_EQ (d.differingAwayFromTraces, 0);
    }
}

TEST_P (ReferenceFrameTest, LooksAsItsReferencePicture)
{
    ASSERT_TRUE (quarl::test::hasDisplay());
    const auto& scene = GetParam();
    const RenderedScene rendered (processor, scene);

    // The snapshot, and what a window with ARGB pixels shows.
    for (const auto& [suffix, image] : { std::pair { "", rendered.image }, std::pair { "_argb", rendered.argbImage } })
    {
        SCOPED_TRACE (image.getFormat() == juce::Image::ARGB ? "ARGB pixels" : "RGB snapshot");
        expectLooksAsReference (image, rendered.withoutTraces, scene, suffix);
    }
}

INSTANTIATE_TEST_SUITE_P (Scenes, ReferenceFrameTest, ::testing::ValuesIn (scenes),
                          [] (const ::testing::TestParamInfo<Scene>& scene) { return std::string (scene.param.name); });

// The comparison means something only if the same inputs always give the same picture.
TEST_F (EditorTest, ReferenceScenesRenderTheSamePictureEveryTime)
{
    ASSERT_TRUE (quarl::test::hasDisplay());

    for (const auto& scene : { scenes[0], scenes[1] })
    {
        SCOPED_TRACE (scene.name);
        PendraAudioProcessor first, second;
        const auto a = RenderedScene (first, scene).image;
        const auto b = RenderedScene (second, scene).image;
        EXPECT_EQ (quarl::test::maxImageDifference (a, b), 0);
    }
}
