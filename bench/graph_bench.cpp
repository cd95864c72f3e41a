// Response graph cost on the message thread: one paint of a 24-band graph at 1440 x 600 when
// nothing changed (cached responses), when one band moved (one response recomputed), and after
// a new width (every response recomputed).
//
//   graph_bench [paints per case, default 200]

#include "engine/PluginProcessor.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"

#include <chrono>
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
    double millisecondsPerPaint (pendra::ui::EqCurve& graph, juce::Image& image, int paints, BeforePaint&& beforePaint)
    {
        double best = 1.0e9;

        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();

            for (int i = 0; i < paints; ++i)
            {
                beforePaint (i);
                juce::Graphics g (image);
                graph.paintEntireComponent (g, true);
            }

            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            best = std::min (best, elapsed.count() / paints);
        }

        return best;
    }
}

int main (int argc, char** argv)
{
    const int paints = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;
    juce::ScopedJuceInitialiser_GUI juce;

    PendraAudioProcessor processor;
    auto table = pendra::ui::makeRawParameterTable (processor.apvts);

    for (int b = 0; b < numBands; ++b)
    {
        set (processor, b, "active", 1.0f);
        set (processor, b, "type", (float) (b % 6));
        set (processor, b, "freq", 30.0f * std::pow (1.3f, (float) b));
        set (processor, b, "gain", (float) (b % 7) - 3.0f);
        set (processor, b, "slope", (float) (b % 5));
        set (processor, b, "dyn", b % 4 == 0 ? 1.0f : 0.0f);
    }

    pendra::ui::EqCurve graph (processor.apvts, table, &processor.undoManager, 96000.0);
    graph.getDynamicGain = [] (int b) { return b % 8 == 0 ? -3.0f : 0.0f; };
    graph.setSize (1440, 600);
    graph.setSelectedBand (5);
    juce::Image image (juce::Image::ARGB, 1440, 600, true, juce::SoftwareImageType());

    const double cached = millisecondsPerPaint (graph, image, paints, [] (int) {});
    const double oneBand = millisecondsPerPaint (graph, image, paints, [&] (int i)
                                                 { set (processor, 5, "gain", (float) (i % 10)); });
    const double allBands = millisecondsPerPaint (graph, image, std::max (1, paints / 10), [&] (int i)
                                                  { graph.setSize (1440 - (i % 2), 600); });

    std::printf ("graph paint, 24 bands, 1440 x 600 (software renderer), best of 5\n");
    std::printf ("  responses cached:        %7.3f ms\n", cached);
    std::printf ("  one band changed:        %7.3f ms\n", oneBand);
    std::printf ("  every response rebuilt:  %7.3f ms\n", allBands);
    return 0;
}
