/*
 * Shows a chip when an update can be offered, and a panel with the details when the chip is
 * clicked. Everything visible follows from the checker's state: its change messages and the
 * "Later" button lead to refresh, which rewrites the texts, shows or hides the parts and lays them
 * out again. The timer only prompts the checker to start a check and never touches the display
 * itself.
 */
#include "UpdateNotice.h"

#include "framework/GlassFont.h"
#include "graph/ThemePalette.h"

namespace pendra::ui
{
    namespace
    {
        constexpr int margin = 10, chipHeight = 22, panelWidth = 300, panelHeight = 118;
    }

    UpdateNotice::Panel::Panel()
    {
        heading = "UPDATE AVAILABLE";
        later.setButtonText ("Later");
        addAndMakeVisible (download);
        addAndMakeVisible (later);
    }

    void UpdateNotice::Panel::paint (juce::Graphics& g)
    {
        // The inset of half a pixel centres the one-pixel outline on whole pixels, which keeps it
        // sharp.
        const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
        g.setColour (ThemePalette::surface.withAlpha ((juce::uint8) 245));
        g.fillRoundedRectangle (bounds, 8.0f);
        g.setColour (ThemePalette::outline);
        g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

        // The same inset as in resized. Of the 94 pixels left in height, the texts take 56 from
        // the top and the buttons 26 from the bottom, so they do not overlap.
        auto area = getLocalBounds().reduced (14, 12);
        g.setColour (ThemePalette::textPrimary);
        g.setFont (orvex::glass::makeFont (11.0f, true));
        g.drawText (heading, area.removeFromTop (16), juce::Justification::centredLeft, true);

        g.setColour (ThemePalette::textSecondary);
        g.setFont (orvex::glass::makeFont (13.0f, false));
        g.drawFittedText (text, area.removeFromTop (40), juce::Justification::centredLeft, 2);
    }

    void UpdateNotice::Panel::resized()
    {
        // Cut from the right: 70 for "Later", a gap of 8, then at most 150 for the download
        // button.
        auto row = getLocalBounds().reduced (14, 12).removeFromBottom (26);
        later.setBounds (row.removeFromRight (70));
        row.removeFromRight (8);
        download.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 150)));
    }

    //==============================================================================
    UpdateNotice::UpdateNotice (korvath::updates::Checker& checkerToUse) : checker (checkerToUse)
    {
        // Only the chip and the panel take clicks; the graph beneath keeps the rest.
        setInterceptsMouseClicks (false, true);

        chip.onClick = [this] { panel.isVisible() ? panel.setVisible (false) : openNotice(); };
        panel.later.onClick = [this]
        {
            korvath::updates::DismissUpdateAction{} (checker);
            refresh();
        };
        panel.download.onClick = [this] { openDownload (checker); };

        // Both children start hidden, and refresh decides what is shown.
        addChildComponent (chip);
        addChildComponent (panel);

        checker.addChangeListener (this);
        // Picks up a result the checker may already hold, for which no new change message would
        // come.
        refresh();
        startTimer (checkIntervalMs);
    }

    UpdateNotice::~UpdateNotice()
    {
        // The checker is only referenced and may live longer than this component, so it must not
        // keep a pointer to it.
        checker.removeChangeListener (this);
    }

    void UpdateNotice::refresh()
    {
        const bool show = korvath::updates::shouldShowUpdateNotice (checker);

        if (show)
        {
            const auto info = checker.getInfo();
            chip.setButtonText ("UPDATE " + info.latest);
            panel.text = "Version " + info.latest + " is available. You have " + info.currentVersion + ".";
            panel.download.setButtonText ("Download " + info.latest);
            panel.repaint();
        }

        chip.setVisible (show);

        // The panel is closed along with its chip but never opened here, so a new result does not
        // pop up over the graph.
        if (! show)
            panel.setVisible (false);

        // The chip's width depends on its text, which may just have changed.
        resized();
    }

    void UpdateNotice::openNotice()
    {
        // This method is public, so it guards against opening a panel that has no offer to show.
        if (! chip.isVisible())
            return;

        panel.setVisible (true);
        panel.toFront (false);
    }

    void UpdateNotice::resized()
    {
        const auto font = orvex::glass::makeFont (11.0f, true);
        // The chip is as wide as its text plus 24 pixels and keeps its right edge in place. Its
        // bottom is at 32, so the panel starts at 38.
        const int chipWidth = font.getStringWidth (chip.getButtonText()) + 24;
        chip.setBounds (getWidth() - margin - chipWidth, margin, chipWidth, chipHeight);
        panel.setBounds (getWidth() - margin - panelWidth, chip.getBottom() + 6, panelWidth, panelHeight);
    }

    void UpdateNotice::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        refresh();
    }

    void UpdateNotice::timerCallback()
    {
        // Also false when a parent is hidden or the window is closed. The timer keeps running, so
        // checks resume once the editor is visible again.
        if (isShowing())
            checker.maybeStartCheck();
    }
}
