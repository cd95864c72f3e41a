/*
 * Builds the plugin's editor window and keeps it in step with the processor. The constructor
 * creates the toolbar, analyser, graph and band panel, wires them together through callbacks,
 * restores the stored size and display options, then starts an upkeep timer. User actions arrive
 * through those callbacks, while changes made elsewhere, such as a band switched off or a state
 * loaded by the host, are found by polling in timerCallback. The selected band is kept here and
 * pushed to both graph and panel. The listen band lives in the processor as an atomic, and the
 * state tree is compared under snapshotLock.
 */
#include "PluginEditor.h"

#include "editor/DisplayProperties.h"
#include "framework/DirectCachedImage.h"
#include "framework/Tolerance.h"

namespace
{
    namespace ids = pendra::ui::displayIds;

    // Falls back for zero, negative and NaN values, since the comparison is false for each. A
    // processor that still reports a rate of 0 gives 44100 here, and the timer passes on the real
    // rate once it is known.
    double positiveOr (double value, double fallback)   { return value > 0.0 ? value : fallback; }

    // The graph's curve ranges (dB at the top edge) offered by the options menu.
    constexpr std::array<float, 5> displayRanges { 3.0f, 6.0f, 12.0f, 18.0f, 30.0f };

    // Five ticks a second, so a band switched off or a tree replaced by the host can show its old
    // state for about 200 ms.
    constexpr int upkeepIntervalMs = 200;
    constexpr int tooltipDelayMs = 700;
}

//==============================================================================
PendraAudioProcessorEditor::PendraAudioProcessorEditor (PendraAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      parameterTable (pendra::ui::makeRawParameterTable (p.apvts)),
      toolbar (p, p.apvts, parameterTable),
      analyser (&p.postEqFifo, &p.preEqFifo, positiveOr (p.getSampleRate(), 44100.0)),
      graph (p.apvts, parameterTable, &p.undoManager, positiveOr (p.engineSampleRate.load (std::memory_order_relaxed), 44100.0)),
      bandPanel (p.apvts, &parameterTable, &p.undoManager),
      options (*this, tooltipDelayMs),
      updateChecker (korvath::updates::Checker::getShared (pendra::ui::UpdateNotice::productCode,
                                                           pendra::ui::UpdateNotice::currentVersion,
                                                           korvath::updates::updateEndpointFor (korvath::updates::serviceBaseAddress()))),
      vblank (this, [this] { onVBlank (juce::Time::getMillisecondCounterHiRes() * 0.001); })
{
    options.applyTooltipSetting();

    // Child components without a look of their own find this one through their parent, so setting
    // it on the editor is enough for them.
    if (&getLookAndFeel() != &look)
        setLookAndFeel (&look);

    // Stored size; an old compact default is replaced once by the current default.
    int w = readStateInt (ids::uiWidth, defaultWidth);
    int h = readStateInt (ids::uiHeight, defaultHeight);

    // Both limits must hold. A stored 900 x 500 without a revision mark is replaced, while 900 x
    // 600 is kept because its height is above 560.
    if (readStateInt (ids::compactViewRevision, 0) < 1 && w <= 960 && h <= 560)
    {
        w = defaultWidth;
        h = defaultHeight;
    }

    // Written whether or not the size was replaced, so a small size the user picks later is not
    // taken for the old default the next time the editor opens.
    pendra::ui::writeDisplayProperty (processorRef, ids::compactViewRevision, 1);

    addAndMakeVisible (toolbar);
    addAndMakeVisible (analyser);
    addAndMakeVisible (graph);
    addAndMakeVisible (bandPanel);

    // The panel lies over the spectrum, which repaints beneath it every frame: composited from
    // its own image, which its children invalidate only when they change.
    bandPanel.setCachedComponentImage (new orvex::ui::DirectCachedImage (bandPanel));

    // The callbacks go in before the first band is selected and the timer starts, so nothing that
    // happens from then on finds them unset.
    installCallbacks();
    readPinnedPlace();

    registerShortcuts();
    setWantsKeyboardFocus (true);

    selectFirstActiveBand();
    applyDisplayOptions();
    startTimer (upkeepIntervalMs);

    if (auto* tap = processorRef.apvts.getParameter ("analyzerPrePost"))
    {
        // The attachment calls back on later changes only, so sendInitialUpdate is needed to put
        // the analyser on the current tap. The null argument means there is no undo manager for
        // this attachment.
        tapAttachment = std::make_unique<juce::ParameterAttachment> (*tap, [this] (float v) { handleAnalyzerTapChanged (v); }, nullptr);
        tapAttachment->sendInitialUpdate();
    }

    updateNotice = std::make_unique<pendra::ui::UpdateNotice> (*updateChecker);
    addAndMakeVisible (*updateNotice);
    updateNotice->getChip().setBufferedToImage (true);

    {
        const juce::ScopedLock sl (processorRef.snapshotLock);
        lastSeenState = processorRef.apvts.state;
    }

    revealState = RevealState::Pending;
    applyRevealProgress();

    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // JUCE calls resized() from within setSize, so this has to follow the creation of the child
    // components. The stored size is clamped first, as it may come from a state saved elsewhere.
    setSize (juce::jlimit (minWidth, maxWidth, w), juce::jlimit (minHeight, maxHeight, h));
}

PendraAudioProcessorEditor::~PendraAudioProcessorEditor()
{
    stopTimer();
    // The look must be detached while it still exists, because a JUCE component may not be left
    // pointing at a destroyed one.
    setLookAndFeel (nullptr);
}

//==============================================================================
void PendraAudioProcessorEditor::installCallbacks()
{
    graph.onBandSelected = [this] (int band) { handleBandSelected (band); };
    graph.getDynamicGain = [this] (int band) { return getBandDynamicGain (band); };
    bandPanel.setListenBand = [this] (int band) { return setListenBand (band); };
    bandPanel.getListenBand = [this] { return getListenBand(); };
    bandPanel.onLayoutChanged = [this] { relayoutBandPanel(); };
    bandPanel.onRefreshPlacement = [this] { placeBandPanel(); };
    bandPanel.onPlateMoved = [this] (juce::Point<int> topLeft) { pinBandPanel (topLeft); };
    bandPanel.onGripDoubleClicked = [this] { unpinBandPanel(); };
    bandPanel.onClose = [this] { closeBandPanel(); };
    graph.onBandRemoved = [this] (int band) { releaseListenBand (band); };
    toolbar.onStateLoaded = [this] { handleStateLoaded(); };
    toolbar.onDisplayOptionsChanged = [this] { applyDisplayOptions(); };
    toolbar.onAddOptionsSection = [this] (juce::PopupMenu& menu) { addOptionsSection (menu); };
}

void PendraAudioProcessorEditor::readPinnedPlace()
{
    panelPinned = readStateBool (ids::panelPinned);
    panelX = (float) clampFraction ((double) pendra::ui::readDisplayProperty (processorRef, ids::panelX, 0.5), 0.5);
    panelY = (float) clampFraction ((double) pendra::ui::readDisplayProperty (processorRef, ids::panelY, 1.0), 1.0);
}

//==============================================================================
int PendraAudioProcessorEditor::readStateInt (const juce::Identifier& name, int fallback) const
{
    return pendra::ui::readDisplayInt (processorRef, name, fallback);
}

bool PendraAudioProcessorEditor::readStateBool (const juce::Identifier& name) const
{
    return pendra::ui::readDisplayBool (processorRef, name);
}

// The finite check has to come first, because NaN fails both comparisons in jlimit and would pass
// through unchanged. A stored 1.4 becomes 1.0, while infinity gives the fallback.
double PendraAudioProcessorEditor::clampFraction (double value, double fallback)
{
    if (! std::isfinite (value))
        return fallback;

    return juce::jlimit (0.0, 1.0, value);
}

bool PendraAudioProcessorEditor::isBandActive (int band) const
{
    return parameterTable.bandSwitch (band, bandActive);
}

//==============================================================================
void PendraAudioProcessorEditor::handleBandSelected (int band)
{
    selectedBand = band;
    // An empty selection coming from the graph counts as the user's choice, which keeps the timer
    // from selecting a band again on its next tick.
    selectionClearedByUser = band < 0;
    bandPanel.setBand (band);
}

// Stops listening to a band that is being removed and returns the band that was being listened to.
// With band 3 removed while 3 is heard, the value becomes -1 and 3 is returned. If another thread
// switches to 5 between the load and the exchange, the exchange fails, stores 5 in seen, and 5 is
// left in place and returned.
int PendraAudioProcessorEditor::releaseListenBand (int removedBand)
{
    int seen = processorRef.listenBand.load();

    if (seen == removedBand && processorRef.listenBand.compare_exchange_strong (seen, -1))
        return removedBand;

    return seen;
}

float PendraAudioProcessorEditor::getBandDynamicGain (int band) const
{
    // The band indexes an array directly, so -1 for no selection has to be caught here.
    if (band < 0 || band >= numBands)
        return 0.0f;

    return processorRef.engine.displayValues[(size_t) band].load (std::memory_order_relaxed);
}

void PendraAudioProcessorEditor::relayoutBandPanel()
{
    placeBandPanel();
    repaint();
}

void PendraAudioProcessorEditor::unpinBandPanel()
{
    panelPinned = false;
    // No band has the index -1, so the panel no longer counts as already placed for the current
    // band when placeBandPanel runs.
    lastPlacedBand = -1;
    pendra::ui::writeDisplayProperty (processorRef, ids::panelPinned, false);
    placeBandPanel();
}

void PendraAudioProcessorEditor::closeBandPanel()
{
    selectedBand = -1;
    // Without this flag the timer would see no selection and an active band, and reopen the panel
    // at its next tick.
    selectionClearedByUser = true;
    graph.setSelectedBand (-1);
    bandPanel.setBand (-1);
}

int PendraAudioProcessorEditor::setListenBand (int band)
{
    // The exchange sets the new band and returns the previous one in a single atomic step.
    return processorRef.listenBand.exchange (band);
}

int PendraAudioProcessorEditor::getListenBand() const
{
    return processorRef.listenBand.load();
}

void PendraAudioProcessorEditor::handleStateLoaded()
{
    // Runs for loads from the toolbar as well as for those the timer detects. Recording the new
    // tree here first means the next tick does not handle the same load again.
    syncDisplayStateAfterLoad();
    selectFirstActiveBand();
    applyDisplayOptions();
}

void PendraAudioProcessorEditor::syncDisplayStateAfterLoad()
{
    {
        const juce::ScopedLock sl (processorRef.snapshotLock);
        lastSeenState = processorRef.apvts.state;
    }

    // The loaded tree carries the size and place of whoever saved it; the window keeps its own.
    writeSizeToState();
    readPinnedPlace();
    lastPlacedBand = -1;
    placeBandPanel();
}

void PendraAudioProcessorEditor::toggleSnapshotShortcut()
{
    toolbar.toggleSnapshot();
}

void PendraAudioProcessorEditor::toggleBypassShortcut()
{
    toolbar.toggleBypass();
}

void PendraAudioProcessorEditor::handleAnalyzerTapChanged (float value)
{
    analyser.setMainTapPre (value < 0.5f);
}

//==============================================================================
int PendraAudioProcessorEditor::firstActiveBand() const
{
    for (int band = 0; band < numBands; ++band)
        if (isBandActive (band))
            return band;

    return -1;
}

void PendraAudioProcessorEditor::selectFirstActiveBand()
{
    const int first = firstActiveBand();

    selectedBand = first;
    selectionClearedByUser = false;
    graph.setSelectedBand (first);
    bandPanel.setBand (first);
}

// Called on nearly every timer tick as well as after menu changes, so each option is compared with
// the last applied value and passed on only when it differs. Indices are clamped because they come
// from stored state: a range index of 9 becomes 4, which selects 30 dB, and a missing one becomes
// 3, which selects 18 dB.
void PendraAudioProcessorEditor::applyDisplayOptions()
{
    const auto readIndex = [this] (const juce::Identifier& id, int fallback, int highest)
    {
        return juce::jlimit (0, highest, readStateInt (id, fallback));
    };

    const int rangeIndex = readIndex (ids::dispRangeDb, 3, 4);

    if (rangeIndex != applied.rangeIndex)
    {
        applied.rangeIndex = rangeIndex;
        const auto before = graph.getDisplayRange();
        graph.setDisplayRange (displayRanges[(size_t) rangeIndex]);

        // The index can differ from the cached one while the graph already has that range, and
        // then no repaint is needed.
        if (! orvex::approximatelyEqual (before, graph.getDisplayRange()))
            repaint (computeLayout().graph);
    }

    if (const int v = readIndex (ids::anaRangeDb, 1, 2); v != applied.anaRange)
        analyser.setRangeIndex (applied.anaRange = v);

    if (const int v = readIndex (ids::anaTilt, 2, 3); v != applied.anaTilt)
        analyser.setTiltIndex (applied.anaTilt = v);

    if (const int v = readIndex (ids::anaSpeed, 1, 2); v != applied.anaSpeed)
        analyser.setSpeedIndex (applied.anaSpeed = v);

    if (const int v = readIndex (ids::anaRes, 1, 2); v != applied.anaRes)
        analyser.setResolutionIndex (applied.anaRes = v);

    if (const int v = readStateBool (ids::anaShowBoth) ? 1 : 0; v != applied.showBoth)
        analyser.setShowBoth ((applied.showBoth = v) != 0);

    if (const int v = readStateBool (ids::anaFreeze) ? 1 : 0; v != applied.freeze)
        analyser.setFrozen ((applied.freeze = v) != 0);
}

//==============================================================================
void PendraAudioProcessorEditor::timerCallback()
{
    // If bands 2 and 5 are active and the selected band 2 is switched off, 5 takes over. With
    // nothing selected, the first band to become active is picked up, unless the user cleared the
    // selection.
    if (selectedBand >= 0 && ! isBandActive (selectedBand))
        selectFirstActiveBand();
    else if (selectedBand < 0 && ! selectionClearedByUser && firstActiveBand() >= 0)
        selectFirstActiveBand();

    // The exchange clears the listen band only if it is still the one just checked, so a band
    // chosen meanwhile by another thread is not lost.
    if (int listen = processorRef.listenBand.load(); listen >= 0 && ! isBandActive (listen))
        processorRef.listenBand.compare_exchange_strong (listen, -1);

    // The graph follows the engine's rate and the analyser the host's, so the two are tracked
    // separately. Rates of zero or below are skipped and the last good one stays.
    if (const double e = processorRef.engineSampleRate.load (std::memory_order_relaxed); e > 0.0 && e != lastEngineRate)
    {
        lastEngineRate = e;
        graph.setSampleRate (e);
    }

    if (const double r = processorRef.getSampleRate(); r > 0.0 && r != lastHostRate)
    {
        lastHostRate = r;
        analyser.sampleRate = r;
    }

    toolbar.refreshPresetLabel();
    toolbar.syncSnapshotSwitch();

    // A host load replaces the tree behind the editor's back.
    bool replaced = false;
    {
        const juce::ScopedLock sl (processorRef.snapshotLock);
        // ValueTree comparison tests whether both handles refer to the same underlying tree, not
        // whether the contents match. Ordinary property edits therefore do not count as a
        // replacement. Since lastSeenState keeps the old tree alive, a new one cannot turn up at
        // the same address.
        replaced = processorRef.apvts.state != lastSeenState;
    }

    if (replaced)
        handleStateLoaded();
    else
        applyDisplayOptions();

    finishRevealIfOverdue (juce::Time::getMillisecondCounterHiRes());
    takeFocusFromEnclosingWindow();

    // The intro runs once: after it the frame callback has nothing left to do.
    if (revealState == RevealState::Done && ! vblankDetached)
    {
        vblank = {};
        vblankDetached = true;
    }
}

void PendraAudioProcessorEditor::takeFocusFromEnclosingWindow()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus is taken only from a component that encloses the editor. A text field inside the
    // editor or a component elsewhere keeps it, so typing is not interrupted.
    if (focused != nullptr && focused != this && focused->isParentOf (this) && isShowing())
        grabKeyboardFocus();
}

void PendraAudioProcessorEditor::visibilityChanged()
{
    rendererPolicy.applyTo (*this);

    // A window hidden in the middle of a drag may never get the mouse-up, so open gestures are
    // ended here.
    if (! isVisible())
    {
        graph.cancelInteraction();
        bandPanel.finishAllEdits();
    }
}

void PendraAudioProcessorEditor::parentHierarchyChanged()
{
    // Moving to another parent can put the editor in a different native window, so the policy is
    // applied again.
    rendererPolicy.applyTo (*this);
}

bool PendraAudioProcessorEditor::isPointerHeldOnGraphOrPanel() const
{
    if (bandPanel.isUserInteracting())
        return true;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;

        // isParentOf looks through all levels of nesting, so a press on a control deep inside the
        // graph or panel counts too. The loop covers several sources because touch screens report
        // one per finger.
        if (auto* c = source.getComponentUnderMouse())
            if (c == &graph || c == &bandPanel || graph.isParentOf (c) || bandPanel.isParentOf (c))
                return true;
    }

    return false;
}
