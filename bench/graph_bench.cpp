// Response graph cost on the message thread: one paint of a busy graph when nothing changed
// (cached responses), when one band moved (one response recomputed), and after a new width
// (every response recomputed); and a frame in which only the spectrum beneath repainted, so the
// graph only composites its cached image; 24 bands at 1440 x 600, then 6 bands at 960 x 400.
// Then, with a display (run it under xvfb-run), the whole editor window at 1440 x 864 painted
// while a node of 24 active bands moves every frame, beside the same window painted while
// nothing in the graph changes, so the graph's own share of the drag frame shows.
//
//   graph_bench [paints per case, default 200] [rounds of the window case, default 3] [window]
//   (with "window", only the window case runs)

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"
#include "BenchSupport.h"

#include <algorithm>
#include <ctime>
#include <tuple>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace
{
    double threadMilliseconds()   { return 1000.0 * bench::threadCpuSeconds(); }

    void set (PendraAudioProcessor& p, int band, const char* key, float value)
    {
        auto* param = p.apvts.getParameter (makeBandParamId (band, key));
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    template <typename BeforePaint>
    double millisecondsPerPaint (pendra::ui::EqCurve& graph, juce::Image& image, int paints, BeforePaint&& beforePaint,
                                 juce::Component* parent = nullptr)
    {
        double best = 1.0e9;

        for (int run = 0; run < 5; ++run)
        {
            const double start = threadMilliseconds();

            for (int i = 0; i < paints; ++i)
            {
                beforePaint (i);
                juce::Graphics g (image);

                if (parent != nullptr)
                    parent->paintEntireComponent (g, false);
                else
                    graph.paintEntireComponent (g, true);
            }

            best = std::min (best, (threadMilliseconds() - start) / paints);
        }

        return best;
    }

    void setBusyLayout (PendraAudioProcessor& processor, int bands)
    {
        for (int b = 0; b < numBands; ++b)
        {
            set (processor, b, "active", b < bands ? 1.0f : 0.0f);
            set (processor, b, "type", (float) (b % 6));
            set (processor, b, "freq", 30.0f * std::pow (1.3f, (float) b) * (24.0f / (float) bands));
            set (processor, b, "gain", (float) (b % 7) - 3.0f);
            set (processor, b, "slope", (float) (b % 5));
            set (processor, b, "dyn", b % 4 == 0 ? 1.0f : 0.0f);
        }
    }

    void runLayout (int bands, int width, int height, int paints)
    {
        PendraAudioProcessor processor;
        auto table = pendra::ui::makeRawParameterTable (processor.apvts);
        setBusyLayout (processor, bands);

        pendra::ui::EqCurve graph (processor.apvts, table, &processor.undoManager, 96000.0);
        graph.getDynamicGain = [] (int b) { return b % 8 == 0 ? -3.0f : 0.0f; };
        graph.setSize (width, height);
        graph.setSelectedBand (5);
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        const double cached = millisecondsPerPaint (graph, image, paints, [] (int) {});
        const double oneBand = millisecondsPerPaint (graph, image, paints, [&] (int i)
                                                     { set (processor, 5, "gain", (float) (i % 10)); });
        const double allBands = millisecondsPerPaint (graph, image, std::max (1, paints / 10), [&] (int i)
                                                      { graph.setSize (width - (i % 2), height); });

        // A parent holding the graph, painted as a window paints it: the graph through its cache.
        juce::Component parent;
        parent.setSize (width, height);
        parent.addAndMakeVisible (graph);
        const double beneath = millisecondsPerPaint (graph, image, paints, [] (int) {}, &parent);

        std::printf ("graph paint, %d bands, %d x %d (software renderer), best of 5, CPU time\n", bands, width, height);
        std::printf ("  responses cached:        %7.3f ms\n", cached);
        std::printf ("  one band changed:        %7.3f ms\n", oneBand);
        std::printf ("  every response rebuilt:  %7.3f ms\n", allBands);
        std::printf ("  only the layer beneath:  %7.3f ms (cached image composited)\n", beneath);
    }

    // The editor in a desktop window, as a host shows it, its intro finished. Each frame moves
    // band 9's node (frequency and gain, as a drag writes them), lets the graph's refresh see it
    // and paints the whole window into an image of its size.
    void runWindowDrag (int paints, int rounds)
    {
        PendraAudioProcessor processor;
        setBusyLayout (processor, numBands);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& shell = dynamic_cast<PendraAudioProcessorEditor&> (*editor);
        shell.setSize (1440, 864);
        shell.addToDesktop (0);
        shell.setVisible (true);

        for (int frame = 0; frame < 200 && shell.getRevealState() != PendraAudioProcessorEditor::RevealState::Done; ++frame)
            shell.onVBlank (frame / 60.0);

        // The dragged node is the selected one, as a press on it selects it.
        auto& graph = shell.getGraph();
        graph.getDynamicGain = [] (int b) { return b % 8 == 0 ? -3.0f : 0.0f; };
        graph.setSelectedBand (9);
        graph.stopTimer();
        graph.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        juce::Image image (juce::Image::ARGB, shell.getWidth(), shell.getHeight(), true, juce::SoftwareImageType());
        int step = 0;

        // As a drag writes them: frequency and gain of band 9's node, a step further each frame.
        auto moveBandNine = [&processor] (int at)
        {
            set (processor, 9, "freq", 400.0f * std::pow (2.0f, (float) (at % 40) / 10.0f));
            set (processor, 9, "gain", (float) (at % 24) * 0.5f - 6.0f);
        };

        auto framesOf = [&] (bool moveNode)
        {
            const double start = threadMilliseconds();

            for (int i = 0; i < paints; ++i, ++step)
            {
                if (moveNode)
                {
                    moveBandNine (step);
                    graph.timerCallback();
                }

                juce::Graphics g (image);
                shell.paintEntireComponent (g, false);
            }

            return (threadMilliseconds() - start) / paints;
        };

        auto graphAlone = [&]
        {
            juce::Image graphImage (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
            const double start = threadMilliseconds();

            for (int i = 0; i < paints; ++i, ++step)
            {
                moveBandNine (step);
                juce::Graphics g (graphImage);
                graph.paintEntireComponent (g, true);
            }

            return (threadMilliseconds() - start) / paints;
        };

        framesOf (true);   // warm-up
        std::vector<double> drag, still, alone;

        for (int round = 0; round < rounds; ++round)
        {
            drag.push_back (framesOf (true));
            still.push_back (framesOf (false));
            alone.push_back (graphAlone());
        }

        std::printf ("editor window 1440 x 864 (graph %d x %d), 24 active bands, a node moved every frame; "
                     "median of %d rounds of %d frames (message thread CPU time)\n", graph.getWidth(), graph.getHeight(), rounds, paints);
        std::printf ("  whole window, node moving:        %7.3f ms per frame (target <= 4 ms)\n", bench::median (drag));
        std::printf ("  whole window, graph unchanged:    %7.3f ms per frame (the editor's own part)\n", bench::median (still));
        std::printf ("  the graph's share of a drag frame: %6.3f ms\n", bench::median (drag) - bench::median (still));
        std::printf ("  the graph's own paint, node moving: %5.3f ms (no cache, no window)\n", bench::median (alone));

        shell.removeFromDesktop();
    }
}

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const int paints = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 3;

    const auto home = bench::isolateFromUserSettings ("graph-bench-home");

    {
        juce::ScopedJuceInitialiser_GUI juce;

        const bool windowOnly = argc > 3 && juce::String (argv[3]) == "window";

        for (const auto& layout : { std::make_tuple (numBands, 1440, 600), std::make_tuple (6, 960, 400) })
            if (! windowOnly)
                runLayout (std::get<0> (layout), std::get<1> (layout), std::get<2> (layout), paints);

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            std::puts ("the editor window case needs a display: run graph_bench under xvfb-run");
        else
            runWindowDrag (paints, rounds);
    }

    home.deleteRecursively();
    return 0;
}
