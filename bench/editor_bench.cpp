// Message-thread cost of the open editor: the editor at 1200 x 720 in a desktop window (run it
// under Xvfb: xvfb-run -a build/bench/editor_bench [seconds]), the processor fed a music-like
// signal at real-time pace from another thread, and the message thread's CPU time measured as a
// share of one core over each phase: nothing playing, playing with the analyser frozen,
// playing with the analyser on at its default speed, and playing with both traces shown at High
// resolution; an empty window of the same size gives the platform's own floor, and the idle and
// frozen phases are held to it plus one point. A second argument picks one phase: bare, idle,
// frozen, on or both-high. Beside the message thread, the editor's work on threads of its own
// (the process's CPU time less the message thread and the feeding thread) is shown, and the two
// together: the whole editor. A third argument sets the display scale (the editor at 1200 x 700,
// as a HiDPI screen shows it: run Xvfb with a screen large enough, e.g. 2560x1600).

#include "editor/DisplayProperties.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "BenchSupport.h"
#include "MusicLikeSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
    // Runs the processor at real-time pace on its own thread while it exists.
    class RealTimeFeeder
    {
    public:
        RealTimeFeeder (PendraAudioProcessor& p, double rate, int blockSize)
            : thread ([this, &p, rate, blockSize]
            {
                MusicLikeSignal signal (rate);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                const auto blockDuration = std::chrono::duration<double> ((double) blockSize / rate);
                auto next = std::chrono::steady_clock::now();

                while (! stop.load())
                {
                    signal.render (buffer);
                    p.processBlock (buffer, midi);
                    cpuSeconds = bench::threadCpuSeconds();
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
                    std::this_thread::sleep_until (next);
                }
            })
        {
        }

        ~RealTimeFeeder()
        {
            stop = true;
            thread.join();
        }

        // The feeding thread's CPU time so far (the audio processing, not the editor's).
        static inline std::atomic<double> cpuSeconds { 0.0 };

    private:
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    // The window's own component around what is measured: its paintOverChildren runs once for
    // every paint of the window, so it counts the frames actually drawn, and those reaching the
    // graph area (the spectrum's frames; the toolbar's meter repaints on its own).
    class CountingWindow : public juce::Component
    {
    public:
        explicit CountingWindow (juce::Component& content)
        {
            setOpaque (true);
            setSize (content.getWidth(), content.getHeight());
            addAndMakeVisible (content);
            content.setTopLeftPosition (0, 0);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            setVisible (true);
        }

        ~CountingWindow() override
        {
            removeAllChildren();
            removeFromDesktop();
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            ++paints;

            if (! graphArea.isEmpty() && g.clipRegionIntersects (graphArea))
                ++graphPaints;
        }

        int paints = 0;
        juce::Rectangle<int> graphArea;     // paints that reach it count as the spectrum's frames
        int graphPaints = 0;
    };

    struct Measurement
    {
        double share = 0.0, framesPerSecond = 0.0;
        double otherThreads = 0.0;    // the editor's work on threads of its own, as a share of a core
        double graphFramesPerSecond = 0.0;
    };

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    Measurement measure (double seconds, CountingWindow& window)
    {
        const int paintsStart = window.paints, graphPaintsStart = window.graphPaints;
        const double cpuStart = bench::threadCpuSeconds();
        const double processStart = processCpuSeconds(), feederStart = RealTimeFeeder::cpuSeconds.load();
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
        const double wall = juce::jmax ((juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001, 1.0e-3);
        const double messageThread = bench::threadCpuSeconds() - cpuStart;
        const double feeder = RealTimeFeeder::cpuSeconds.load() - feederStart;
        const double others = juce::jmax (0.0, processCpuSeconds() - processStart - messageThread - feeder);
        return { messageThread / wall, (window.paints - paintsStart) / wall, others / wall,
                 (window.graphPaints - graphPaintsStart) / wall };
    }

    // A negative target marks a reference figure. The CPU per drawn frame tells a cheaper frame
    // apart from fewer frames.
    void report (const char* phase, Measurement m, double target)
    {
        std::printf ("%-40s %6.2f %% of a core, %5.1f frames/s", phase, m.share * 100.0, m.framesPerSecond);

        if (m.framesPerSecond > 0.5)
            std::printf (", %5.2f ms/frame, graph area %5.1f frames/s", 1000.0 * m.share / m.framesPerSecond,
                         m.graphFramesPerSecond);

        std::printf (", other threads %5.2f %%, whole editor %5.2f %%", m.otherThreads * 100.0,
                     (m.share + m.otherThreads) * 100.0);

        if (target >= 0.0)
            std::printf ("   (target <= %.1f %%: %s)", target * 100.0, m.share <= target ? "met" : "MISSED");

        std::printf ("\n");
    }
}

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const double seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 20.0;
    const juce::String only = argc > 2 ? juce::String (argv[2]) : juce::String();
    const auto runs = [&only] (const char* phase) { return only.isEmpty() || only == "all" || only == phase; };
    const float displayScale = argc > 3 ? juce::jlimit (1.0f, 3.0f, (float) std::atof (argv[3])) : 1.0f;
    const int editorWidth = 1200, editorHeight = displayScale > 1.0f ? 700 : 720;

    const auto home = bench::isolateFromUserSettings ("editor-bench-home");
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::puts ("editor_bench needs a display: run it under xvfb-run");
            result = 1;
        }
        else
        {
            juce::Desktop::getInstance().setGlobalScaleFactor (displayScale);
            constexpr double rate = 48000.0;
            constexpr int blockSize = 512;

            // Without the empty window's figure the idle and frozen phases have no target.
            double floorShare = -1.0;

            if (runs ("bare"))
            {
                // The platform's own floor: an empty window of the same size, nothing else.
                juce::Component empty;
                empty.setSize (editorWidth, editorHeight);
                CountingWindow bare (empty);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
                const auto m = measure (seconds, bare);
                floorShare = m.share;
                report ("empty window of the same size (reference)", m, -1.0);
            }

            const double floorTarget = floorShare < 0.0 ? -1.0 : floorShare + 0.01;

            PendraAudioProcessor processor;
            processor.prepareToPlay (rate, blockSize);

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            auto& shell = dynamic_cast<PendraAudioProcessorEditor&> (*editor);
            shell.setSize (editorWidth, editorHeight);
            CountingWindow window (shell);
            window.graphArea = shell.getAnalyser().getBounds();

            // Let the intro finish and the first paints settle before measuring.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

            std::printf ("editor %d x %d at display scale %.2g, %.0f s per phase, %d-sample blocks at %.0f Hz\n",
                         editorWidth, editorHeight, (double) displayScale, seconds, blockSize, rate);

            if (runs ("idle"))
                report ("idle (no audio, analyser on)", measure (seconds, window), floorTarget);

            if (runs ("frozen") || runs ("on") || runs ("both-high"))
            {
                RealTimeFeeder feeder (processor, rate, blockSize);

                pendra::ui::writeDisplayProperty (processor, pendra::ui::displayIds::anaFreeze, true);
                shell.applyDisplayOptions();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

                if (runs ("frozen"))
                    report ("playing, analyser off (frozen)", measure (seconds, window), floorTarget);

                pendra::ui::writeDisplayProperty (processor, pendra::ui::displayIds::anaFreeze, false);
                shell.applyDisplayOptions();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

                if (runs ("on"))
                    report ("playing, analyser on (default speed)", measure (seconds, window), 0.10);

                if (runs ("both-high"))
                {
                    pendra::ui::writeDisplayProperty (processor, pendra::ui::displayIds::anaShowBoth, true);
                    pendra::ui::writeDisplayProperty (processor, pendra::ui::displayIds::anaRes, 2);
                    shell.applyDisplayOptions();
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
                    report ("playing, pre and post, High resolution", measure (seconds, window), 0.15);
                }
            }

            window.removeAllChildren();
            editor.reset();
            processor.releaseResources();
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    home.deleteRecursively();
    return result;
}
