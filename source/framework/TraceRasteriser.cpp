#include "framework/TraceRasteriser.h"
#include "framework/PixelBlend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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

        // The integral of clamp (v, 0, 1) from v - 1 to v: rises from 0 at 0 to 1 at 2.
        inline float rampIntegral (float v) noexcept
        {
            const float a = std::clamp (v, 0.0f, 1.0f), b = std::clamp (v - 1.0f, 0.0f, 1.0f);
            return 0.5f * a * a + b * (1.0f - 0.5f * b);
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

        // The longest bevel, in device pixels, that a stroke's sides skip by meeting at its middle.
        constexpr float joinSliver = 0.1f;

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
        jassert (std::none_of (layers.begin(), layers.begin() + layerCount, [] (const Layer& l) { return l.isFill; }));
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

        // Where two pieces barely turn, the bevel between them is a sliver far narrower than a
        // pixel's share worth a level: the two sides meet at its middle instead, one edge
        // fewer on each side for most of a smooth curve.
        const float sliverSquared = joinSliver * joinSliver;

        auto join = [&] (Point end, Point start)
        {
            if (end.getDistanceSquaredFrom (start) < sliverSquared)
            {
                lineTo (current, (end + start) * 0.5f);
            }
            else
            {
                lineTo (current, end);
                lineTo (current, start);
            }
        };

        for (size_t i = 1; i < sides.size(); ++i)
            join (sides[i - 1].leftEnd, sides[i].leftStart);

        lineTo (current, sides.back().leftEnd);
        addRoundEnd (edges, current, sides.back().rightEnd, halfWidth);
        current = sides.back().rightEnd;

        for (size_t i = sides.size() - 1; i > 0; --i)
            join (sides[i].rightStart, sides[i - 1].rightEnd);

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
        // writes how its share's change from row to row changes down its column (a straight
        // piece's share grows by the same step through the rows it crosses whole, so only the
        // rows at its ends are written); two sums down the column then give every row's area.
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

                if (r0 >= t && r1 + 2 < b)
                {
                    if (high - low < 1.0f / 256.0f)
                    {
                        // About level: its share is the row's part below the piece's middle.
                        const float s = signedWidth * std::clamp ((float) r0 + 1.0f - 0.5f * (low + high), 0.0f, 1.0f);
                        d[r0] += s;
                        d[r0 + 1] += signedWidth - 2.0f * s;
                        d[r0 + 2] += s - signedWidth;
                        return;
                    }

                    // The share's change into row r is k (g (r + 1 - low) - g (r + 1 - high)), g
                    // rising from 0 to 1 between 0 and 2: each term is written where it still rises.
                    const float k = signedWidth / (high - low);
                    auto rising = [d] (int r, float v, float factor)
                    {
                        const float g0 = rampIntegral (v), g1 = rampIntegral (v + 1.0f);
                        d[r] += factor * g0;
                        d[r + 1] += factor * (g1 - g0);
                        d[r + 2] += factor * (1.0f - g1);
                    };

                    rising (r0, (float) r0 + 1.0f - low, k);
                    rising (r1, (float) r1 + 1.0f - high, -k);
                    return;
                }

                // Clipped at the top or the bottom of the picture: row by row. Rows above the
                // first kept one count at it; rows at and below the bottom are dropped.
                auto add = [d, b] (int r, float v)
                {
                    d[r] += v;

                    if (r + 1 < b)
                        d[r + 1] -= v;
                };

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

                const int first = std::max (r0, t);
                const int last = std::min (r1 + 1, b - 1);
                add (first, signedWidth * share (first));

                for (int r = first + 1; r <= last; ++r)
                    add (r, signedWidth * (share (r) - share (r - 1)));
            });
        }

        for (int c = 0; c < width; ++c)
        {
            double change = 0.0, sum = 0.0;

            for (int i = offset[c], end = offset[c] + bottom[c] - top[c]; i < end; ++i)
            {
                change += (double) area[i];
                sum += change;
                area[i] = (float) sum;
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

    namespace
    {
        // A pixel of either format as a premultiplied 32-bit ARGB value (RGB ones opaque), and back.
        template <typename Pixel>
        juce::uint32 readPixel (const juce::uint8* p) noexcept
        {
            if constexpr (std::is_same_v<Pixel, juce::PixelRGB>)
                return 0xff000000u | (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16);

            juce::uint32 v;
            std::memcpy (&v, p, 4);
            return v;
        }

        template <typename Pixel>
        void writePixel (juce::uint8* p, juce::uint32 v) noexcept
        {
            if constexpr (std::is_same_v<Pixel, juce::PixelRGB>)
            {
                p[0] = (juce::uint8) v;
                p[1] = (juce::uint8) (v >> 8);
                p[2] = (juce::uint8) (v >> 16);
            }
            else
            {
                std::memcpy (p, &v, 4);
            }
        }
    }

    void TraceRasteriser::blendCovered (juce::uint32* pixels, const float* coverage, const juce::PixelARGB* colours,
                                        juce::PixelARGB colour, int count) noexcept
    {
        int i = 0;

       #if defined (__SSE2__) || defined (_M_X64)
        const auto lowBytes = _mm_set1_epi32 (0x00ff00ff);
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto one = _mm_set1_ps (1.0f), levels = _mm_set1_ps (256.0f);
        const auto almostWhole = _mm_set1_epi32 (255);
        const auto single = _mm_set1_epi32 ((int) colour.getNativeARGB());

        for (; i + 4 <= count; i += 4)
        {
            const auto c = _mm_min_ps (_mm_and_ps (_mm_loadu_ps (coverage + i), magnitude), one);
            auto level = _mm_cvttps_epi32 (_mm_mul_ps (c, levels));
            level = _mm_sub_epi32 (level, _mm_cmpeq_epi32 (level, almostWhole));   // 255 blends whole, as 256

            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (level, _mm_setzero_si128())) == 0xffff)
                continue;

            // The colour scaled by its level, channel by channel, then blended whole.
            const auto factor = _mm_or_si128 (level, _mm_slli_epi32 (level, 16));
            const auto src = colours != nullptr ? _mm_loadu_si128 (reinterpret_cast<const __m128i*> (colours + i)) : single;
            const auto rb = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (src, lowBytes), factor), 8);
            const auto ag = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_srli_epi16 (src, 8), factor), 8);
            const auto dest = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + i));

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixels + i), blendFour (dest, _mm_or_si128 (rb, _mm_slli_epi16 (ag, 8))));
        }
       #endif

        for (; i < count; ++i)
        {
            const int level = levelOf (coverage[i]);
            auto& p = reinterpret_cast<juce::PixelARGB&> (pixels[i]);
            const auto src = colours != nullptr ? colours[i] : colour;

            if (level >= 255)
                p.blend (src);
            else if (level > 0)
                p.blend (src, (juce::uint32) level);
        }
    }

    template <typename Pixel>
    void TraceRasteriser::drawColumns (const juce::Image::BitmapData& data, juce::Rectangle<int> area, juce::Point<int> origin)
    {
        const int rowLimit = std::min (height, area.getBottom() - origin.y);
        const int firstRow = std::max (0, area.getY() - origin.y);
        const int endColumn = std::min (area.getRight(), origin.x + width);
        const auto rowStride = (size_t) data.lineStride;
        columnPixels.resize ((size_t) height);

        for (int l = 0; l < layerCount; ++l)
            layers[(size_t) l].cursor = 0;

        for (int x = std::max (area.getX(), origin.x); x < endColumn; ++x)
        {
            const int column = x - origin.x;
            std::array<Span, maxLayers> spans;
            Span fillSpan, reached { INT_MAX, INT_MIN };

            for (int l = 0; l < layerCount; ++l)
            {
                auto& span = spans[(size_t) l];

                if (layers[(size_t) l].isFill)
                {
                    fillSpan = span = fillColumn (layers[(size_t) l], column, rowLimit);
                }
                else
                {
                    const auto& stroke = strokes[(size_t) l];
                    span = { stroke.top[(size_t) column], std::min (stroke.bottom[(size_t) column], rowLimit) };
                }

                span.top = std::max (span.top, firstRow);

                if (span.top < span.bottom)
                    reached = { std::min (reached.top, span.top), std::max (reached.bottom, span.bottom) };
            }

            // The rows any layer reaches, taken out of the image's column once, blended layer
            // after layer side by side, and put back.
            if (reached.top < reached.bottom)
            {
                auto* pixels = columnPixels.data() - reached.top;
                auto* start = data.getPixelPointer (x, origin.y) + (size_t) reached.top * rowStride;
                auto* row = start;

                for (int r = reached.top; r < reached.bottom; ++r, row += rowStride)
                    pixels[r] = readPixel<Pixel> (row);

                for (int l = 0; l < layerCount; ++l)
                {
                    const auto span = spans[(size_t) l];

                    if (span.top >= span.bottom)
                        continue;

                    const auto& layer = layers[(size_t) l];

                    if (layer.isFill)
                    {
                        blendCovered (pixels + span.top, fillCover.data() + span.top, layer.rowColours + span.top, {},
                                      span.bottom - span.top);
                    }
                    else
                    {
                        const auto& stroke = strokes[(size_t) l];
                        const float* values = stroke.area.data() + stroke.offset[(size_t) column] - stroke.top[(size_t) column];
                        blendCovered (pixels + span.top, values + span.top, nullptr, layer.colour, span.bottom - span.top);
                    }
                }

                row = start;

                for (int r = reached.top; r < reached.bottom; ++r, row += rowStride)
                    writePixel<Pixel> (row, pixels[r]);
            }

            if (fillSpan.top < fillSpan.bottom)
                std::fill (fillCover.begin() + fillSpan.top, fillCover.begin() + fillSpan.bottom, 0.0f);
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
