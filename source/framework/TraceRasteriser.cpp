#include "framework/TraceRasteriser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace orvex::ui
{
    namespace
    {
        using Point = juce::Point<float>;

        // The rows and columns of a point: std::floor is a library call on the x86-64 baseline,
        // and this runs for every piece of every outline. Heights stay far inside int's range.
        inline int floorToInt (float v) noexcept
        {
            const int truncated = (int) v;
            return truncated - (v < (float) truncated ? 1 : 0);
        }

        // The integral of a row's share below a straight piece, clamp (1 - u, 0, 1), up to u
        // (the piece's height below the row's top).
        inline float shareIntegral (float u) noexcept
        {
            if (u <= 0.0f) return u;
            if (u >= 1.0f) return 0.5f;
            return u - 0.5f * u * u;
        }

        // The share of row r below a straight piece running from height ya to yb across a column.
        inline float shareBelow (float ya, float yb, int r) noexcept
        {
            const float rowTop = (float) r;

            if (std::abs (yb - ya) < 1.0e-4f)
                return std::clamp (rowTop + 1.0f - 0.5f * (ya + yb), 0.0f, 1.0f);

            return (shareIntegral (yb - rowTop) - shareIntegral (ya - rowTop)) / (yb - ya);
        }

        // Calls piece (column, width, ya, yb) for each part of a straight edge inside a device
        // column from 0 to columns - 1: its width and its heights at its left and right ends.
        template <typename Piece>
        forcedinline void forEachPiece (Point from, Point to, int columns, Piece&& piece)
        {
            if (from.x > to.x)
                std::swap (from, to);

            if (! (to.x > from.x) || to.x <= 0.0f || from.x >= (float) columns)
                return;

            const int firstUnclipped = floorToInt (from.x);

            // Most pieces lie inside one column.
            if (firstUnclipped >= 0 && to.x <= (float) (firstUnclipped + 1))
            {
                piece (firstUnclipped, to.x - from.x, from.y, to.y);
                return;
            }

            const float slope = (to.y - from.y) / (to.x - from.x);
            const int first = std::max (0, firstUnclipped);
            const int last = std::min (columns - 1, floorToInt (to.x));

            for (int c = first; c <= last; ++c)
            {
                const float xa = std::max (from.x, (float) c), xb = std::min (to.x, (float) (c + 1));

                if (xb > xa)
                    piece (c, xb - xa, from.y + (xa - from.x) * slope, from.y + (xb - from.x) * slope);
            }
        }

        // A coverage as the renderer's 8-bit level: 255 and above draw as whole.
        inline int levelOf (float coverage) noexcept
        {
            return (int) (std::min (std::abs (coverage), 1.0f) * 256.0f);
        }

        // The renderer's round end: two cubics from the current point around to the other side.
        void addRoundEnd (TraceRasteriser::Polyline& edges, Point from, Point to, float halfWidth)
        {
            auto d = to - from;
            const float length = std::hypot (d.x, d.y);
            Point off1 = from, off2 = to;

            if (length > 0.0f)
            {
                d *= halfWidth / length;
                off1 = { from.x + d.y, from.y - d.x };
                off2 = { to.x + d.y, to.y - d.x };
            }

            const auto middle = (off1 + off2) * 0.5f;
            const std::array<std::array<Point, 4>, 2> cubics { {
                { from, from + (off1 - from) * 0.55f, off1 + (middle - off1) * 0.45f, middle },
                { middle, middle + (off2 - middle) * 0.55f, off2 + (to - off2) * 0.45f, to } } };

            // A few straight pieces: the end is at most a stroke's width across.
            constexpr int pieces = 4;

            for (const auto& c : cubics)
            {
                auto previous = c[0];

                for (int i = 1; i <= pieces; ++i)
                {
                    const float t = (float) i / (float) pieces, u = 1.0f - t;
                    const auto p = c[0] * (u * u * u) + c[1] * (3.0f * u * u * t) + c[2] * (3.0f * u * t * t) + c[3] * (t * t * t);
                    edges.push_back (previous);
                    edges.push_back (p);
                    previous = p;
                }
            }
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

    void TraceRasteriser::gradientRows (const juce::ColourGradient& gradient, float pixelScale, int deviceHeight,
                                        std::vector<juce::PixelARGB>& rows)
    {
        jassert (gradient.point1.x == gradient.point2.x);

        // One column of the gradient, drawn by the renderer itself.
        juce::Image column (juce::Image::ARGB, 1, std::max (1, deviceHeight), true, juce::SoftwareImageType());
        {
            juce::Graphics g (column);
            g.addTransform (juce::AffineTransform::scale (pixelScale));
            g.setGradientFill (gradient);
            g.fillAll();
        }

        const juce::Image::BitmapData pixels (column, juce::Image::BitmapData::readOnly);
        rows.resize ((size_t) column.getHeight());

        for (int y = 0; y < column.getHeight(); ++y)
            rows[(size_t) y] = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (0, y));
    }

    void TraceRasteriser::begin (int deviceWidth, int deviceHeight)
    {
        layerCount = 0;
        extentsOf = nullptr;
        width = std::max (0, deviceWidth);
        height = std::max (0, deviceHeight);

        if (fillCover.size() < (size_t) height + 1)
        {
            fillCover.assign ((size_t) height + 1, 0.0f);
            carry.assign ((size_t) height + 1, 0.0f);
        }
    }

    void TraceRasteriser::addFill (const Polyline& line, const juce::PixelARGB* rowColours, const int* stopRows)
    {
        jassert (layerCount < maxLayers && rowColours != nullptr);
        auto& layer = layers[(size_t) layerCount++];
        layer.isFill = true;
        layer.line = &line;
        layer.rowColours = rowColours;
        layer.stopRows = stopRows;
    }

    void TraceRasteriser::addStroke (const Polyline& line, float thickness, float pixelScale, juce::PixelARGB colour)
    {
        jassert (layerCount < maxLayers);
        auto& layer = layers[(size_t) layerCount];
        layer.isFill = false;
        layer.colour = colour;

        auto& coverage = strokes[(size_t) layerCount++];
        const float halfWidth = 0.5f * thickness;

        // The renderer drops pieces shorter than a hundredth of a unit of the caller's coordinates.
        outlineStroke (line, halfWidth, 0.01f * pixelScale);
        reserveRows (coverage, line, halfWidth);
        accumulate (coverage);
    }

    void TraceRasteriser::outlineStroke (const Polyline& line, float halfWidth, float shortestPiece)
    {
        edges.clear();

        if (line.size() < 2)
            return;

        // Each piece offset by half the width to its left and right, as the renderer strokes it:
        // the left sides in order joined end to start (a bevel outside a turn, a small loop
        // inside it, which non-zero winding fills), a round end, the right sides back, a round end.
        auto& sides = strokeSides;
        sides.clear();
        auto from = line.front();
        const float shortestSquared = shortestPiece * shortestPiece;

        for (size_t i = 1; i < line.size(); ++i)
        {
            const auto to = line[i];
            auto d = to - from;
            const float squared = d.x * d.x + d.y * d.y;

            if (squared <= shortestSquared && i + 1 < line.size())
                continue;

            Side side { from, to, from, to };

            if (squared > 0.0f)
            {
                d *= halfWidth / std::sqrt (squared);
                side = { { from.x + d.y, from.y - d.x }, { to.x + d.y, to.y - d.x },
                         { from.x - d.y, from.y + d.x }, { to.x - d.y, to.y + d.x } };
            }

            sides.push_back (side);
            from = to;
        }

        auto lineTo = [this] (Point& current, Point p)
        {
            edges.push_back (current);
            edges.push_back (p);
            current = p;
        };

        auto current = sides.front().rightStart;
        addRoundEnd (edges, current, sides.front().leftStart, halfWidth);
        current = sides.front().leftStart;

        for (size_t i = 1; i < sides.size(); ++i)
        {
            lineTo (current, sides[i - 1].leftEnd);
            lineTo (current, sides[i].leftStart);
        }

        lineTo (current, sides.back().leftEnd);
        addRoundEnd (edges, current, sides.back().rightEnd, halfWidth);
        current = sides.back().rightEnd;

        for (size_t i = sides.size() - 1; i > 0; --i)
        {
            lineTo (current, sides[i].rightStart);
            lineTo (current, sides[i - 1].rightEnd);
        }

        lineTo (current, sides.front().rightStart);
    }

    void TraceRasteriser::reserveRows (Coverage& coverage, const Polyline& line, float halfWidth)
    {
        constexpr float none = std::numeric_limits<float>::infinity();

        // The curve's heights per column, once for all the strokes along it.
        if (extentsOf != &line)
        {
            extentsOf = &line;
            curveTop.assign ((size_t) width, none);
            curveBottom.assign ((size_t) width, -none);

            for (size_t i = 0; i + 1 < line.size(); ++i)
            {
                forEachPiece (line[i], line[i + 1], width, [this] (int c, float, float ya, float yb)
                {
                    curveTop[(size_t) c] = std::min ({ curveTop[(size_t) c], ya, yb });
                    curveBottom[(size_t) c] = std::max ({ curveBottom[(size_t) c], ya, yb });
                });
            }
        }

        // The outline lies within half the width of the curve, across and along. Beside the rows
        // it crosses, the row below its lowest piece is where that piece's area stops counting;
        // a stroke that reaches the bottom may be closed below it, so it is kept to the bottom.
        const int along = (int) std::ceil (halfWidth) + 1;
        auto& top = coverage.top;
        auto& bottom = coverage.bottom;
        auto& offset = coverage.offset;
        top.resize ((size_t) width);
        bottom.resize ((size_t) width);
        offset.resize ((size_t) width);
        int total = 0;

        for (int c = 0; c < width; ++c)
        {
            float high = none, low = -none;

            for (int n = std::max (0, c - along); n <= std::min (width - 1, c + along); ++n)
            {
                high = std::min (high, curveTop[(size_t) n]);
                low = std::max (low, curveBottom[(size_t) n]);
            }

            if (high <= low)
            {
                top[(size_t) c] = std::clamp (floorToInt (high - halfWidth) - 1, 0, height);
                bottom[(size_t) c] = std::clamp (floorToInt (low + halfWidth) + 3, top[(size_t) c], height);
            }
            else
            {
                top[(size_t) c] = bottom[(size_t) c] = 0;
            }

            offset[(size_t) c] = total;
            total += bottom[(size_t) c] - top[(size_t) c];
        }

        coverage.area.assign ((size_t) total, 0.0f);
    }

    void TraceRasteriser::accumulate (Coverage& coverage)
    {
        auto* area = coverage.area.data();
        const auto* top = coverage.top.data();
        const auto* bottom = coverage.bottom.data();
        const auto* offset = coverage.offset.data();

        // An edge running right adds the area below it, one running left takes it away: what is
        // left in each pixel is its area inside the outline, counted once per winding. Each piece
        // writes how its share changes from row to row down its column; a sum down the column
        // then gives every row's area.
        for (size_t e = 0; e + 1 < edges.size(); e += 2)
        {
            const float direction = edges[e + 1].x > edges[e].x ? 1.0f : -1.0f;

            forEachPiece (edges[e], edges[e + 1], width, [&] (int c, float w, float ya, float yb) __attribute__ ((always_inline))
            {
                const int t = top[c], b = bottom[c];
                float* d = area + offset[c] - t;
                const float signedWidth = direction * w;
                const float low = std::min (ya, yb), high = std::max (ya, yb);
                const int r0 = floorToInt (low), r1 = floorToInt (high);

                if (r0 >= b || t >= b)
                    return;

                // The piece's share of row r: 0 above it, 1 below it.
                const float inverse = r1 > r0 ? 1.0f / (high - low) : 0.0f;
                auto share = [&] (int r)
                {
                    if (r < r0) return 0.0f;
                    if (r > r1) return 1.0f;
                    if (r0 == r1) return std::clamp ((float) r + 1.0f - 0.5f * (low + high), 0.0f, 1.0f);
                    if (r == r0) return (0.5f - shareIntegral (low - (float) r)) * inverse;
                    if (r == r1) return (shareIntegral (high - (float) r) - (low - (float) r)) * inverse;
                    return ((float) r + 0.5f - low) * inverse;
                };

                // Rows above the first kept one count at it.
                const int first = std::max (r0, t);
                const int last = std::min (r1 + 1, b - 1);
                d[first] += signedWidth * share (first);

                // Straight through the rows it crosses whole, the share grows by the same step.
                const float step = signedWidth * inverse;
                int r = first + 1;

                for (; r <= last && r < r0 + 2; ++r)
                    d[r] += signedWidth * (share (r) - share (r - 1));

                for (; r <= last && r < r1; ++r)
                    d[r] += step;

                for (; r <= last; ++r)
                    d[r] += signedWidth * (share (r) - share (r - 1));
            });
        }

        for (int c = 0; c < width; ++c)
        {
            float sum = 0.0f;

            for (int i = offset[c], end = offset[c] + bottom[c] - top[c]; i < end; ++i)
            {
                sum += area[i];
                area[i] = sum;
            }
        }
    }

    TraceRasteriser::Span TraceRasteriser::fillColumn (Layer& layer, int column, int rowLimit)
    {
        const auto& points = *layer.line;
        const float left = (float) column, right = left + 1.0f;

        size_t i = layer.cursor;
        while (i + 1 < points.size() && points[i + 1].x <= left)
            ++i;
        layer.cursor = i;

        const int stop = layer.stopRows != nullptr ? std::min (layer.stopRows[column], rowLimit) : rowLimit;
        int first = INT_MAX;

        // Each straight piece inside the column adds, to every row it crosses, its width times
        // the row's share below it, and its whole width to every row beneath.
        for (size_t j = i; j + 1 < points.size() && points[j].x < right; ++j)
        {
            forEachPiece (points[j], points[j + 1], column + 1, [&] (int c, float w, float ya, float yb)
            {
                if (c != column)
                    return;

                const int lowRow = floorToInt (std::min (ya, yb)), highRow = floorToInt (std::max (ya, yb));
                first = std::min (first, std::max (lowRow, 0));

                for (int r = std::max (lowRow, 0); r <= std::min (highRow, stop - 1); ++r)
                    fillCover[(size_t) r] += w * shareBelow (ya, yb, r);

                const int wholeFrom = std::max (highRow + 1, 0);
                if (wholeFrom < stop)
                    carry[(size_t) wholeFrom] += w;
            });
        }

        // Pieces write no row above the first they reach, nor at or below the stop.
        if (first >= stop)
            return {};

        float whole = 0.0f;

        for (int r = first; r < stop; ++r)
        {
            whole += carry[(size_t) r];
            carry[(size_t) r] = 0.0f;
            fillCover[(size_t) r] += whole;
        }

        return { first, stop };
    }

    template <typename Pixel>
    void TraceRasteriser::drawColumns (const juce::Image::BitmapData& data, juce::Rectangle<int> area, juce::Point<int> origin)
    {
        const int rowLimit = std::min (height, area.getBottom() - origin.y);
        const int firstRow = std::max (0, area.getY() - origin.y);
        const int endColumn = std::min (area.getRight(), origin.x + width);
        const auto rowStride = (size_t) data.lineStride;

        for (int l = 0; l < layerCount; ++l)
            layers[(size_t) l].cursor = 0;

        for (int x = std::max (area.getX(), origin.x); x < endColumn; ++x)
        {
            const int column = x - origin.x;
            auto* columnStart = data.getPixelPointer (x, origin.y);

            // Each pixel takes the layers in order, so a column can take them one after another.
            auto blendRows = [&] (int from, int to, auto&& colourOfRow, auto&& coverageOfRow)
            {
                auto* row = columnStart + (size_t) from * rowStride;

                for (int r = from; r < to; ++r, row += rowStride)
                {
                    const int level = levelOf (coverageOfRow (r));

                    if (level >= 255)
                        reinterpret_cast<Pixel*> (row)->blend (colourOfRow (r));
                    else if (level > 0)
                        reinterpret_cast<Pixel*> (row)->blend (colourOfRow (r), (juce::uint32) level);
                }
            };

            for (int l = 0; l < layerCount; ++l)
            {
                auto& layer = layers[(size_t) l];

                if (layer.isFill)
                {
                    const auto span = fillColumn (layer, column, rowLimit);

                    if (span.top < span.bottom)
                    {
                        blendRows (std::max (span.top, firstRow), span.bottom,
                                   [&layer] (int r) { return layer.rowColours[r]; },
                                   [this] (int r) { return fillCover[(size_t) r]; });
                        std::fill (fillCover.begin() + span.top, fillCover.begin() + span.bottom, 0.0f);
                    }
                }
                else
                {
                    const auto& stroke = strokes[(size_t) l];
                    const int top = stroke.top[(size_t) column];
                    const float* values = stroke.area.data() + stroke.offset[(size_t) column] - top;
                    const auto colour = layer.colour;

                    blendRows (std::max (top, firstRow), std::min (stroke.bottom[(size_t) column], rowLimit),
                               [colour] (int) { return colour; },
                               [values] (int r) { return values[r]; });
                }
            }
        }
    }

    void TraceRasteriser::draw (const juce::Image::BitmapData& data, juce::Rectangle<int> area, juce::Point<int> origin)
    {
        area = area.getIntersection ({ data.width, data.height });

        if (area.isEmpty() || layerCount == 0 || height <= 0)
            return;

        if (data.pixelFormat == juce::Image::RGB)
            drawColumns<juce::PixelRGB> (data, area, origin);
        else if (data.pixelFormat == juce::Image::ARGB)
            drawColumns<juce::PixelARGB> (data, area, origin);
        else
            jassertfalse;
    }
}
