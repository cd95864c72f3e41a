// Response graph cost on the message thread: one paint of a busy graph when nothing changed
// (cached responses), when one band moved (one response recomputed), and after a new width
// (every response recomputed); and a frame in which only the spectrum beneath repainted, so the
// graph only composites its cached image; 24 bands at 1440 x 600, then 6 bands at 960 x 400.
//
//   graph_bench [paints per case, default 200]

#include "engine/PluginProcessor.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"

#include <chrono>
#include <tuple>
#include <cstdio>
#include <cstdlib>

namespace
{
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
            const auto start = std::chrono::steady_clock::now();

            for (int i = 0; i < paints; ++i)
            {
                beforePaint (i);
                juce::Graphics g (image);

                if (parent != nullptr)
                    parent->paintEntireComponent (g, false);
                else
                    graph.paintEntireComponent (g, true);
            }

            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            best = std::min (best, elapsed.count() / paints);
        }

        return best;
    }

    void runLayout (int bands, int width, int height, int paints)
    {
        PendraAudioProcessor processor;
        auto table = pendra::ui::makeRawParameterTable (processor.apvts);

        for (int b = 0; b < numBands; ++b)
        {
            set (processor, b, "active", b < bands ? 1.0f : 0.0f);
            set (processor, b, "type", (float) (b % 6));
            set (processor, b, "freq", 30.0f * std::pow (1.3f, (float) b) * (24.0f / (float) bands));
            set (processor, b, "gain", (float) (b % 7) - 3.0f);
            set (processor, b, "slope", (float) (b % 5));
            set (processor, b, "dyn", b % 4 == 0 ? 1.0f : 0.0f);
        }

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

        std::printf ("graph paint, %d bands, %d x %d (software renderer), best of 5\n", bands, width, height);
        std::printf ("  responses cached:        %7.3f ms\n", cached);
        std::printf ("  one band changed:        %7.3f ms\n", oneBand);
        std::printf ("  every response rebuilt:  %7.3f ms\n", allBands);
        std::printf ("  only the layer beneath:  %7.3f ms (cached image composited)\n", beneath);
    }
}

int main (int argc, char** argv)
{
    const int paints = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& layout : { std::make_tuple (numBands, 1440, 600), std::make_tuple (6, 960, 400) })
        runLayout (std::get<0> (layout), std::get<1> (layout), std::get<2> (layout), paints);

    return 0;
}
