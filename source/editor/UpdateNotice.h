#pragma once

#include "framework/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pendra::ui
{
    // The editor's update notice: a chip "UPDATE x.y.z" in the top-right corner of the graph
    // area, opening a small panel with the offer and its "Download …" and "Later" buttons.
    // While the editor shows, it asks the checker every 333 ms to start a check; the checker's
    // own settings, throttle and back-off decide whether one runs.
    class UpdateNotice : public juce::Component,
                         private juce::ChangeListener,
                         private juce::Timer
    {
    public:
        static constexpr const char* productCode = "Rk4z";
        static constexpr const char* currentVersion = "1.3.1";
        static constexpr int checkIntervalMs = 333;

        explicit UpdateNotice (korvath::updates::Checker& checkerToUse);
        ~UpdateNotice() override;

        // Shows the chip while a newer version is known and not dismissed; hides everything otherwise.
        void refresh();

        void openNotice();

        bool isChipShown() const noexcept              { return chip.isVisible(); }
        bool isNoticeShown() const noexcept            { return panel.isVisible(); }
        juce::TextButton& getChip() noexcept           { return chip; }
        juce::TextButton& getDownloadButton() noexcept { return panel.download; }
        juce::TextButton& getLaterButton() noexcept    { return panel.later; }
        juce::String getHeading() const                { return panel.heading; }
        juce::String getNoticeText() const             { return panel.text; }

        // Opens the download page; tests replace the launcher.
        korvath::updates::OpenDownloadPageAction openDownload;

        void resized() override;

    private:
        struct Panel : public juce::Component
        {
            Panel();
            void paint (juce::Graphics&) override;
            void resized() override;

            juce::String heading, text;
            juce::TextButton download, later;
        };

        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void timerCallback() override;

        korvath::updates::Checker& checker;
        juce::TextButton chip;
        Panel panel;

        JUCE_DECLARE_NON_COPYABLE (UpdateNotice)
    };
}
