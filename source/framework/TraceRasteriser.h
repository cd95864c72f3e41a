#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace orvex::ui
{
    // Draws curves that have one height per device column (a spectrum's traces) straight into an
    // image's pixels: the area under a curve, with a colour per row, and strokes along curves.
    // Each pixel's coverage comes from the curve's own geometry in its column: the exact area
    // under the flattened curve for a fill, the box-filtered distance to the nearest straight
    // piece for a stroke (round joins and ends). No outlines, edge tables or span lists: every
    // pixel that any layer reaches is blended once per layer, with the renderer's own arithmetic,
    // in the order the layers were added.
    // Scratch is kept from frame to frame; drawing allocates nothing once it has seen the size.
    class TraceRasteriser
    {
    public:
        // Straight pieces in device pixels, x never going back.
        using Polyline = std::vector<juce::Point<float>>;

        // Flattens a path whose x never goes back, in device pixels, as the renderer flattens
        // the paths it fills.
        static void flatten (const juce::Path&, const juce::AffineTransform& toDevice, Polyline&);

        // Layers are drawn in the order they were added; the polylines and tables must outlive
        // the next draw.
        void clearLayers() noexcept;

        // The area from the curve down to a row per device column (stopRows: one per column from
        // column 0, or null for the bottom), blended with rowColours[row] (premultiplied, one per
        // device row from row 0).
        void addFill (const Polyline&, const juce::PixelARGB* rowColours, const int* stopRows);

        // A stroke of this width in device pixels, blended with a premultiplied colour.
        void addStroke (const Polyline&, float width, juce::PixelARGB colour);

        // Draws the layers, whose device pixel (0, 0) lands on the image's pixel origin, into the
        // image's pixels inside area (in the image's pixels). deviceHeight bounds the fill's rows.
        void draw (const juce::Image::BitmapData&, juce::Rectangle<int> area, juce::Point<int> origin, int deviceHeight);

    private:
        struct Span
        {
            int top = 0, bottom = 0;
        };

        struct Segment
        {
            float ax, ay, dx, dy;     // start, unit direction
            float length;
            float bx, by;             // end
            // The box filter of a half-plane along this piece: its normal's larger and smaller
            // component, halved sum and difference, and 1 / (2 larger smaller).
            float halfSum, halfDifference, inverseTwoProduct;
        };

        struct Layer
        {
            bool isFill = false;
            const Polyline* line = nullptr;
            const juce::PixelARGB* rowColours = nullptr;
            const int* stopRows = nullptr;
            juce::PixelARGB colour;
            float halfWidth = 0.0f;
            std::vector<Segment> segments;
            size_t cursor = 0;
            Span span;                        // of the current column
        };

        static constexpr int maxLayers = 6;
        std::array<Layer, maxLayers> layers;
        int layerCount = 0;

        std::array<std::vector<float>, maxLayers> coverage;   // per row, zero outside the column's span
        std::vector<float> carry;

        // Per row of a stroke's column: the direction of the first piece that covers part of the
        // pixel, and whether pieces of other directions do too (a corner or a spike, where no one
        // piece's coverage tells the stroke's).
        std::vector<juce::Point<float>> partialDirection;
        std::vector<char> mixed;

        void prepare (int rows);
        void fillColumn (Layer&, std::vector<float>& cover, int column, int rowLimit);
        void strokeColumn (Layer&, std::vector<float>& cover, int column, int rowLimit);
        static float sampledCoverage (const Layer&, size_t from, size_t to, int column, int row) noexcept;
        static bool isInsideStroke (const Layer&, size_t from, size_t to, float x, float y) noexcept;

        template <typename Pixel>
        void drawColumns (const juce::Image::BitmapData&, juce::Rectangle<int> area, juce::Point<int> origin, int deviceHeight);
    };
}
