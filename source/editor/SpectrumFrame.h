#pragma once

#include "editor/AnalyserTap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace pendra::ui
{
    // One frame of the analyser's traces, in the component's coordinates: everything needed
    // to draw them, copied, so that they can be drawn away from the component.
    struct TraceScene
    {
        using Points = std::array<juce::Point<float>, spectrumPointCount>;

        static constexpr float glowWidth = 3.6f;
        static constexpr float lineWidth = 1.3f;
        static constexpr float thinWidth = 1.0f;

        Points main {}, peak {}, other {};    // other: the second tap's trace, when both show
        bool showBoth = false;
        bool mainIsPre = false;
        float opacity = 1.0f;
        int width = 0, height = 0;

        bool operator== (const TraceScene&) const noexcept;
        bool operator!= (const TraceScene& scene) const noexcept   { return ! operator== (scene); }
    };

    // Rows [top, bottom) of one device column that traces may put ink in: up to three runs,
    // top to bottom. The last run holds the filled trace and everything that reaches below its
    // top, so that everything under it is the fill's inside.
    struct ColumnRuns
    {
        struct Run
        {
            int top = 0, bottom = 0;
        };

        std::array<Run, 3> runs {};
        int count = 0;

        const Run& lowest() const noexcept     { return runs[(size_t) (count - 1)]; }
    };

    // Where a scene's traces are drawn: device pixels of an image.
    struct TraceCanvas
    {
        const juce::Image::BitmapData& pixels;
        juce::Rectangle<int> area;                  // drawn inside, in the image's pixels
        juce::Point<int> origin;                    // where the scene's device pixel (0, 0) lands
        float pixelScale = 1.0f;
        int deviceWidth = 0, deviceHeight = 0;      // the scene's area in device pixels
        const juce::PixelARGB* fillColours = nullptr;   // the fill's colour per device row
        const int* fillStopRows = nullptr;          // where the fill stops per device column; null: the bottom
    };

    // The analyser's area kept as one opaque picture in device pixels: the backdrop with the
    // traces drawn over it. A frame puts back, from the backdrop, only the rows that the drawn or
    // the new traces reach, and the traces are drawn again there. Those rows end at the fill's
    // reach: below it the picture holds, from its build, a copy of the backdrop under the whole
    // fill, so the fill is drawn only in a band from the curve down to that reach. Every pixel so made is the one that
    // drawing the traces over the whole backdrop makes.
    // New frames are drawn on a thread of their own into a second picture, which is shown
    // (and the changed rows repainted) once it is done; the component only composites.
    class SpectrumFrame : private juce::Thread,
                          private juce::AsyncUpdater
    {
    public:
        // Draws a scene; it may run on the frame's thread, so it touches nothing but its
        // arguments and state of its own for that thread.
        using TracePainter = std::function<void (const TraceCanvas&, const TraceScene&)>;

        // The frame's thread gets this stack size (0: the system's); where it cannot start, frames
        // are drawn on the calling thread.
        SpectrumFrame (juce::Component& owner, TracePainter paintTraces, size_t stackSize = 0);
        ~SpectrumFrame() override;

        // True once the pictures have been asked to be built over this backdrop, at this scale,
        // under this fill.
        bool isBuiltOver (const juce::Image& backdrop, float pixelScale, juce::uint64 fillKey) const noexcept;
        bool isValid() const noexcept      { return requested.backdrop.isValid(); }

        // True when the picture shown is of the newest build: until then the owner draws the
        // backdrop and the traces itself.
        bool isReady() const noexcept      { return ready; }

        // Starts again over a backdrop (an RGB image of the area at this scale) with the scene
        // drawn over it; the fill has a colour per row of the backdrop. The pictures are built on
        // the frame's thread (and shown, with the whole area repainted, once built).
        void rebuild (const juce::Image& backdrop, float pixelScale, juce::uint64 fillKey,
                      const std::vector<juce::PixelARGB>& fillColours, const TraceScene& scene);

        // Drops the pictures: the next paint builds them again.
        void release();

        // Draws a scene on the frame's thread; the owner repaints what changes once it is
        // shown. While a frame is being drawn, only the newest scene waits.
        void submit (const TraceScene& scene);

        // The newest scene submitted (or drawn by rebuild).
        const TraceScene& latestScene() const noexcept  { return latest; }

        // Waits until the newest scene submitted is shown.
        void finishDrawing();

        // The picture shown, over the component's area.
        void paint (juce::Graphics&, juce::Rectangle<int> area);

    private:
        struct Picture
        {
            juce::Image image;
            std::vector<ColumnRuns> drawn;   // what its traces reach
            bool wholeInvalid = true;
        };

        // What a build of the pictures starts from.
        struct Build
        {
            juce::Image backdrop;
            float scale = 1.0f;
            juce::uint64 fillKey = 0;
            std::vector<juce::PixelARGB> fillColours;
            TraceScene scene;
        };

        juce::Component& owner;
        TracePainter painter;

        std::array<Picture, 2> pictures;
        int shown = 0;
        juce::Image filled, backdropUsed;
        std::vector<juce::PixelARGB> fillColours;
        float scale = 0.0f;

        Build requested;              // the newest build asked for (message thread)
        Build building;               // the build in flight (whichever thread draws)
        bool buildPending = false;    // asked for while a frame was being drawn
        bool jobIsBuild = false;
        bool ready = false;

        TraceScene latest, job, waiting;
        bool hasWaiting = false;

        enum class Work { idle, drawing, done };
        std::atomic<Work> work { Work::idle };
        juce::WaitableEvent wake, finished;

        // Used by whichever thread draws (one at a time).
        std::vector<ColumnRuns> reach, dirty;
        std::vector<float> curveTop, curveBottom;
        std::vector<int> fillRows;
        std::vector<ColumnRuns::Run> traceRuns;
        std::vector<juce::Rectangle<int>> rectangles, changed;
        std::vector<juce::Rectangle<int>> unpainted;   // asked to repaint since the last paint (message thread)

        void run() override;
        void handleAsyncUpdate() override;

        void start (const TraceScene&);
        void startBuild();
        void handOver();
        void runJob();
        void drawJob();
        void buildPictures();
        void waitWhileDrawing();
        void waitUntilIdle();
        void showDrawn();

        void draw (Picture&, const TraceScene&);
        const std::vector<ColumnRuns>& reachOf (const TraceScene&);
        void traceColumns (const TraceScene::Points&, float halfWidth);
        void mergeRuns (const std::vector<ColumnRuns>& before, const std::vector<ColumnRuns>& now);
        void collectRectangles (const std::vector<ColumnRuns>& runs);
        void restoreWhole (Picture&);
        void restoreRuns (Picture&);
    };
}
