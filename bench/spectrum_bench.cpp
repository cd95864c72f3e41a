// Cost of one spectrum display frame on the message thread at each resolution: the 16 ms tick
// (both queues read, two FFTs, the mapping and ballistics) and one paint of a 1200 x 676 display
// (paths, fill and strokes in the software renderer), as a share of one core at 62.5 frames a second.
// The display of a 1200 x 720 editor is 1200 x 676 (below the 44 px toolbar). Then the whole graph
// area as the window repaints it after each tick, with and without the graph's cache and the
// partial repaint.
//
//   xvfb-run -a spectrum_bench [frames per resolution, default 600] [folder for a PNG of each last frame]

#include "editor/SpectrumAnalyzer.h"
#include "engine/PluginProcessor.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 768;           // 16 ms of audio at 48 kHz
    constexpr double framesPerSecond = 1000.0 / 16.0;

    using Clock = std::chrono::steady_clock;

    double microseconds (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    // Music-like material: noise falling with frequency plus a few steady tones, different per channel.
    struct Source
    {
        juce::Random random { 1234 };
        double phase[2] {};
        float lowPassed[2] {};
        std::vector<float> left = std::vector<float> (samplesPerTick), right = std::vector<float> (samplesPerTick);

        void next()
        {
            for (int i = 0; i < samplesPerTick; ++i)
            {
                float* out[] = { left.data(), right.data() };
                for (int c = 0; c < 2; ++c)
                {
                    lowPassed[c] += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowPassed[c]);
                    phase[c] += 2.0 * juce::MathConstants<double>::pi * (c == 0 ? 220.0 : 1760.0) / sampleRate;
                    out[c][i] = 0.5f * lowPassed[c] + 0.01f * (random.nextFloat() - 0.5f) + 0.2f * (float) std::sin (phase[c]);
                }
            }
        }
    };

    struct Result { double tickMedian, tickWorst, paintMedian, paintWorst; };

    Result run (int resolution, bool showBoth, int frames, const juce::File& pictureFile)
    {
        auto post = std::make_unique<AnalyserFifo>();
        auto pre = std::make_unique<AnalyserFifo>();
        pendra::ui::SpectrumAnalyzer analyser (post.get(), pre.get(), sampleRate);
        analyser.stopTimer();
        analyser.setSize (1200, 676);
        analyser.setResolutionIndex (resolution);
        analyser.setShowBoth (showBoth);

        juce::Image image (juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType());
        Source source;
        std::vector<double> ticks, paints;
        constexpr int warmUp = 30;

        for (int frame = -warmUp; frame < frames; ++frame)
        {
            source.next();
            const float* channels[] = { source.left.data(), source.right.data() };
            post->push (samplesPerTick, 2, channels);
            pre->push (samplesPerTick, 2, channels);

            auto start = Clock::now();
            analyser.timerCallback();
            const double tick = microseconds (start);

            image.clear (image.getBounds());
            start = Clock::now();
            {
                juce::Graphics g (image);
                analyser.paint (g);
            }
            const double paint = microseconds (start);

            if (frame >= 0)
            {
                ticks.push_back (tick);
                paints.push_back (paint);
            }
        }

        if (pictureFile != juce::File())
        {
            // The last frame over the editor's graph background colour, to look at.
            juce::Image picture (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xFF0B0D11));
                g.drawImageAt (image, 0, 0);
            }
            pictureFile.deleteFile();
            juce::FileOutputStream out (pictureFile);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }

        return { bench::median (ticks), *std::max_element (ticks.begin(), ticks.end()),
                 bench::median (paints), *std::max_element (paints.begin(), paints.end()) };
    }
    // Collects the regions a component asks to repaint, as a window would; paints it uncached.
    struct RepaintRequests : public juce::CachedComponentImage
    {
        explicit RepaintRequests (juce::Component& c) : owner (c) {}
        juce::Component& owner;
        juce::RectangleList<int> areas;

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override                               { areas.add ({ 0, 0, 1 << 16, 1 << 16 }); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}
    };

    // The graph area of the editor: its cached background image, the spectrum and the response
    // graph (the six default bands) over it, painted as the window paints it after a tick.
    struct GraphArea : public juce::Component
    {
        PendraAudioProcessor processor;
        pendra::ui::RawParameterTable table = pendra::ui::makeRawParameterTable (processor.apvts);
        AnalyserFifo post, pre;
        pendra::ui::SpectrumAnalyzer spectrum { &post, &pre, sampleRate };
        pendra::ui::EqCurve graph { processor.apvts, table, &processor.undoManager, sampleRate };
        juce::Image background { juce::Image::ARGB, 1200, 676, true };

        GraphArea()
        {
            spectrum.stopTimer();
            graph.stopTimer();
            setSize (1200, 676);
            spectrum.setBounds (getLocalBounds());
            graph.setBounds (getLocalBounds().reduced (120, 40));
            addAndMakeVisible (spectrum);
            addAndMakeVisible (graph);

            for (int b = 0; b < 6; ++b)
            {
                auto* active = processor.apvts.getParameter (makeBandParamId (b, "active"));
                active->setValueNotifyingHost (1.0f);
                auto* gain = processor.apvts.getParameter (makeBandParamId (b, "gain"));
                gain->setValueNotifyingHost (gain->convertTo0to1 ((float) (b % 3) * 3.0f - 3.0f));
            }

            graph.setSelectedBand (1);
            graph.timerCallback();

            juce::Graphics g (background);
            g.setGradientFill ({ juce::Colour (0xFF10141C), 0.0f, 0.0f, juce::Colour (0xFF0B0D11), 0.0f, 676.0f, false });
            g.fillAll();
            graph.drawGrid (g, getLocalBounds().toFloat());
        }

        void paint (juce::Graphics& g) override { g.drawImageAt (background, 0, 0); }
    };

    struct FrameResult { double median, worst, repaintedShare; };

    // One graph area per way of painting, all fed the same audio and timed frame by frame in turn,
    // so that the load of a shared machine falls on all of them alike.
    // cachedGraph: the graph keeps its rendering; partial: only the regions the tick asked for.
    std::vector<FrameResult> runEditorFrames (const std::vector<std::pair<bool, bool>>& ways, int frames)
    {
        struct Rig
        {
            GraphArea area;
            RepaintRequests* requests = new RepaintRequests (area.spectrum);
            juce::Image window { juce::Image::ARGB, 1200, 676, true, juce::SoftwareImageType() };
            std::vector<double> times, shares;
        };

        std::vector<std::unique_ptr<Rig>> rigs;

        for (auto [cachedGraph, partial] : ways)
        {
            auto& rig = *rigs.emplace_back (std::make_unique<Rig>());

            if (! cachedGraph)
                rig.area.graph.setCachedComponentImage (nullptr);

            rig.area.spectrum.setCachedComponentImage (rig.requests);
            rig.area.setVisible (true);
        }

        Source source;

        for (int frame = -30; frame < frames; ++frame)
        {
            source.next();
            const float* channels[] = { source.left.data(), source.right.data() };

            for (size_t i = 0; i < rigs.size(); ++i)
            {
                auto& rig = *rigs[i];
                rig.area.post.push (samplesPerTick, 2, channels);
                rig.area.pre.push (samplesPerTick, 2, channels);

                const auto start = Clock::now();
                rig.requests->areas.clear();
                rig.area.spectrum.timerCallback();
                const auto dirty = ways[i].second ? rig.requests->areas.getBounds().getIntersection (rig.area.getLocalBounds())
                                                  : rig.area.getLocalBounds();

                if (! dirty.isEmpty())
                {
                    juce::Graphics g (rig.window);
                    g.reduceClipRegion (dirty);
                    rig.area.paintEntireComponent (g, false);
                }

                if (frame >= 0)
                {
                    rig.times.push_back (microseconds (start));
                    rig.shares.push_back ((double) dirty.getHeight() / 676.0);
                }
            }
        }

        std::vector<FrameResult> results;
        for (auto& rig : rigs)
            results.push_back ({ bench::median (rig->times), *std::max_element (rig->times.begin(), rig->times.end()),
                                 bench::median (rig->shares) });
        return results;
    }
}

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 600;
    const juce::File pictures = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Spectrum display, one frame at 1200 x 676 (software renderer), median / worst of %d frames\n\n", frames);
    std::printf ("%-30s %20s %20s %14s %14s\n", "resolution", "tick (us)", "paint (us)", "tick share", "frame share");

    struct Row { int resolution; bool showBoth; const char* name; };
    const Row rows[] = { { 0, false, "Low (4096)" }, { 1, false, "Medium (8192)" }, { 2, false, "High (16384)" },
                         { 1, true, "Medium (8192), pre and post" } };

    // Share of one core when every 16 ms tick brings samples and repaints.
    for (auto& row : rows)
    {
        const auto r = run (row.resolution, row.showBoth, frames,
                            pictures == juce::File() ? juce::File()
                                                     : pictures.getChildFile ("spectrum_" + juce::String (row.resolution)
                                                                              + (row.showBoth ? "_both" : "") + ".png"));
        std::printf ("%-30s %9.1f / %8.1f %9.1f / %8.1f %13.2f%% %13.2f%%\n", row.name,
                     r.tickMedian, r.tickWorst, r.paintMedian, r.paintWorst,
                     100.0 * r.tickMedian * 1.0e-6 * framesPerSecond,
                     100.0 * (r.tickMedian + r.paintMedian) * 1.0e-6 * framesPerSecond);
    }

    // The whole graph area as the editor repaints it after each tick: the tick, then the window's
    // paint of the dirty region (background image, spectrum, graph).
    std::printf ("\nEditor graph area, 1200 x 676, one frame (tick + window paint), median / worst of %d frames\n\n", frames);
    std::printf ("%-44s %20s %14s %14s\n", "", "frame (us)", "area painted", "frame share");

    const std::vector<std::pair<bool, bool>> ways { { false, false }, { true, false }, { true, true } };
    const char* names[] = { "graph repainted, whole area", "graph cached, whole area", "graph cached, only below the traces' top" };
    const auto results = runEditorFrames (ways, frames);

    for (size_t i = 0; i < results.size(); ++i)
        std::printf ("%-44s %9.1f / %8.1f %13.0f%% %13.2f%%\n", names[i], results[i].median, results[i].worst,
                     100.0 * results[i].repaintedShare, 100.0 * results[i].median * 1.0e-6 * framesPerSecond);

    return 0;
}
