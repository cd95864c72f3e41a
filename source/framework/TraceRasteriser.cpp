#include "framework/TraceRasteriser.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvex::ui
{
    namespace
    {
        // Past half a stroke's width, a pixel's centre this far from the curve may still be
        // touched by its ink: half a pixel's diagonal.
        constexpr float pixelReach = 0.7072f;

        // Below this, a piece's normal counts as lying along an axis (the box filter's ramp
        // would divide by its smaller component).
        constexpr float smallestComponent = 1.0f / 64.0f;

        // A pixel that pieces of directions more than about 20 degrees apart each cover in part
        // lies at a corner or between a spike's flanks: its coverage is sampled from the stroke's
        // shape itself.
        constexpr float partialLow = 0.02f, partialHigh = 0.98f;
        constexpr float sameDirection = 0.94f;

        inline float squarePositive (float x) noexcept
        {
            x = std::max (x, 0.0f);
            return x * x;
        }

        // The share of a pixel on the inner side of a straight edge whose distance beyond the
        // pixel's centre is s: the pixel's box filter seen along the edge's normal, whose
        // components give the ramp (piecewise quadratic, linear in the middle).
        inline float boxCoverage (float s, float halfSum, float halfDifference, float inverseTwoProduct) noexcept
        {
            const float covered = (squarePositive (s + halfSum) - squarePositive (s + halfDifference)
                                   - squarePositive (s - halfDifference) + squarePositive (s - halfSum)) * inverseTwoProduct;
            return std::clamp (covered, 0.0f, 1.0f);
        }

        // The integral of a row's share under the curve, clamp (1 - u, 0, 1), up to u (the
        // curve's height below the row's top).
        inline float shareIntegral (float u) noexcept
        {
            if (u <= 0.0f) return u;
            if (u >= 1.0f) return 0.5f;
            return u - 0.5f * u * u;
        }

        // A coverage as the renderer's 8-bit level: 255 and above draw as whole.
        inline int levelOf (float coverage) noexcept
        {
            return (int) (coverage * 256.0f);
        }
    }

    void TraceRasteriser::flatten (const juce::Path& path, const juce::AffineTransform& toDevice, Polyline& out)
    {
        out.clear();
        juce::PathFlatteningIterator it (path, toDevice);

        while (it.next())
        {
            if (out.empty())
                out.push_back ({ it.x1, it.y1 });

            out.push_back ({ it.x2, it.y2 });
        }
    }

    void TraceRasteriser::clearLayers() noexcept
    {
        layerCount = 0;
    }

    void TraceRasteriser::addFill (const Polyline& line, const juce::PixelARGB* rowColours, const int* stopRows)
    {
        jassert (layerCount < maxLayers && rowColours != nullptr);
        auto& layer = layers[(size_t) layerCount++];
        layer.isFill = true;
        layer.line = &line;
        layer.rowColours = rowColours;
        layer.stopRows = stopRows;
        layer.segments.clear();
    }

    void TraceRasteriser::addStroke (const Polyline& line, float width, juce::PixelARGB colour)
    {
        jassert (layerCount < maxLayers);
        auto& layer = layers[(size_t) layerCount++];
        layer.isFill = false;
        layer.line = &line;
        layer.colour = colour;
        layer.halfWidth = 0.5f * width;
        layer.segments.clear();

        for (size_t i = 0; i + 1 < line.size(); ++i)
        {
            const auto a = line[i], b = line[i + 1];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::hypot (dx, dy);

            // A piece of no length adds nothing its neighbours' round ends do not.
            if (! (length > 1.0e-6f))
                continue;

            const float ux = dx / length, uy = dy / length;
            const float larger = std::max (std::abs (ux), std::abs (uy));
            const float smaller = std::max (std::min (std::abs (ux), std::abs (uy)), smallestComponent);

            layer.segments.push_back ({ a.x, a.y, ux, uy, length, b.x, b.y,
                                        0.5f * (larger + smaller), 0.5f * (larger - smaller),
                                        1.0f / (2.0f * larger * smaller) });
        }
    }

    void TraceRasteriser::prepare (int rows)
    {
        const auto size = (size_t) std::max (rows, 0) + 1;

        for (auto& cover : coverage)
            if (cover.size() < size)
                cover.assign (size, 0.0f);

        if (carry.size() < size)
            carry.assign (size, 0.0f);

        if (mixed.size() < size)
        {
            mixed.assign (size, 0);
            partialDirection.assign (size, {});
        }

        for (int i = 0; i < layerCount; ++i)
            layers[(size_t) i].cursor = 0;
    }

    void TraceRasteriser::fillColumn (Layer& layer, std::vector<float>& cover, int column, int rowLimit)
    {
        layer.span = {};
        const auto& points = *layer.line;
        const float left = (float) column, right = left + 1.0f;

        size_t i = layer.cursor;
        while (i + 1 < points.size() && points[i + 1].x <= left)
            ++i;
        layer.cursor = i;

        const int stop = layer.stopRows != nullptr ? std::min (layer.stopRows[column], rowLimit) : rowLimit;
        int first = INT_MAX;

        // Each straight piece inside the column adds, to every row it crosses, its width times
        // the row's average share below it, and its whole width to every row beneath.
        for (size_t j = i; j + 1 < points.size() && points[j].x < right; ++j)
        {
            const auto p0 = points[j], p1 = points[j + 1];
            const float xa = std::max (p0.x, left), xb = std::min (p1.x, right);

            if (! (xb > xa))
                continue;

            const float slope = (p1.y - p0.y) / (p1.x - p0.x);
            const float ya = p0.y + (xa - p0.x) * slope, yb = p0.y + (xb - p0.x) * slope;
            const float width = xb - xa;
            const float low = std::min (ya, yb), high = std::max (ya, yb);
            const int lowRow = (int) std::floor (low), highRow = (int) std::floor (high);

            first = std::min (first, std::max (lowRow, 0));

            for (int r = std::max (lowRow, 0); r <= std::min (highRow, stop - 1); ++r)
            {
                const float rowTop = (float) r;
                const float share = high - low < 1.0e-4f
                                      ? std::clamp (rowTop + 1.0f - 0.5f * (ya + yb), 0.0f, 1.0f)
                                      : (shareIntegral (yb - rowTop) - shareIntegral (ya - rowTop)) / (yb - ya);
                cover[(size_t) r] += width * share;
            }

            const int wholeFrom = std::max (highRow + 1, 0);
            if (wholeFrom < stop)
                carry[(size_t) wholeFrom] += width;
        }

        // Pieces write no row above the first they reach, nor at or below the stop.
        if (first >= stop)
            return;

        float whole = 0.0f;

        for (int r = first; r < stop; ++r)
        {
            whole += carry[(size_t) r];
            carry[(size_t) r] = 0.0f;
            cover[(size_t) r] += whole;
        }

        layer.span = { first, stop };
    }

    void TraceRasteriser::strokeColumn (Layer& layer, std::vector<float>& cover, int column, int rowLimit)
    {
        layer.span = {};
        const auto& segments = layer.segments;
        const float cx = (float) column + 0.5f;
        const float h = layer.halfWidth, reach = h + pixelReach;

        size_t i = layer.cursor;
        while (i < segments.size() && segments[i].bx < cx - reach)
            ++i;
        layer.cursor = i;

        int top = INT_MAX, bottom = INT_MIN;
        size_t last = i;

        for (size_t j = i; j < segments.size() && segments[j].ax <= cx + reach; ++j)
        {
            const auto& s = segments[j];

            // The rows near this column: the piece's heights where it passes within reach.
            float y0 = s.ay, y1 = s.by;
            const float run = s.bx - s.ax;

            if (run > 1.0e-6f)
            {
                const float f0 = std::clamp ((cx - reach - s.ax) / run, 0.0f, 1.0f);
                const float f1 = std::clamp ((cx + reach - s.ax) / run, 0.0f, 1.0f);
                y0 = s.ay + (s.by - s.ay) * f0;
                y1 = s.ay + (s.by - s.ay) * f1;
            }

            const int fromRow = std::max (0, (int) std::floor (std::min (y0, y1) - reach));
            const int toRow = std::min (rowLimit - 1, (int) std::floor (std::max (y0, y1) + reach));

            for (int r = fromRow; r <= toRow; ++r)
            {
                const float vx = cx - s.ax, vy = (float) r + 0.5f - s.ay;
                const float along = vx * s.dx + vy * s.dy;
                float distance;

                if (along < 0.0f)
                    distance = std::sqrt (vx * vx + vy * vy);
                else if (along > s.length)
                    distance = std::hypot (cx - s.bx, (float) r + 0.5f - s.by);
                else
                    distance = std::abs (vx * s.dy - vy * s.dx);

                if (distance >= reach)
                    continue;

                // A band of width 2h across the pixel: the share inside its near edge less the
                // share beyond its far edge.
                const float share = boxCoverage (h - distance, s.halfSum, s.halfDifference, s.inverseTwoProduct)
                                    + boxCoverage (h + distance, s.halfSum, s.halfDifference, s.inverseTwoProduct) - 1.0f;
                auto& c = cover[(size_t) r];
                c = std::max (c, share);

                if (share > partialLow && share < partialHigh)
                {
                    auto& direction = partialDirection[(size_t) r];

                    if (direction.isOrigin())
                        direction = { s.dx, s.dy };
                    else if (direction.x * s.dx + direction.y * s.dy < sameDirection)
                        mixed[(size_t) r] = 1;
                }
            }

            if (fromRow <= toRow)
            {
                top = std::min (top, fromRow);
                bottom = std::max (bottom, toRow + 1);
            }

            last = j + 1;
        }

        for (int r = std::max (top, 0); r < bottom; ++r)
        {
            if (mixed[(size_t) r] != 0)
                cover[(size_t) r] = sampledCoverage (layer, i, last, column, r);

            mixed[(size_t) r] = 0;
            partialDirection[(size_t) r] = {};
        }

        if (top < bottom)
            layer.span = { top, bottom };
    }

    bool TraceRasteriser::isInsideStroke (const Layer& layer, size_t from, size_t to, float x, float y) noexcept
    {
        const auto& segments = layer.segments;
        const float h = layer.halfWidth;

        for (size_t j = from; j < to; ++j)
        {
            const auto& s = segments[j];
            const float vx = x - s.ax, vy = y - s.ay;
            const float along = vx * s.dx + vy * s.dy;

            if (along >= 0.0f && along <= s.length && std::abs (vx * s.dy - vy * s.dx) <= h)
                return true;

            // The join to the next piece, bevelled as the renderer's strokes are: the triangle
            // between the joint and the two pieces' corners on the outer side of the turn.
            if (j + 1 < to)
            {
                const auto& n = segments[j + 1];
                const float side = s.dx * n.dy - s.dy * n.dx > 0.0f ? h : -h;
                const juce::Point<float> joint { s.bx, s.by };
                const juce::Point<float> c1 { s.bx + side * s.dy, s.by - side * s.dx };
                const juce::Point<float> c2 { n.ax + side * n.dy, n.ay - side * n.dx };
                const juce::Point<float> p { x, y };

                auto edge = [] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> q)
                {
                    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
                };

                const float e0 = edge (joint, c1, p), e1 = edge (c1, c2, p), e2 = edge (c2, joint, p);

                if ((e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f))
                    return true;
            }
        }

        // The stroke's two ends are round.
        auto withinEnd = [&] (float ex, float ey) { return (x - ex) * (x - ex) + (y - ey) * (y - ey) <= h * h; };

        if (from == 0 && ! segments.empty() && withinEnd (segments.front().ax, segments.front().ay))
            return true;

        return to == segments.size() && to > 0 && withinEnd (segments.back().bx, segments.back().by);
    }

    float TraceRasteriser::sampledCoverage (const Layer& layer, size_t from, size_t to, int column, int row) noexcept
    {
        constexpr int samplesPerSide = 8;
        constexpr float step = 1.0f / (float) samplesPerSide;
        int inside = 0;

        for (int sy = 0; sy < samplesPerSide; ++sy)
            for (int sx = 0; sx < samplesPerSide; ++sx)
                if (isInsideStroke (layer, from, to, (float) column + ((float) sx + 0.5f) * step, (float) row + ((float) sy + 0.5f) * step))
                    ++inside;

        return (float) inside / (float) (samplesPerSide * samplesPerSide);
    }

    template <typename Pixel>
    void TraceRasteriser::drawColumns (const juce::Image::BitmapData& data, juce::Rectangle<int> area,
                                       juce::Point<int> origin, int deviceHeight)
    {
        const int rowLimit = std::min (deviceHeight, area.getBottom() - origin.y);
        const int firstRow = area.getY() - origin.y;

        for (int x = std::max (area.getX(), origin.x); x < area.getRight(); ++x)
        {
            const int column = x - origin.x;
            int top = INT_MAX, bottom = INT_MIN;

            for (int l = 0; l < layerCount; ++l)
            {
                auto& layer = layers[(size_t) l];
                auto& cover = coverage[(size_t) l];

                if (layer.isFill)
                    fillColumn (layer, cover, column, rowLimit);
                else
                    strokeColumn (layer, cover, column, rowLimit);

                if (layer.span.top < layer.span.bottom)
                {
                    top = std::min (top, layer.span.top);
                    bottom = std::max (bottom, layer.span.bottom);
                }
            }

            for (int r = std::max (top, firstRow); r < bottom; ++r)
            {
                auto* pixel = reinterpret_cast<Pixel*> (data.getPixelPointer (x, r + origin.y));

                for (int l = 0; l < layerCount; ++l)
                {
                    const auto& layer = layers[(size_t) l];

                    if (r < layer.span.top || r >= layer.span.bottom)
                        continue;

                    const int level = levelOf (coverage[(size_t) l][(size_t) r]);

                    if (level <= 0)
                        continue;

                    const auto colour = layer.isFill ? layer.rowColours[r] : layer.colour;

                    if (level >= 255)
                        pixel->blend (colour);
                    else
                        pixel->blend (colour, (juce::uint32) level);
                }
            }

            for (int l = 0; l < layerCount; ++l)
            {
                const auto span = layers[(size_t) l].span;
                auto& cover = coverage[(size_t) l];

                if (span.top < span.bottom)
                    std::fill (cover.begin() + span.top, cover.begin() + span.bottom, 0.0f);
            }
        }
    }

    void TraceRasteriser::draw (const juce::Image::BitmapData& data, juce::Rectangle<int> area,
                                juce::Point<int> origin, int deviceHeight)
    {
        area = area.getIntersection ({ data.width, data.height });

        if (area.isEmpty() || layerCount == 0 || deviceHeight <= 0)
            return;

        prepare (deviceHeight);

        if (data.pixelFormat == juce::Image::RGB)
            drawColumns<juce::PixelRGB> (data, area, origin, deviceHeight);
        else if (data.pixelFormat == juce::Image::ARGB)
            drawColumns<juce::PixelARGB> (data, area, origin, deviceHeight);
        else
            jassertfalse;
    }
}
