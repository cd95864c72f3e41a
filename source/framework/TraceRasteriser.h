#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace orvex::ui
{
    // Draws curves that have one height per device column (a spectrum's traces) straight into an
    // image's pixels: the area under a curve, with a colour per row, and strokes along curves.
    // Everything is worked out column by column as exact areas: for the fill, the area under the
    // flattened curve in each pixel; for a stroke, the area of its outline (bevelled joins, round
    // ends, the outline the renderer strokes) in each pixel, summed edge by edge down each column
    // with non-zero winding. No edge tables, no sorting, no span lists: each pixel a layer reaches
    // is blended once for it, with the renderer's own arithmetic, layer after layer in the order
    // they were added. Scratch is kept from frame to frame; nothing is allocated once it has
    // seen the size.
    class TraceRasteriser
    {
    public:
        // Straight pieces in device pixels, x never going back.
        using Polyline = std::vector<juce::Point<float>>;

        // Flattens a path into device pixels as the renderer flattens the paths it fills and strokes.
        static void flatten (const juce::Path&, const juce::AffineTransform& toDevice, Polyline&);

        // Each device row's colour of a vertical gradient (given in the caller's coordinates, which
        // pixelScale maps onto device pixels), exactly as the renderer fills an area with it.
        static void gradientRows (const juce::ColourGradient&, float pixelScale, int deviceHeight,
                                  std::vector<juce::PixelARGB>& rows);

        // Starts a new set of layers over an area of device pixels from (0, 0).
        void begin (int deviceWidth, int deviceHeight);

        // The area from a curve down to a row per device column (stopRows, one per column; null:
        // the bottom), blended with rowColours[row] (premultiplied, one per device row). The curve
        // and tables must outlive the next draw. One fill per set of layers.
        void addFill (const Polyline&, const juce::PixelARGB* rowColours, const int* stopRows);

        // A stroke of a thickness in device pixels along a curve, blended with a premultiplied
        // colour. pixelScale is the curve's device pixels per unit of the caller's coordinates,
        // in which the renderer drops pieces of no length.
        void addStroke (const Polyline&, float thickness, float pixelScale, juce::PixelARGB colour);

        // Draws the layers, whose device pixel (0, 0) lands on the image's pixel origin, into the
        // image's pixels inside area (in the image's pixels).
        void draw (const juce::Image::BitmapData&, juce::Rectangle<int> area, juce::Point<int> origin);

        // Blends colours (one per pixel, or one for all when colours is null) over premultiplied
        // ARGB pixels (an RGB pixel as an opaque one: its colour channels blend alike), each
        // scaled by its pixel's coverage exactly as the renderer does: an 8-bit level from the
        // coverage, 255 and above blending whole. Four pixels at a time.
        static void blendCovered (juce::uint32* pixels, const float* coverage, const juce::PixelARGB* colours,
                                  juce::PixelARGB colour, int count) noexcept;

    private:
        struct Span
        {
            int top = 0, bottom = 0;
        };

        // A stroke's coverage: per column the rows [top, bottom) its outline may reach, and their
        // areas inside it (first as differences down the column, then summed).
        struct Coverage
        {
            std::vector<int> top, bottom, offset;
            std::vector<float> area;
        };

        struct Layer
        {
            bool isFill = false;
            const Polyline* line = nullptr;
            const juce::PixelARGB* rowColours = nullptr;
            const int* stopRows = nullptr;
            juce::PixelARGB colour;
            size_t cursor = 0;
        };

        static constexpr int maxLayers = 6;
        std::array<Layer, maxLayers> layers;
        std::array<Coverage, maxLayers> strokes;
        int layerCount = 0;
        int width = 0, height = 0;

        std::vector<float> fillCover, carry;          // a fill's column, zero outside its span
        std::vector<juce::uint32> columnPixels;       // a column's pixels being drawn
        Polyline edges;                               // a stroke's outline, as pairs of points
        std::vector<float> curveTop, curveBottom;     // a curve's heights per column
        const Polyline* extentsOf = nullptr;          // the curve they are of

        // A piece of a stroked curve, offset by half the width to its left and right.
        struct Side
        {
            juce::Point<float> leftStart, leftEnd, rightStart, rightEnd;
        };

        std::vector<Side> strokeSides;

        void outlineStroke (const Polyline&, float halfWidth, float shortestPiece);
        void reserveRows (Coverage&, const Polyline&, float halfWidth);
        void accumulate (Coverage&);
        Span fillColumn (Layer&, int column, int rowLimit);

        template <typename Pixel>
        void drawColumns (const juce::Image::BitmapData&, juce::Rectangle<int> area, juce::Point<int> origin);
    };
}
