// The analyser's traces drawn both ways, interleaved frame by frame over the same music: by
// JUCE's software renderer (paths, a gradient fill and stroke outlines, as the analyser drew them
// before) and by the trace rasteriser, over the same backdrop at 1200 x 676 and at display scale 2.
// CPU time of this thread, medians and 90th percentiles over the frames.
//
//   trace_bench [frames, default 400]

#include "editor/SpectrumAnalyzer.h"
#include "framework/TraceRasteriser.h"
#include "BenchSupport.h"
#include "MusicLikeSignal.h"
#include "RendererTraces.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 768;
    constexpr int width = 1200, height = 676;

    using Points = std::array<juce::Point<float>, pendra::ui::spectrumPointCount>;

    // Joins the points with cubic Bézier segments whose control points sit a sixth of the
    // neighbours' difference from each end. That is a Catmull-Rom curve: it passes through the
    // points and keeps its direction from one segment to the next. With heights 0, 6 and 12 at the
    // first three points, the first segment has control heights 0 + (6 - 0) / 6 = 1 and 6 - (12 -
    // 0) / 6 = 4.
    juce::Path tracePath (const Points& points)
    {
        constexpr int last = pendra::ui::spectrumPointCount - 1;
        // Clamping the index lets the end segments ask for points -1 and last + 1: they get the
        // end point again instead of reading outside the array.
        auto point = [&] (int i) { return points[(size_t) juce::jlimit (0, last, i)]; };
        juce::Path path;
        path.startNewSubPath (point (0));

        for (int i = 0; i < last; ++i)
            path.cubicTo (point (i) + (point (i + 1) - point (i - 1)) / 6.0f, point (i + 1) - (point (i + 2) - point (i)) / 6.0f, point (i + 1));

        return path;
    }

    juce::ColourGradient fillGradient()
    {
        // Runs upwards: position 0 is the bottom edge and position 1 is y = 2, so the stop at 0.4
        // lies at 676 - 0.4 * 674 = 406.4.
        juce::ColourGradient gradient (juce::Colour (0xFF1B2A44).withAlpha (0.06f), 0.0f, (float) height,
                                       juce::Colour (0xFF5AB6E6).withAlpha (0.32f), 0.0f, 2.0f, false);
        gradient.addColour (0.4, juce::Colour (0xFF357098).withAlpha (0.14f));
        gradient.addColour (0.74, juce::Colour (0xFF5989AA).withAlpha (0.22f));
        return gradient;
    }

    struct Stroke
    {
        // In display units: the renderer scales it through its transform, the rasteriser's caller
        // by hand.
        float width;
        juce::Colour colour;
        // Follows the peak hold curve instead of the current levels.
        bool peak;
    };

    // Painted in this order by both sides, so the wide, faint stroke lies under the thin line.
    // Sharing one table keeps the two workloads alike.
    const Stroke strokes[] = {
        { 3.6f, juce::Colour (0xFF5AB6E6).withAlpha (0.07f), false },
        { 1.3f, juce::Colour (0xFFAEC6DA).withAlpha (0.52f), false },
        { 1.0f, juce::Colour (0xFFB0B0B0).withAlpha (0.22f), true },
    };

    // Sorts its own copy, so the caller's frame order stays. Needs at least one value. The index
    // is truncated: of 400 values, p = 0.5 reads index 200 and p = 0.9 index 360; p = 1 is clamped
    // to the last.
    double percentile (std::vector<double> values, double p)
    {
        std::sort (values.begin(), values.end());
        return values[(size_t) juce::jlimit (0, (int) values.size() - 1, (int) (p * (double) values.size()))];
    }
}

int main (int argc, char** argv)
{
    // Text that is not a number reads as 0 and so becomes 10 frames, which also keeps the
    // percentiles from an empty list.
    const int frames = argc > 1 ? juce::jmax (10, std::atoi (argv[1])) : 400;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto post = std::make_unique<AnalyserFifo>();
    auto pre = std::make_unique<AnalyserFifo>();
    pendra::ui::SpectrumAnalyzer analyser (post.get(), pre.get(), sampleRate);
    // From here the analyser advances only through the timerCallback call in the loop, once per
    // frame.
    analyser.stopTimer();
    analyser.setSize (width, height);

    MusicLikeSignal signal (sampleRate);
    juce::AudioBuffer<float> buffer (2, samplesPerTick);

    std::printf ("Analyser traces (fill, glow, line, peak) at %d x %d, CPU time per frame in us, median / 90th percentile of %d frames\n\n",
                 width, height, frames);
    std::printf ("%-8s %28s %28s %10s\n", "scale", "renderer (paths)", "trace rasteriser", "ratio");

    for (const float scale : { 1.0f, 2.0f })
    {
        const int w = juce::roundToInt ((float) width * scale), h = juce::roundToInt ((float) height * scale);
        const juce::Colour backdrop (0xFF141018);
        juce::Image target (juce::Image::RGB, w, h, false, juce::SoftwareImageType());

        std::vector<juce::PixelARGB> rows;
        // Worked out once per scale and outside the timed part; the rasteriser gets the finished
        // colour rows in each frame.
        orvex::ui::TraceRasteriser::gradientRows (fillGradient(), scale, h, rows);

        orvex::ui::TraceRasteriser rasteriser;
        orvex::ui::TraceRasteriser::Polyline main, peak;
        std::vector<double> renderer, rasterised;

        // The 30 frames below zero do the full work but are not recorded, so that the levels and
        // caches settle first.
        for (int frame = -30; frame < frames; ++frame)
        {
            signal.render (buffer);
            const float* channels[] = { buffer.getReadPointer (0), buffer.getReadPointer (1) };
            post->push (samplesPerTick, 2, channels);
            pre->push (samplesPerTick, 2, channels);
            // Has to follow the pushes: the tick takes the samples from the queues and updates the
            // levels read below.
            analyser.timerCallback();

            Points line {}, peaks {};
            for (size_t i = 0; i < line.size(); ++i)
            {
                // Points stay in unscaled display units; each side applies the scale itself.
                line[i] = { analyser.getDisplayX()[i], analyser.dbToY (analyser.getPostTap().displayDb[i]) };
                peaks[i] = { analyser.getDisplayX()[i], analyser.dbToY (analyser.getPostTap().peakDb[i]) };
            }

            // Built before either clock starts, so making the curves counts for neither side.
            const auto linePath = tracePath (line), peakPath = tracePath (peaks);

            // The renderer, as the analyser drew its traces before.
            target.clear (target.getBounds(), backdrop);
            // Started after the clear, so wiping the target is not measured.
            auto start = bench::threadCpuSeconds();
            {
                // The inner scope destroys the context before the clock is read, so whatever it
                // still does at its end is counted.
                juce::Graphics g (target);
                g.addTransform (juce::AffineTransform::scale (scale));
                bench::fillUnderWithRenderer (g, linePath, fillGradient(), (float) width, (float) height);

                for (const auto& s : strokes)
                    bench::strokeWithRenderer (g, s.peak ? peakPath : linePath, s.width, s.colour, scale);
            }
            const double byRenderer = bench::threadCpuSeconds() - start;

            // The rasteriser.
            target.clear (target.getBounds(), backdrop);
            start = bench::threadCpuSeconds();
            {
                // Flattening is timed here because the renderer also has to flatten its paths
                // within its own time.
                const auto toDevice = juce::AffineTransform::scale (scale);
                orvex::ui::TraceRasteriser::flatten (linePath, toDevice, main);
                orvex::ui::TraceRasteriser::flatten (peakPath, toDevice, peak);
                rasteriser.begin (w, h);
                rasteriser.addFill (main, rows.data(), nullptr);

                // The polylines are already in device pixels, so the width is scaled here: 1.3
                // becomes 2.6 at scale 2.
                for (const auto& s : strokes)
                    rasteriser.addStroke (s.peak ? peak : main, s.width * scale, scale, s.colour.getPixelARGB());

                // Opened for reading as well as writing because the translucent traces are blended
                // with the backdrop.
                const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
                rasteriser.draw (pixels, target.getBounds(), {});
            }
            const double byRasteriser = bench::threadCpuSeconds() - start;

            if (frame >= 0)
            {
                renderer.push_back (byRenderer * 1.0e6);
                rasterised.push_back (byRasteriser * 1.0e6);
            }
        }

        // The ratio divides the renderer's median by the rasteriser's, so a figure above 1 means
        // that the rasteriser took less time.
        std::printf ("%-8.1f %14.0f / %11.0f %14.0f / %11.0f %9.2fx\n", (double) scale,
                     percentile (renderer, 0.5), percentile (renderer, 0.9),
                     percentile (rasterised, 0.5), percentile (rasterised, 0.9),
                     percentile (renderer, 0.5) / percentile (rasterised, 0.5));
    }

    return 0;
}
