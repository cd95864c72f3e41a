#pragma once

#include "editor/PendraLookAndFeel.h"
#include "editor/SpectrumAnalyzer.h"
#include "editor/Toolbar.h"
#include "editor/UpdateNotice.h"
#include "engine/PluginProcessor.h"
#include "framework/OptionsController.h"
#include "framework/RendererPolicy.h"
#include "framework/ShortcutRegistry.h"
#include "framework/ShortcutSheet.h"
#include "framework/UpdateChecker.h"
#include "framework/WindowSystem.h"
#include "graph/ControlBar.h"
#include "graph/EqCurve.h"
#include "graph/RawParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The product's editor: toolbar on top, spectrum display, response graph and the floating band
// panel over one graph area. It keeps its size and the panel's pinned place in the state tree,
// wires the children through function objects and routes the keyboard.
// Construction, upkeep and wiring live in PluginEditor.cpp; layout, keys and painting in
// PluginEditorLayout.cpp, PluginEditorKeys.cpp, PluginEditorMenus.cpp and PluginEditorPainting.cpp.
class PendraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    explicit PendraAudioProcessorEditor (PendraAudioProcessor&);
    ~PendraAudioProcessorEditor() override;

    struct Layout
    {
        juce::Rectangle<int> toolbar, graph;
        float scale = 1.0f;
    };

    enum class RevealState { Done = 0, Pending = 1, Running = 2 };

    static constexpr int minWidth = 760, minHeight = 420, maxWidth = 2400, maxHeight = 1400;
    static constexpr int defaultWidth = 1200, defaultHeight = 720;
    static constexpr double revealFallbackMs = 600.0;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    Layout computeLayout() const;
    static Layout computeLayout (int width, int height);
    void placeBandPanel();
    int firstActiveBand() const;
    void selectFirstActiveBand();
    void applyDisplayOptions();
    void showShortcutSheet();
    bool isBandActive (int band) const;
    int readStateInt (const juce::Identifier& name, int fallback) const;
    bool readStateBool (const juce::Identifier& name) const;
    static double clampFraction (double value, double fallback);

    // Handlers the children call.
    void handleBandSelected (int band);
    int releaseListenBand (int removedBand);
    float getBandDynamicGain (int band) const;
    void relayoutBandPanel();
    void pinBandPanel (juce::Point<int> droppedTopLeft);
    void unpinBandPanel();
    void closeBandPanel();
    int setListenBand (int band);
    int getListenBand() const;
    void handleStateLoaded();
    void addOptionsSection (juce::PopupMenu& menu);
    void toggleSnapshotShortcut();
    void toggleBypassShortcut();

    // Painting and the intro.
    // The graph area's background at a pixel scale, rendered again when the area, the scale or
    // the display range has changed.
    juce::Image graphBackdrop (float pixelScale);
    void updateBackgroundCache (juce::Rectangle<int> area, float pixelScale);
    void renderBackground (juce::Graphics& g, float width, float height);
    void applyRevealProgress();
    void onVBlank (double timestampSeconds);
    float revealDuration() const;
    float stageProgress (int stage) const;

    // Takes the keyboard focus from the window around the editor, so the shortcuts work
    // without a click first; never from another window or from a child of the editor.
    void takeFocusFromEnclosingWindow();

    // Finishes an intro that has not ended revealFallbackMs after the editor began showing.
    void finishRevealIfOverdue (double nowMs);

    // After the state was replaced (A/B, preset, host load): the window's size goes back into
    // the state and the pinned place is read again.
    void syncDisplayStateAfterLoad();

    // True while a mouse button is held down on the graph or the band panel.
    bool isPointerHeldOnGraphOrPanel() const;

    //==============================================================================
    // Read access for tests and the benchmark.
    pendra::ui::Toolbar& getToolbar() noexcept                  { return toolbar; }
    pendra::ui::SpectrumAnalyzer& getAnalyser() noexcept        { return analyser; }
    pendra::ui::EqCurve& getGraph() noexcept                    { return graph; }
    pendra::ui::ControlBar& getBandPanel() noexcept             { return bandPanel; }
    orvex::ui::OptionsController& getOptions() noexcept         { return options; }
    orvex::ui::ShortcutRegistry& getShortcuts() noexcept        { return shortcuts; }
    orvex::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }
    pendra::ui::UpdateNotice& getUpdateNotice() noexcept        { return *updateNotice; }
    pendra::ui::PendraLookAndFeel& getLook() noexcept           { return look; }
    const juce::Image& getBackgroundCache() const noexcept      { return backgroundCache; }
    RevealState getRevealState() const noexcept                 { return revealState; }
    bool isFrameCallbackAttached() const noexcept               { return ! vblankDetached; }
    float getRevealElapsedMs() const noexcept                   { return revealElapsedMs; }
    int getSelectedBand() const noexcept                        { return selectedBand; }
    bool isPanelPinned() const noexcept                         { return panelPinned; }
    juce::Point<float> getPanelFractions() const noexcept       { return { panelX, panelY }; }

private:
    orvex::ui::FlushAfterPaint flushAfterPaint;

    void timerCallback() override;
    void installCallbacks();
    void registerShortcuts();
    void handleAnalyzerTapChanged (float value);
    void readPinnedPlace();

    // Where the band panel may lie: the graph area inside its margin, above the frequency labels.
    juce::Rectangle<int> panelTravelArea() const;
    void writeSizeToState();

    // The display settings last pushed into the graph and the spectrum display.
    struct AppliedDisplayOptions
    {
        int rangeIndex = -1, anaRange = -1, anaTilt = -1, anaSpeed = -1, anaRes = -1;
        int showBoth = -1, freeze = -1;
    };

    PendraAudioProcessor& processorRef;

    pendra::ui::PendraLookAndFeel look;
    orvex::ui::RendererPolicy rendererPolicy;
    int lastPlacedBand = -1;
    bool panelPinned = false;
    float panelX = 0.5f;
    float panelY = 1.0f;
    juce::Rectangle<int> lastPlacedGraphArea;
    pendra::ui::RawParameterTable parameterTable;
    pendra::ui::Toolbar toolbar;
    pendra::ui::SpectrumAnalyzer analyser;
    pendra::ui::EqCurve graph;
    pendra::ui::ControlBar bandPanel;
    orvex::ui::OptionsController options;
    std::unique_ptr<juce::ParameterAttachment> tapAttachment;
    int selectedBand = -1;
    bool selectionClearedByUser = false;
    double lastEngineRate = 0.0;
    double lastHostRate = 0.0;
    std::shared_ptr<korvath::updates::Checker> updateChecker;
    orvex::ui::ShortcutRegistry shortcuts;
    std::unique_ptr<orvex::ui::ShortcutSheet> shortcutSheet;
    std::unique_ptr<pendra::ui::UpdateNotice> updateNotice;

    juce::Image backgroundCache;
    juce::Rectangle<int> cacheArea;
    float cachePixelScale = 1.0f;
    float cacheRange = 0.0f;

    // The intro's three stages (toolbar, graph area, band panel) start this far apart.
    static constexpr int revealStages = 3;
    static constexpr float revealStaggerMs = 40.0f, revealStageMs = 280.0f, revealSlide = 8.0f;
    RevealState revealState = RevealState::Done;
    float revealElapsedMs = 0.0f;
    double lastFrameSeconds = -1.0;
    double showingSinceMs = -1.0;

    AppliedDisplayOptions applied;
    juce::ValueTree lastSeenState;

    juce::VBlankAttachment vblank;
    bool vblankDetached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendraAudioProcessorEditor)
};
