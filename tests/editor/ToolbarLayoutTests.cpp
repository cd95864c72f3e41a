#include "ToolbarTestSupport.h"

#include "framework/GlassFont.h"

using namespace quarl::test;
using pendra::ui::Toolbar;

namespace
{
    struct ExpectedLayout
    {
        int width, height;
        float scale;
        juce::Rectangle<int> title, preset, settings, meter, outLabel, slider, ab, tap, bypass;
    };

    // Every product with the scale is rounded to the nearest integer (halves to even, as
    // juce::roundToInt does), h / 2 and r / 2 are integer halves. Logo 394 x 96.
    const ExpectedLayout expectedLayouts[] = {
        // Scale 1, 1200 x 44 (the worked example): r = 26, y = 22 - 13 = 9; logo 394 * 22 / 96 = 90.29 -> 90;
        // title x = 90 + 16 + 10 + 9 = 125, y = 22 - 8 = 14; bypass 1200 - 16 - 92 = 1092;
        // PRE-POST 1092 - 9 - 112 = 971; A-B 971 - 9 - 72 = 890; meter 890 - 9 - 104 = 777;
        // settings 777 - 9 - 30 = 738; OUT 777 + 10; slider 777 + 38 = 815, 104 - 38 - 9 = 57, height 26 - 3;
        // preset x 125 + 70 + 18 = 213, room 738 - 9 - 213 = 516 clamped to 220.
        { 1200, 44, 1.0f, { 125, 14, 70, 16 }, { 213, 9, 220, 26 }, { 738, 9, 30, 26 }, { 777, 9, 104, 26 },
          { 787, 9, 30, 23 }, { 815, 9, 57, 23 }, { 890, 9, 72, 26 }, { 971, 9, 112, 26 }, { 1092, 9, 92, 26 } },

        // Scale 1.25, 1500 x 55: r = round(32.5) = 32, y = 27 - 16 = 11; round(27.5) = 28, logo 394 * 28 / 96
        // = 114.92 -> 115; title x = 115 + 20 + round(12.5) = 12 + round(11.25) = 11 -> 158, y = 27 - 10 = 17,
        // size round(87.5) = 88 x 20; bypass 1500 - 20 - 115 = 1365; PRE-POST 2 x 70 = 140 at 1365 - 11 - 140
        // = 1214; A-B 2 x 45 = 90 at 1214 - 11 - 90 = 1113; meter 130 at 1113 - 11 - 130 = 972; settings
        // round(37.5) = 38 at 972 - 11 - 38 = 923; OUT 972 + 12 = 984, 38 wide, 32 - round(3.75) = 28 high;
        // slider 972 + round(47.5) = 48 -> 1020, 130 - 48 - 11 = 71 wide; preset x 158 + 88 + round(22.5) = 22
        // -> 268, room 923 - 11 - 268 = 644 clamped to round(275) = 275.
        { 1500, 55, 1.25f, { 158, 17, 88, 20 }, { 268, 11, 275, 32 }, { 923, 11, 38, 32 }, { 972, 11, 130, 32 },
          { 984, 11, 38, 28 }, { 1020, 11, 71, 28 }, { 1113, 11, 90, 32 }, { 1214, 11, 140, 32 }, { 1365, 11, 115, 32 } },

        // Scale 1.75, 2400 x 77: r = round(45.5) = 46, y = 38 - 23 = 15; round(38.5) = 38, logo 394 * 38 / 96
        // = 155.96 -> 156; title x = 156 + 28 + 18 + 16 = 218, y = 38 - 14 = 24, round(122.5) = 122 x 28;
        // bypass 2400 - 28 - 161 = 2211; PRE-POST 2 x 98 = 196 at 2211 - 16 - 196 = 1999; A-B 2 x 63 = 126
        // at 1999 - 16 - 126 = 1857; meter 182 at 1857 - 16 - 182 = 1659; settings round(52.5) = 52 at
        // 1659 - 16 - 52 = 1591; OUT 1659 + 18 = 1677, 52 x (46 - 5 = 41); slider 1659 + round(66.5) = 66
        // -> 1725, 182 - 66 - 16 = 100 wide; preset x 218 + 122 + round(31.5) = 32 -> 372, room 1203 -> 385.
        { 2400, 77, 1.75f, { 218, 24, 122, 28 }, { 372, 15, 385, 46 }, { 1591, 15, 52, 46 }, { 1659, 15, 182, 46 },
          { 1677, 15, 52, 41 }, { 1725, 15, 100, 41 }, { 1857, 15, 126, 46 }, { 1999, 15, 196, 46 }, { 2211, 15, 161, 46 } },

        // Scale 1 at the editor's narrowest 760: bypass 652, PRE-POST 531, A-B 450, meter 337, settings 298;
        // the preset button gets the room 298 - 9 - 213 = 76, inside [60, 220].
        { 760, 44, 1.0f, { 125, 14, 70, 16 }, { 213, 9, 76, 26 }, { 298, 9, 30, 26 }, { 337, 9, 104, 26 },
          { 347, 9, 30, 23 }, { 375, 9, 57, 23 }, { 450, 9, 72, 26 }, { 531, 9, 112, 26 }, { 652, 9, 92, 26 } },
    };
}

TEST (ToolbarLayout, PlacesEveryPartInWholePixelsAtEveryScale)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;
    ASSERT_EQ (t.logo.getWidth(), 394);
    ASSERT_EQ (t.logo.getHeight(), 96);

    for (const auto& e : expectedLayouts)
    {
        SCOPED_TRACE ("width " + juce::String (e.width) + ", scale " + juce::String (e.scale));
        t.setScale (e.scale);
        t.setBounds (0, 0, e.width, e.height);

        EXPECT_EQ (t.titleLabel.getBounds(), e.title);
        EXPECT_EQ (t.presetButton.getBounds(), e.preset);
        EXPECT_EQ (t.settingsChip.getBounds(), e.settings);
        EXPECT_EQ (t.meterArea, e.meter);
        EXPECT_EQ (t.outLabel.getBounds(), e.outLabel);
        EXPECT_EQ (t.outputSlider.getBounds(), e.slider);
        EXPECT_EQ (t.outputReadout.getBounds(), e.slider);
        EXPECT_EQ (t.abSwitch.getBounds(), e.ab);
        EXPECT_EQ (t.tapSwitch.getBounds(), e.tap);
        EXPECT_EQ (t.bypassChip.getBounds(), e.bypass);

        EXPECT_FLOAT_EQ (t.abSwitch.scale, e.scale);
        EXPECT_FLOAT_EQ (t.tapSwitch.scale, e.scale);
        EXPECT_FLOAT_EQ (t.bypassChip.scale, e.scale);
        EXPECT_FLOAT_EQ (t.settingsChip.scale, e.scale);
        EXPECT_FLOAT_EQ (t.titleLabel.getFont().getHeight(), orvex::glass::makeFont (9.5f * e.scale, true).getHeight());
        EXPECT_FLOAT_EQ (t.titleLabel.getFont().getExtraKerningFactor(), 0.26f);
        EXPECT_FLOAT_EQ (t.outLabel.getFont().getHeight(), orvex::glass::makeFont (9.0f * e.scale, true).getHeight());
        EXPECT_FLOAT_EQ (t.outputReadout.getFont().getHeight(), orvex::glass::makeFont (10.0f * e.scale, true).getHeight());
    }
}

TEST (ToolbarLayout, WithoutALogoTheTitleMovesLeftByItsWidth)
{
    // At scale 1 the logo takes 90 pixels: 125 - 90 = 35, and the preset button follows.
    const auto l = Toolbar::computeLayout (1200, 44, 1.0f, {});
    EXPECT_EQ (l.title, juce::Rectangle<int> (35, 14, 70, 16));
    EXPECT_EQ (l.preset.getX(), 35 + 70 + 18);

    // A scale below 0.05 is taken as 0.05: the row is round(26 x 0.05) = 1 pixel high.
    ToolbarRig rig;
    rig.toolbar.setScale (0.0f);
    EXPECT_FLOAT_EQ (rig.toolbar.getScale(), 0.05f);
    EXPECT_EQ (rig.toolbar.bypassChip.getHeight(), 1);
}

TEST (ToolbarReadout, WritesTheTrimWithOneDecimalAndATrueMinusSign)
{
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");   // U+2212

    const std::pair<float, juce::String> cases[] = {
        { 0.0f, "0.0 dB" }, { 0.04f, "0.0 dB" }, { -0.04f, "0.0 dB" }, { -0.06f, minus + "0.1 dB" },
        { 3.46f, "+3.5 dB" }, { -2.0f, minus + "2.0 dB" }, { 24.0f, "+24.0 dB" }, { -24.0f, minus + "24.0 dB" },
    };

    for (const auto& [value, text] : cases)
    {
        SCOPED_TRACE (value);
        EXPECT_EQ (Toolbar::formatOutputValue (value), text);
        EXPECT_FALSE (Toolbar::formatOutputValue (value).containsChar ('-'));
    }

    // The readout follows the parameter, whoever moves it.
    ToolbarRig rig;
    EXPECT_EQ (rig.toolbar.outputReadout.getText(), "0.0 dB");
    rig.set ("output", -6.5f);
    EXPECT_EQ (rig.toolbar.outputReadout.getText(), minus + "6.5 dB");
}

TEST (ToolbarReadout, PresetButtonShowsThePresetNameOrPreset)
{
    ToolbarRig rig;
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Preset");

    rig.processor.setPresetName ("Late Night");
    rig.toolbar.refreshPresetLabel();
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Late Night");

    rig.processor.setPresetName ({});
    rig.toolbar.refresh();
    EXPECT_EQ (rig.toolbar.presetButton.getButtonText(), "Preset");
}

TEST (ToolbarWidgets, CarryTheirTextsAndTooltips)
{
    ToolbarRig rig;
    auto& t = rig.toolbar;
    const auto u = [] (const char* text) { return juce::String::fromUTF8 (text); };

    EXPECT_EQ (t.titleLabel.getText(), "QUARL");
    EXPECT_EQ (t.outLabel.getText(), "OUT");
    EXPECT_EQ (t.bypassChip.getButtonText(), "BYPASS");
    EXPECT_EQ (t.settingsChip.getName(), "Settings");
    EXPECT_EQ (t.abSwitch.labels[0], "A");
    EXPECT_EQ (t.abSwitch.labels[1], "B");
    EXPECT_EQ (t.tapSwitch.labels[0], "PRE");
    EXPECT_EQ (t.tapSwitch.labels[1], "POST");

    EXPECT_EQ (t.settingsChip.getTooltip(), u ("OPTIONS \xe2\x80\x94 quality, proportional Q, auto-gain, mono-maker, curve range, analyzer, tooltips"));
    EXPECT_EQ (t.outputSlider.getTooltip(), u ("OUT \xe2\x80\x94 output trim; \xc2\xb1" "24 dB, the hairline below meters the output. Drag to scrub, double-click resets"));
    EXPECT_EQ (t.abSwitch.getTooltip(), u ("A\xc2\xb7" "B \xe2\x80\x94 two curve snapshots for comparing; click the other slot to switch"));
    EXPECT_EQ (t.tapSwitch.getTooltip(), u ("PRE\xc2\xb7" "POST \xe2\x80\x94 which analyzer tap is the main trace; show both at once from the options menu"));
    EXPECT_EQ (t.bypassChip.getTooltip(), u ("BYPASS \xe2\x80\x94 bypasses the whole EQ; click-free crossfade"));
    EXPECT_EQ (t.presetButton.getTooltip(), u ("PRESET \xe2\x80\x94 factory and user presets; save the current curve as your own"));

    // The trim drags in velocity mode (0.8, 1, 0.05, no swap key) and never takes the keyboard.
    EXPECT_EQ (t.outputSlider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_TRUE (t.outputSlider.getVelocityBasedMode());
    EXPECT_DOUBLE_EQ (t.outputSlider.getVelocitySensitivity(), 0.8);
    EXPECT_EQ (t.outputSlider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (t.outputSlider.getVelocityOffset(), 0.05);
    EXPECT_FALSE (t.outputSlider.getVelocityModeIsSwappable());
    EXPECT_FALSE (t.outputSlider.getWantsKeyboardFocus());
    EXPECT_FALSE (t.isOpaque());
}
