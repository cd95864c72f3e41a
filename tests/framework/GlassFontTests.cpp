/*
 * Checks that makeFont returns the requested height and weight, and that the typefaces loaded for
 * the two weights really are an upright regular and an upright bold. The first test reads the
 * style names of the resolved typefaces, because a Font can report bold even when the loaded face
 * is not. The second renders the same text in both weights and compares the summed alpha, so it
 * catches a bold that exists in name only.
 */
#include <gtest/gtest.h>

#include "GlassTestImages.h"
#include "framework/GlassFont.h"

using namespace quarl::test;

namespace
{
    // Total ink (sum of alpha) of a text drawn in white on a transparent image.
    double inkOf (const juce::Font& font, const juce::String& text)
    {
        // The transparent background adds nothing to the sum, so what is counted comes from the
        // glyphs, with antialiased edges counting in part. The text has to fit in the 392 pixel
        // box, or clipped glyphs would distort the comparison.
        const auto image = renderImage (400, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (text, 4, 4, 392, 32, juce::Justification::centredLeft, false);
        });

        double ink = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getAlpha();

        return ink;
    }

    bool styleHas (const juce::String& style, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (style.containsIgnoreCase (w))
                return true;

        return false;
    }
}

TEST (GlassFont, RegularAndBoldResolveToUprightFacesOfTheDefaultFamily)
{
    const auto regular = orvex::glass::makeFont (13.0f, false);
    const auto bold = orvex::glass::makeFont (13.0f, true);

    EXPECT_FLOAT_EQ (regular.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (regular.isBold());

    // The faces actually loaded: an upright regular weight and an upright bold.
    const auto regularStyle = regular.getTypefacePtr()->getStyle();
    const auto boldStyle = bold.getTypefacePtr()->getStyle();
    RecordProperty ("typeface", (regular.getTypefacePtr()->getName() + ": " + regularStyle + " / " + boldStyle).toStdString());
    EXPECT_EQ (regular.getTypefacePtr()->getName(), bold.getTypefacePtr()->getName());
    EXPECT_FALSE (styleHas (regularStyle, { "Bold", "Italic", "Oblique", "Light", "Thin", "Condensed", "Black" })) << regularStyle;
    EXPECT_TRUE (styleHas (boldStyle, { "Bold" })) << boldStyle;
    // "SemiBold" or "ExtraBold" would pass the check for "Bold" above, so those weights are ruled
    // out here.
    EXPECT_FALSE (styleHas (boldStyle, { "Italic", "Oblique", "Condensed", "Semi", "Extra" })) << boldStyle;
}

TEST (GlassFont, BoldTextCarriesVisiblyMoreInkThanRegular)
{
    const juce::String sample ("BYPASS bypasses the whole EQ");
    const auto regularInk = inkOf (orvex::glass::makeFont (14.0f, false), sample);
    const auto boldInk = inkOf (orvex::glass::makeFont (14.0f, true), sample);

    // 25500 equals 100 fully opaque pixels. Without this floor, two nearly empty renderings could
    // still satisfy the ratio below.
    EXPECT_GT (regularInk, 255.0 * 100.0); // text draws at all
    EXPECT_GT (boldInk, 1.2 * regularInk);
}
