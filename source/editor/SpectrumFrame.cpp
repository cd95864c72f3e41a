#include "editor/SpectrumFrame.h"

#include "framework/SoftwareTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace pendra::ui
{
    namespace
    {
        using Run = ColumnRuns::Run;

        // Past half a stroke's width: the renderer's anti-aliasing, and the straight pieces it
        // cuts curves into (at most 0.6 px from the curve).
        constexpr float inkMargin = 2.0f;

        // Pieces of each Bezier segment whose control points bound the curve column by column.
        constexpr int piecesPerSegment = 8;

        // A run of columns joins a repainted rectangle while the rectangle stays this close to
        // the rows the runs hold: each rectangle costs the window a clear, a blit and an event of
        // its own, worth a few thousand pixels.
        constexpr float repaintSlack = 2.0f;
        constexpr int repaintSlackPixels = 1024;

        // How often a wait for the frame's thread checks that the thread is still there.
        constexpr int threadCheckMs = 100;

        // Areas repainted for frames shown but not painted yet, kept at most.
        constexpr size_t maxUnpainted = 512;

        bool isEmpty (Run r) noexcept                  { return r.bottom <= r.top; }

        Run hull (Run a, Run b) noexcept
        {
            if (isEmpty (a)) return b;
            if (isEmpty (b)) return a;
            return { std::min (a.top, b.top), std::max (a.bottom, b.bottom) };
        }

        // The runs of a column from its filled trace's run and others: every run that reaches
        // below the filled run's top joins it, the rest merge where they touch, at most two.
        ColumnRuns normalise (Run lowest, Run* others, int count) noexcept
        {
            for (bool grown = true; grown;)
            {
                grown = false;

                for (int i = 0; i < count; ++i)
                {
                    if (! isEmpty (others[i]) && others[i].bottom > lowest.top)
                    {
                        lowest = hull (lowest, others[i]);
                        others[i] = {};
                        grown = true;
                    }
                }
            }

            std::sort (others, others + count, [] (Run a, Run b)
            {
                return isEmpty (a) != isEmpty (b) ? ! isEmpty (a) : a.top < b.top;
            });

            int kept = 0;

            for (int i = 0; i < count && ! isEmpty (others[i]); ++i)
            {
                if (kept > 0 && others[i].top <= others[kept - 1].bottom)
                    others[kept - 1] = hull (others[kept - 1], others[i]);
                else
                    others[kept++] = others[i];
            }

            while (kept > 2)
            {
                int closest = 0;

                for (int i = 1; i + 1 < kept; ++i)
                    if (others[i + 1].top - others[i].bottom < others[closest + 1].top - others[closest].bottom)
                        closest = i;

                others[closest] = hull (others[closest], others[closest + 1]);
                std::copy (others + closest + 2, others + kept, others + closest + 1);
                --kept;
            }

            ColumnRuns result;
            for (int i = 0; i < kept; ++i)
                result.runs[(size_t) result.count++] = others[i];

            result.runs[(size_t) result.count++] = lowest;
            return result;
        }

        // A cubic Bezier and its derivative at t.
        struct Cubic
        {
            juce::Point<float> p0, p1, p2, p3;

            juce::Point<float> at (float t) const noexcept
            {
                const float u = 1.0f - t;
                return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
            }

            juce::Point<float> slopeAt (float t) const noexcept
            {
                const float u = 1.0f - t;
                return (p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (p3 - p2) * (3.0f * t * t);
            }
        };
    }

    //==============================================================================
    bool TraceScene::operator== (const TraceScene& o) const noexcept
    {
        return main == o.main && peak == o.peak && showBoth == o.showBoth && (! showBoth || other == o.other)
            && mainIsPre == o.mainIsPre && opacity == o.opacity && width == o.width && height == o.height;
    }

    //==============================================================================
    SpectrumFrame::SpectrumFrame (juce::Component& ownerComponent, TracePainter paintTraces, size_t stackSize)
        : juce::Thread ("Spectrum frame", stackSize),
          owner (ownerComponent),
          painter (std::move (paintTraces))
    {
    }

    SpectrumFrame::~SpectrumFrame()
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (-1);
        cancelPendingUpdate();
    }

    bool SpectrumFrame::isBuiltOver (const juce::Image& backdrop, float pixelScale, juce::uint64 fillKey) const noexcept
    {
        return isValid() && backdrop.getPixelData() == requested.backdrop.getPixelData()
            && pixelScale == requested.scale && fillKey == requested.fillKey;
    }

    void SpectrumFrame::rebuild (const juce::Image& backdrop, float pixelScale, juce::uint64 fillKey,
                                 const std::vector<juce::PixelARGB>& colours, const TraceScene& scene)
    {
        jassert (backdrop.getFormat() == juce::Image::RGB && (int) colours.size() >= backdrop.getHeight());

        requested.backdrop = backdrop;
        requested.scale = pixelScale;
        requested.fillKey = fillKey;
        requested.fillColours = colours;
        requested.scene = scene;

        ready = false;
        hasWaiting = false;
        unpainted.clear();
        latest = scene;

        // A frame in flight finishes first: it draws into the pictures the build replaces.
        if (work.load() == Work::idle)
            startBuild();
        else
            buildPending = true;
    }

    void SpectrumFrame::release()
    {
        // Nothing waiting may start once the job in flight is done: it would draw into the
        // pictures dropped here.
        hasWaiting = false;
        buildPending = false;
        waitUntilIdle();
        ready = false;
        requested = {};
        building = {};

        for (auto& picture : pictures)
            picture = {};

        filled = {};
        backdropUsed = {};
    }

    void SpectrumFrame::submit (const TraceScene& scene)
    {
        latest = scene;

        if (work.load() == Work::idle && ready)
            start (scene);
        else
        {
            waiting = scene;
            hasWaiting = true;
        }
    }

    void SpectrumFrame::start (const TraceScene& scene)
    {
        job = scene;
        jobIsBuild = false;
        handOver();
    }

    void SpectrumFrame::startBuild()
    {
        building = requested;
        jobIsBuild = true;
        handOver();
    }

    void SpectrumFrame::handOver()
    {
        work = Work::drawing;

        // Without a thread of its own, the job is done here and shown at once.
        if (! isThreadRunning() && ! startThread())
        {
            runJob();
            showDrawn();
            return;
        }

        wake.signal();
    }

    void SpectrumFrame::run()
    {
        while (! threadShouldExit())
        {
            wake.wait (-1);

            if (threadShouldExit())
                break;

            if (work.load() != Work::drawing)
                continue;

            runJob();
            triggerAsyncUpdate();
        }
    }

    void SpectrumFrame::runJob()
    {
        if (jobIsBuild)
            buildPictures();
        else
            drawJob();

        work = Work::done;
        finished.signal();
    }

    void SpectrumFrame::buildPictures()
    {
        const auto& backdrop = building.backdrop;
        backdropUsed = backdrop;
        scale = building.scale;
        fillColours = building.fillColours;

        // The backdrop under the whole fill: each row blended with its colour, as filling it does.
        if (filled.getBounds() != backdrop.getBounds())
            filled = juce::Image (juce::Image::RGB, backdrop.getWidth(), backdrop.getHeight(), false, juce::NativeImageType());

        {
            const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData pixels (filled, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < pixels.height; ++y)
            {
                std::memcpy (pixels.getLinePointer (y), from.getLinePointer (y), (size_t) (pixels.width * pixels.pixelStride));
                auto* row = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (y));
                const auto colour = fillColours[(size_t) y];

                for (int x = 0; x < pixels.width; ++x)
                    row[x].blend (colour);
            }
        }

        for (auto& picture : pictures)
        {
            if (picture.image.getBounds() != backdrop.getBounds())
                picture.image = juce::Image (juce::Image::RGB, backdrop.getWidth(), backdrop.getHeight(), false, juce::NativeImageType());

            picture.wholeInvalid = true;
        }

        draw (pictures[(size_t) shown], building.scene);
    }

    void SpectrumFrame::drawJob()
    {
        auto& target = pictures[(size_t) (1 - shown)];
        draw (target, job);

        // What the window shows changes wherever the shown traces or the new ones reach.
        mergeRuns (pictures[(size_t) shown].drawn, target.drawn);
        collectRectangles (dirty);
        changed.clear();

        for (const auto& r : rectangles)
            changed.push_back ((r.toFloat() / scale).getSmallestIntegerContainer());
    }

    void SpectrumFrame::handleAsyncUpdate()
    {
        showDrawn();
    }

    void SpectrumFrame::showDrawn()
    {
        if (work.load() != Work::done)
            return;

        const auto bounds = owner.getLocalBounds();

        if (jobIsBuild)
        {
            // A new build is shown whole, unless a newer one has been asked for meanwhile.
            jobIsBuild = false;
            ready = ! buildPending;
            unpainted.clear();
            owner.repaint();
        }
        else
        {
            shown = 1 - shown;

            // A window that does not paint (hidden, or slow) does not make the list grow: a
            // paint without it copies its whole clip.
            if (unpainted.size() > maxUnpainted)
                unpainted.clear();

            for (const auto& r : changed)
            {
                const auto area = r.getIntersection (bounds);
                unpainted.push_back (area);
                owner.repaint (area);
            }
        }

        work = Work::idle;

        if (std::exchange (buildPending, false))
            startBuild();
        else if (std::exchange (hasWaiting, false))
            start (waiting);
    }

    void SpectrumFrame::waitWhileDrawing()
    {
        while (work.load() == Work::drawing)
        {
            // A thread that has gone will never finish the frame: it is drawn here.
            if (! isThreadRunning())
            {
                runJob();
                return;
            }

            finished.wait (threadCheckMs);
        }
    }

    void SpectrumFrame::waitUntilIdle()
    {
        waitWhileDrawing();

        if (work.load() == Work::done)
        {
            cancelPendingUpdate();
            const bool keepWaiting = std::exchange (hasWaiting, false);
            showDrawn();
            hasWaiting = keepWaiting;
        }
    }

    void SpectrumFrame::finishDrawing()
    {
        for (;;)
        {
            waitWhileDrawing();

            if (work.load() != Work::done)
                return;

            cancelPendingUpdate();
            showDrawn();
        }
    }

    //==============================================================================
    void SpectrumFrame::traceColumns (const TraceScene::Points& points, float halfWidth)
    {
        const auto& picture = pictures[0].image;
        const int width = picture.getWidth(), height = picture.getHeight();
        constexpr int last = spectrumPointCount - 1;
        constexpr float infinity = std::numeric_limits<float>::infinity();

        curveTop.assign ((size_t) width, infinity);
        curveBottom.assign ((size_t) width, -infinity);

        auto point = [&] (int i) { return points[(size_t) juce::jlimit (0, last, i)] * scale; };

        for (int i = 0; i < last; ++i)
        {
            // The painter's Catmull-Rom segment, cut into pieces whose control points lie close
            // around the curve.
            const auto before = point (i - 1), from = point (i), to = point (i + 1), after = point (i + 2);
            const Cubic segment { from, from + (to - before) / 6.0f, to - (after - from) / 6.0f, to };

            auto start = segment.at (0.0f);
            auto startSlope = segment.slopeAt (0.0f);

            for (int piece = 1; piece <= piecesPerSegment; ++piece)
            {
                const float t = (float) piece / (float) piecesPerSegment;
                const auto end = segment.at (t), endSlope = segment.slopeAt (t);
                const float third = 1.0f / (3.0f * (float) piecesPerSegment);
                const auto c1 = start + startSlope * third, c2 = end - endSlope * third;

                const float left = std::min ({ start.x, c1.x, c2.x, end.x }), right = std::max ({ start.x, c1.x, c2.x, end.x });
                const float top = std::min ({ start.y, c1.y, c2.y, end.y }), bottom = std::max ({ start.y, c1.y, c2.y, end.y });
                const int firstColumn = juce::jmax (0, (int) std::floor (left));
                const int lastColumn = juce::jmin (width - 1, (int) std::floor (right));

                for (int c = firstColumn; c <= lastColumn; ++c)
                {
                    curveTop[(size_t) c] = std::min (curveTop[(size_t) c], top);
                    curveBottom[(size_t) c] = std::max (curveBottom[(size_t) c], bottom);
                }

                start = end;
                startSlope = endSlope;
            }
        }

        // A stroke puts ink up to half its width (and the margin) from the curve, across and
        // along: the columns around each column count too.
        const float across = halfWidth * scale + inkMargin;
        const int along = (int) std::ceil (across);

        traceRuns.resize ((size_t) width);

        for (int c = 0; c < width; ++c)
        {
            float top = infinity, bottom = -infinity;

            for (int n = juce::jmax (0, c - along); n <= juce::jmin (width - 1, c + along); ++n)
            {
                top = std::min (top, curveTop[(size_t) n]);
                bottom = std::max (bottom, curveBottom[(size_t) n]);
            }

            traceRuns[(size_t) c] = top > bottom ? Run {}
                                                 : Run { juce::jlimit (0, height, (int) std::floor (top - across)),
                                                         juce::jlimit (0, height, (int) std::ceil (bottom + across) + 1) };
        }
    }

    const std::vector<ColumnRuns>& SpectrumFrame::reachOf (const TraceScene& scene)
    {
        const auto width = (size_t) pictures[0].image.getWidth();
        reach.resize (width);

        traceColumns (scene.main, 0.5f * TraceScene::glowWidth);
        for (size_t c = 0; c < width; ++c)
            reach[c] = normalise (traceRuns[c], nullptr, 0);

        auto addTrace = [this, width] (const TraceScene::Points& points)
        {
            traceColumns (points, 0.5f * TraceScene::thinWidth);

            for (size_t c = 0; c < width; ++c)
            {
                std::array<Run, 3> candidates {};
                auto& column = reach[c];
                std::copy (column.runs.begin(), column.runs.begin() + column.count - 1, candidates.begin());
                candidates[(size_t) column.count - 1] = traceRuns[c];
                column = normalise (column.lowest(), candidates.data(), column.count);
            }
        };

        addTrace (scene.peak);

        if (scene.showBoth)
            addTrace (scene.other);

        return reach;
    }

    void SpectrumFrame::mergeRuns (const std::vector<ColumnRuns>& before, const std::vector<ColumnRuns>& now)
    {
        dirty.resize (now.size());

        for (size_t c = 0; c < now.size(); ++c)
        {
            const auto& after = now[c];
            const auto* earlier = c < before.size() ? &before[c] : nullptr;
            std::array<Run, 4> others {};
            int count = 0;

            for (int i = 0; i + 1 < after.count; ++i)
                others[(size_t) count++] = after.runs[(size_t) i];

            if (earlier != nullptr)
                for (int i = 0; i + 1 < earlier->count; ++i)
                    others[(size_t) count++] = earlier->runs[(size_t) i];

            const auto lowest = earlier != nullptr && earlier->count > 0 ? hull (after.lowest(), earlier->lowest()) : after.lowest();
            dirty[c] = normalise (lowest, others.data(), count);
        }
    }
    void SpectrumFrame::collectRectangles (const std::vector<ColumnRuns>& runs)
    {
        struct Open
        {
            juce::Rectangle<int> area;
            juce::int64 inked = 0;
            bool grown = false;
        };

        std::array<Open, 8> open {};
        int openCount = 0;
        rectangles.clear();

        auto close = [this, &open, &openCount] (int index)
        {
            rectangles.push_back (open[(size_t) index].area);
            open[(size_t) index] = open[(size_t) --openCount];
        };

        for (int c = 0; c < (int) runs.size(); ++c)
        {
            for (int i = 0; i < openCount; ++i)
                open[(size_t) i].grown = false;

            const auto& column = runs[(size_t) c];

            for (int r = 0; r < column.count; ++r)
            {
                const auto run = column.runs[(size_t) r];
                if (isEmpty (run))
                    continue;

                const juce::Rectangle<int> here (c, run.top, 1, run.bottom - run.top);
                int joined = -1;

                for (int i = 0; i < openCount && joined < 0; ++i)
                {
                    auto& candidate = open[(size_t) i];

                    if (candidate.grown || candidate.area.getRight() != c
                        || candidate.area.getY() > run.bottom || run.top > candidate.area.getBottom())
                        continue;

                    const auto grownArea = candidate.area.getUnion (here);
                    const auto inked = candidate.inked + here.getHeight();

                    if ((float) grownArea.getWidth() * (float) grownArea.getHeight()
                          <= repaintSlack * (float) inked + (float) repaintSlackPixels)
                    {
                        candidate.area = grownArea;
                        candidate.inked = inked;
                        candidate.grown = true;
                        joined = i;
                    }
                }

                if (joined >= 0)
                    continue;

                if (openCount == (int) open.size())
                    close (0);

                open[(size_t) openCount++] = { here, here.getHeight(), true };
            }

            for (int i = openCount; --i >= 0;)
                if (! open[(size_t) i].grown)
                    close (i);
        }

        while (openCount > 0)
            close (openCount - 1);
    }

    //==============================================================================
    void SpectrumFrame::restoreWhole (Picture& into)
    {
        const juce::Image::BitmapData target (into.image, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData above (backdropUsed, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData below (filled, juce::Image::BitmapData::readOnly);
        jassert (target.pixelStride == 3 && above.pixelStride == 3 && below.pixelStride == 3);

        const auto* reachOfColumn = fillRows.data();
        const int width = juce::jmin (target.width, (int) fillRows.size());

        for (int row = 0; row < target.height; ++row)
        {
            auto* out = target.getLinePointer (row);
            const auto* fromAbove = above.getLinePointer (row);
            const auto* fromBelow = below.getLinePointer (row);

            // Below the reach of the filled trace's run, the fill covers every pixel whole: runs
            // of columns on one side of it are copied at once.
            for (int x = 0; x < width;)
            {
                const bool inside = row >= reachOfColumn[x];
                int end = x + 1;

                while (end < width && (row >= reachOfColumn[end]) == inside)
                    ++end;

                const auto offset = (size_t) x * 3;
                std::memcpy (out + offset, (inside ? fromBelow : fromAbove) + offset, (size_t) (end - x) * 3);
                x = end;
            }
        }
    }

    void SpectrumFrame::restoreRuns (Picture& into)
    {
        // Exactly the rows each column's runs hold, one pixel after another down the column. The
        // fill's reach is the bottom of the column's lowest run, so every such row is above it:
        // all come from the backdrop.
        const juce::Image::BitmapData target (into.image, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData above (backdropUsed, juce::Image::BitmapData::readOnly);
        jassert (target.pixelStride == 3 && above.pixelStride == 3);
        jassert (above.lineStride == target.lineStride);
        const auto stride = (size_t) target.lineStride;

        for (int c = 0; c < (int) dirty.size() && c < target.width; ++c)
        {
            const auto& column = dirty[(size_t) c];

            for (int i = 0; i < column.count; ++i)
            {
                const auto run = column.runs[(size_t) i];
                const auto start = (size_t) c * 3 + (size_t) run.top * stride;
                const auto* from = above.data + start;
                auto* to = target.data + start;

                for (int r = run.top; r < run.bottom; ++r, from += stride, to += stride)
                {
                    juce::uint16 two;
                    std::memcpy (&two, from, 2);
                    std::memcpy (to, &two, 2);
                    to[2] = from[2];
                }
            }
        }
    }

    void SpectrumFrame::draw (Picture& picture, const TraceScene& scene)
    {
        const auto& newRuns = reachOf (scene);

        if (picture.wholeInvalid)
            dirty = newRuns;
        else
            mergeRuns (picture.drawn, newRuns);

        fillRows.resize (dirty.size());
        for (size_t c = 0; c < dirty.size(); ++c)
            fillRows[c] = dirty[c].lowest().bottom;

        if (picture.wholeInvalid)
        {
            restoreWhole (picture);
        }
        else
        {
            restoreRuns (picture);
        }

        {
            const juce::Image::BitmapData pixels (picture.image, juce::Image::BitmapData::readWrite);
            painter ({ pixels, picture.image.getBounds(), {}, scale, picture.image.getWidth(), picture.image.getHeight(),
                       fillColours.data(), fillRows.data() }, scene);
        }

        picture.drawn = newRuns;
        picture.wholeInvalid = false;
    }

    void SpectrumFrame::paint (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto& picture = pictures[(size_t) shown].image;

        if (const auto target = orvex::ui::findSoftwareTarget (g, juce::AffineTransform::scale (1.0f / scale)))
        {
            unpainted.clear();
            orvex::ui::copyPixels (*target, picture, (area.toFloat() * scale).getSmallestIntegerContainer());
            return;
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);

        // Each area as an image of its own, so that the renderer copies just its pixels: one
        // image under a clip of many rectangles would first turn the clip into an edge table.
        auto copyArea = [&] (juce::Rectangle<int> componentArea)
        {
            const auto pixels = (componentArea.toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds());

            if (! pixels.isEmpty())
                g.drawImageTransformed (picture.getClippedImage (pixels),
                                        juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY())
                                            .scaled (1.0f / scale));
        };

        // What the newest frames changed, as they were asked for; then anything else at once.
        for (const auto& r : unpainted)
            if (g.clipRegionIntersects (r))
                copyArea (r);

        for (const auto& r : unpainted)
            g.excludeClipRegion (r);

        unpainted.clear();

        if (! g.isClipEmpty())
            copyArea (g.getClipBounds().getIntersection (area));
    }
}
