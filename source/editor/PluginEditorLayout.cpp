/*
 * Computes where the children go and keeps the band panel in place as the window or the selection
 * changes. resized takes everything from computeLayout, a pure function of width and height, then
 * places the panel and stores the size. A pinned panel is remembered as fractions of its free
 * travel: pinBandPanel turns a drop position into fractions and placeBandPanel turns them back
 * into pixels, so both must measure against panelTravelArea.
 */
#include "PluginEditor.h"

#include "editor/DisplayProperties.h"
#include "framework/Tolerance.h"
#include "graph/Rounding.h"

namespace
{
    namespace ids = pendra::ui::displayIds;

    int roundNearest (double value)   { return pendra::ui::roundHalfAwayFromZero (value); }

    // The band panel keeps this much room (unscaled) above the graph's frequency labels.
    constexpr float axisRoom = 18.0f;
    constexpr float panelMargin = 12.0f;
}

PendraAudioProcessorEditor::Layout PendraAudioProcessorEditor::computeLayout (int width, int height)
{
    Layout layout;
    // The tighter dimension decides. 1500 x 900 gives 1.25 and a toolbar of 55 pixels; 2400 x 1400
    // would give 1.94 and is held at 1.75, a toolbar of 77.
    layout.scale = juce::jlimit (1.0f, 1.75f, juce::jmin ((float) height / 720.0f, (float) width / 1200.0f));

    // Capped at the height, so the graph's height cannot go negative in a very low window.
    const int toolbarHeight = juce::jmin (height, roundNearest (44.0 * layout.scale));
    layout.toolbar = { 0, 0, width, toolbarHeight };
    layout.graph = { 0, toolbarHeight, width, height - toolbarHeight };
    return layout;
}

PendraAudioProcessorEditor::Layout PendraAudioProcessorEditor::computeLayout() const
{
    return computeLayout (getWidth(), getHeight());
}

void PendraAudioProcessorEditor::resized()
{
    const auto layout = computeLayout();
    const float s = juce::jmax (layout.scale, 0.05f);

    look.setScale (s);

    if (! orvex::approximatelyEqual (s, toolbar.getScale()))
        toolbar.setScale (s);

    if (! orvex::approximatelyEqual (s, bandPanel.getScale()))
        bandPanel.setScale (s);

    toolbar.setBounds (layout.toolbar);
    analyser.setBounds (layout.graph);
    graph.setBounds (layout.graph);
    // Comes after the graph has its new bounds, because an unpinned panel is centred on a node's
    // position in the graph.
    placeBandPanel();

    if (updateNotice != nullptr)
        updateNotice->setBounds (layout.graph);

    if (shortcutSheet != nullptr)
        shortcutSheet->setBounds (getLocalBounds());

    writeSizeToState();
}

void PendraAudioProcessorEditor::writeSizeToState()
{
    // An empty editor is not stored, so it cannot replace a usable size in the state.
    if (getWidth() >= 1 && getHeight() >= 1)
    {
        pendra::ui::writeDisplayProperty (processorRef, ids::uiWidth, getWidth());
        pendra::ui::writeDisplayProperty (processorRef, ids::uiHeight, getHeight());
    }
}

//==============================================================================
juce::Rectangle<int> PendraAudioProcessorEditor::panelTravelArea() const
{
    const auto layout = computeLayout();
    const auto g = layout.graph;
    const int m = roundNearest (panelMargin * layout.scale);
    const int innerH = juce::jmax (g.getHeight() - 2 * m, 0);

    // At 1200 x 720 the scale is 1 and the graph is 1200 x 676 from y 44. The margin of 12 and the
    // label room of 18 leave 1176 x 634 at (12, 56).
    return { g.getX() + m, g.getY() + m, juce::jmax (g.getWidth() - 2 * m, 0),
             juce::jmax (innerH - roundNearest (axisRoom * layout.scale), 0) };
}

void PendraAudioProcessorEditor::placeBandPanel()
{
    if (bandPanel.getBand() < 0)
    {
        bandPanel.setVisible (false);
        return;
    }

    const auto g = computeLayout().graph;

    if (g.getWidth() < 100 || g.getHeight() < 100)
        return;

    bandPanel.setVisible (true);

    // A panel in use is not moved under the pointer as long as it still lies wholly inside the
    // graph.
    if (bandPanel.isUserInteracting() && g.contains (bandPanel.getBounds()))
        return;

    const auto travel = panelTravelArea();
    const int w = juce::jmin (travel.getWidth(), bandPanel.preferredWidth());
    const int h = bandPanel.preferredHeight();
    const int maxX = travel.getRight() - w;

    // jlimit would assert when the panel is wider than its travel; the lower edge wins then.
    const auto clampX = [left = travel.getX(), maxX] (int x) { return juce::jmax (left, juce::jmin (x, maxX)); };

    int x;

    // With the same band in the same area the panel keeps its x, clamped again because its width
    // may differ. A new band or area centres it on the selected node instead.
    if (bandPanel.getBand() == lastPlacedBand && g == lastPlacedGraphArea)
    {
        x = clampX (bandPanel.getX());
    }
    else
    {
        const int selected = graph.getSelectedBand();
        const float nodeX = selected >= 0 ? graph.nodeCentre (selected).x : 0.0f;
        x = clampX (roundNearest ((double) graph.getX() + nodeX - w / 2.0));
    }

    int y = travel.getBottom() - h;

    if (panelPinned)
    {
        // With 1176 of travel and a panel 600 wide, 576 pixels are free; a panelX of 0.5 puts it
        // at 12 + 288 = 300.
        x = travel.getX() + roundNearest (juce::jmax (travel.getWidth() - w, 0) * (double) panelX);
        y = travel.getY() + roundNearest (juce::jmax (travel.getHeight() - h, 0) * (double) panelY);
    }

    lastPlacedGraphArea = g;
    lastPlacedBand = bandPanel.getBand();
    bandPanel.setBounds (x, y, w, h);
}

void PendraAudioProcessorEditor::pinBandPanel (juce::Point<int> dropped)
{
    const auto travel = panelTravelArea();
    const int pw = bandPanel.getWidth(), ph = bandPanel.getHeight();
    const int left = travel.getX(), top = travel.getY();
    const int roomX = travel.getWidth() - pw;
    const int roomY = travel.getHeight() - ph;
    const int x = juce::jlimit (left, left + juce::jmax (roomX, 0), dropped.x);
    const int y = juce::jlimit (top, top + juce::jmax (roomY, 0), dropped.y);

    // With no free room there is nothing to divide by, so the panel counts as centred across and
    // at the bottom. Otherwise, with 576 free, a drop at x 156 gives (156 - 12) / 576 = 0.25.
    const double fractionX = roomX < 1 ? 0.5 : (double) (x - left) / (double) roomX;
    const double fractionY = roomY < 1 ? 1.0 : (double) (y - top) / (double) roomY;

    panelPinned = true;
    panelX = (float) fractionX;
    panelY = (float) fractionY;

    pendra::ui::writeDisplayProperty (processorRef, ids::panelPinned, true);
    pendra::ui::writeDisplayProperty (processorRef, ids::panelX, fractionX);
    pendra::ui::writeDisplayProperty (processorRef, ids::panelY, fractionY);

    bandPanel.setBounds (x, y, pw, ph);
}
