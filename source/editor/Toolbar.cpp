/*
 * Builds, lays out, paints and runs a horizontal bar of controls for an audio processor. A user's
 * change goes from a widget to a handler or attachment and on to a parameter or the processor; the
 * way back is a silent sync, so an update from outside never counts as a click. A timer polls the
 * processor's level atomics, smooths them into three display values and repaints the thin track
 * that paintMeter draws from them. The scale drives fonts, layout and painting, and resized() must
 * have set the meter area before anything of the meter is drawn. Each prompt is owned by one
 * member, and its late result is checked against that owner.
 */
#include "Toolbar.h"

#include "DisplayProperties.h"
#include "engine/PluginProcessor.h"
#include "framework/GlassColours.h"
#include "framework/GlassFont.h"
#include "framework/GlassPainters.h"
#include "framework/Tolerance.h"
#include "graph/Rounding.h"
#include "graph/ThemePalette.h"
#include "graph/UndoSteps.h"

#include "BinaryData.h"

#include <cmath>
#include <limits>

namespace pendra::ui
{
    namespace
    {
        namespace tp = ThemePalette;

        // Tooltips and the minus sign hold characters outside ASCII, which juce::String's plain
        // const char* constructor does not accept, so such literals go through here.
        juce::String utf8 (const char* text)   { return juce::String::fromUTF8 (text); }

        void showWarningBox (const juce::String& title, const juce::String& message)
        {
            // The async call returns at once and leaves the box open, so the message thread is not
            // blocked while the user reads it.
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
        }
    }

    const juce::Image& toolbarImage()
    {
        // A function-local static is initialised on the first call only, so later calls return the
        // same image without decoding again. A failed decode is remembered as an empty image,
        // which paint() and computeLayout() both handle.
        static const juce::Image image = []
        {
            auto decoded = juce::ImageFileFormat::loadFrom (BinaryData::toolbarLogo_png,
                                                            (size_t) BinaryData::toolbarLogo_pngSize);
            return decoded.isValid() ? juce::SoftwareImageType().convert (decoded) : juce::Image();
        }();

        return image;
    }

    //==============================================================================
    Toolbar::Toolbar (PendraAudioProcessor& p, juce::AudioProcessorValueTreeState& s, const RawParameterTable& table)
        : showMessageBox (showWarningBox),
          openFolder (revealFolderInFileBrowser),
          processor (p),
          state (s),
          parameterTable (table),
          logo (toolbarImage()),
          abSwitch ("A", "B"),
          tapSwitch ("PRE", "POST")
    {
        setOpaque (false);

        titleLabel.setText ("QUARL", juce::dontSendNotification);
        titleLabel.setJustificationType (juce::Justification::centredLeft);
        titleLabel.setColour (juce::Label::textColourId, tp::textMuted);
        titleLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (titleLabel);

        outLabel.setText ("OUT", juce::dontSendNotification);
        outLabel.setJustificationType (juce::Justification::centredLeft);
        outLabel.setColour (juce::Label::textColourId, tp::textMuted);
        outLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (outLabel);

        // The slider is an invisible drag surface: its bar colours are transparent and it has no
        // text box, because outputReadout shows the value and paintMeter draws behind it. The
        // readout has the same bounds and lies on top, so it must keep ignoring mouse clicks or
        // drags would not reach the slider.
        outputSlider.setSliderStyle (juce::Slider::LinearBar);
        outputSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        outputSlider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
        outputSlider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        outputSlider.setVelocityBasedMode (true);
        outputSlider.setVelocityModeParameters (0.8, 1, 0.05, false, juce::ModifierKeys::noModifiers);
        // The modifier adds a second way to reset: a single click with Alt held also returns to 0
        // dB.
        outputSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        outputSlider.setWantsKeyboardFocus (false);
        outputSlider.setTooltip (utf8 ("OUT — output trim; ±24 dB, the hairline below meters the output. "
                                       "Drag to scrub, double-click resets"));
        // Every drag, wheel run and reset is an undo step of its own, not part of a band edit.
        outputSlider.onDragStart = [this] { beginUndoStep (processor.undoManager, "Change output"); };
        addAndMakeVisible (outputSlider);

        outputReadout.setJustificationType (juce::Justification::centredRight);
        outputReadout.setColour (juce::Label::textColourId, tp::readout);
        outputReadout.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (outputReadout);

        outputSlider.onValueChange = [this]
        {
            outputReadout.setText (formatOutputValue ((float) outputSlider.getValue()), juce::dontSendNotification);
        };

        if (auto* output = findParameter ("output"))
            outputAttachment = std::make_unique<juce::SliderParameterAttachment> (*output, outputSlider);

        // Fills the readout once by hand. If the parameter is not found, or its value equals the
        // one the slider already has, the attachment gives no change notification and the label
        // would stay blank.
        outputSlider.onValueChange();

        settingsChip.onClick = [this] { showOptionsMenu(); };
        settingsChip.setTooltip (utf8 ("OPTIONS — quality, proportional Q, auto-gain, mono-maker, curve range, "
                                       "analyzer, tooltips"));
        addAndMakeVisible (settingsChip);

        addAndMakeVisible (abSwitch);
        abSwitch.setTooltip (utf8 ("A·B — two curve snapshots for comparing; click the other slot to switch"));
        // Reached only through setIndex with notify on. switchSnapshot then syncs the switch with
        // notify off, which keeps this from calling itself again.
        abSwitch.onChange = [this] (int index) { switchSnapshot (index); };

        addAndMakeVisible (tapSwitch);
        tapSwitch.setTooltip (utf8 ("PRE·POST — which analyzer tap is the main trace; show both at once from the options menu"));
        tapSwitch.onChange = [this] (int index) { setAnalyzerTap (index); };

        if (auto* tap = findParameter ("analyzerPrePost"))
        {
            // The callback brings parameter changes from host, undo or the switch itself back to
            // the widget. sendInitialUpdate then runs it once, so the switch starts on the
            // parameter's current value.
            tapAttachment = std::make_unique<juce::ParameterAttachment> (*tap, [this] (float value) { syncAnalyzerTapSwitch (value); });
            tapAttachment->sendInitialUpdate();
        }

        bypassChip.setButtonText ("BYPASS");
        bypassChip.setTooltip (utf8 ("BYPASS — bypasses the whole EQ; click-free crossfade"));
        bypassChip.onClickStarting = [this]
        {
            // A click is about to write the parameter (a sync from the host leaves them equal).
            if (clickWillWrite (bypassChip, findParameter ("bypass")))
                beginBypassStep();
        };
        addAndMakeVisible (bypassChip);

        if (auto* bypass = findParameter ("bypass"))
            bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassChip);

        presetButton.onClick = [this] { showPresetMenu(); };
        presetButton.setTooltip (utf8 ("PRESET — factory and user presets; save the current curve as your own"));
        addAndMakeVisible (presetButton);

        // Takes the present count as the starting point, so the first tick sees news only if a
        // chunk was measured after construction.
        lastLevelUpdates = processor.outputLevelUpdates.load (std::memory_order_relaxed);
        applyScaledFonts();
        refresh();
        startTimer (meterIntervalMs);
    }

    // Each attachment is declared after its widget, so it lets go of it first.
    Toolbar::~Toolbar() = default;

    //==============================================================================
    void Toolbar::applyScaledFonts()
    {
        titleLabel.setFont (orvex::glass::makeFont (9.5f * scale, true).withExtraKerningFactor (0.26f));
        outLabel.setFont (orvex::glass::makeFont (9.0f * scale, true).withExtraKerningFactor (0.1f));
        outputReadout.setFont (orvex::glass::makeFont (10.0f * scale, true));
    }

    void Toolbar::setScale (float newScale)
    {
        // The floor keeps the scale above zero, so fonts and sizes cannot collapse to nothing or
        // turn negative.
        const auto s = juce::jmax (newScale, 0.05f);

        if (orvex::approximatelyEqual (s, scale))
            return;

        scale = s;
        // These widgets paint with a scale of their own, so each needs the new value before the
        // repaint below.
        abSwitch.scale = tapSwitch.scale = bypassChip.scale = settingsChip.scale = s;
        applyScaledFonts();
        // Called directly because a new scale moves the children even when the bar's own bounds
        // stay the same, in which case JUCE would not call it.
        resized();
        repaint();
    }

    juce::String Toolbar::formatOutputValue (float decibels)
    {
        // A tiny negative value such as -0.04 would otherwise read as a signed zero. Anything
        // treated as zero is shown without a sign.
        if (zeroIfShownAsZero (decibels) == 0.0)
            return "0.0 dB";

        // The sign is added by hand and the number printed from its absolute value, so a true
        // minus character replaces the hyphen: 6 gives "+6.0 dB" and -2.5 gives "−2.5 dB".
        const auto sign = decibels > 0.0f ? juce::String ("+") : utf8 ("−");
        return sign + juce::String (std::abs (decibels), 1) + " dB";
    }

    //==============================================================================
    Toolbar::Layout Toolbar::computeLayout (int width, int height, float s, juce::Point<int> logoSize)
    {
        // Each measure is rounded on its own and the sums are made of whole pixels, so
        // neighbouring parts keep exact gaps at fractional scales.
        const auto px = [s] (float v) { return juce::roundToInt (v * s); };
        Layout l;

        const int r = px (26.0f);
        const int y = height / 2 - r / 2;
        // Keeps the logo's aspect ratio at a height of 22 scaled pixels. A logo without height, as
        // when decoding failed, takes no width and avoids a division by zero.
        const int logoWidth = logoSize.y > 0 ? juce::roundToInt ((double) logoSize.x * px (22.0f) / logoSize.y) : 0;

        l.title = { logoWidth + px (16.0f) + px (10.0f) + px (9.0f), height / 2 - px (8.0f), px (70.0f), px (16.0f) };

        l.bypass = { width - px (16.0f) - px (92.0f), y, px (92.0f), r };
        // Doubling a rounded half keeps the width even, so it splits into two equal whole-pixel
        // segments. At scale 1.01 each half is 57 and the switch 114, where rounding 112 directly
        // would give 113.
        l.tap = { 0, y, 2 * px (56.0f), r };
        l.tap.setX (l.bypass.getX() - px (9.0f) - l.tap.getWidth());
        l.ab = { 0, y, 2 * px (36.0f), r };
        l.ab.setX (l.tap.getX() - px (9.0f) - l.ab.getWidth());
        l.meter = { 0, y, px (104.0f), r };
        l.meter.setX (l.ab.getX() - px (9.0f) - l.meter.getWidth());
        l.settings = { 0, y, px (30.0f), r };
        l.settings.setX (l.meter.getX() - px (9.0f) - l.settings.getWidth());

        const int mx = l.meter.getX();
        // Label and slider are 3 scaled pixels shorter than the meter area, which lifts their
        // centred text a little away from the level track near the bottom.
        l.outLabel = { mx + px (10.0f), y, px (30.0f), r - px (3.0f) };
        l.slider = { mx + px (38.0f), y, px (104.0f) - px (38.0f) - px (9.0f), r - px (3.0f) };

        const int presetX = l.title.getX() + px (70.0f) + px (18.0f);
        const int room = l.settings.getX() - px (9.0f) - presetX;
        // With a 44 by 22 logo, width 1000 and scale 1, the button starts at 167 and has 362
        // pixels of room, so it is held to 220. The lower limit of 60 applies even when the room
        // is smaller or negative.
        l.preset = { presetX, y, juce::jlimit (px (60.0f), px (220.0f), room), r };
        return l;
    }

    void Toolbar::resized()
    {
        const auto l = computeLayout (getWidth(), getHeight(), scale, { logo.getWidth(), logo.getHeight() });

        titleLabel.setBounds (l.title);
        presetButton.setBounds (l.preset);
        settingsChip.setBounds (l.settings);
        // The meter is painted by the bar itself and is no child component, so its area is stored
        // for paintMeter and the timer.
        meterArea = l.meter;
        outLabel.setBounds (l.outLabel);
        outputSlider.setBounds (l.slider);
        outputReadout.setBounds (l.slider);
        abSwitch.setBounds (l.ab);
        tapSwitch.setBounds (l.tap);
        bypassChip.setBounds (l.bypass);
    }

    //==============================================================================
    void Toolbar::paint (juce::Graphics& g)
    {
        const auto s = scale;
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();

        g.fillAll (tp::surface);

        // These edge lines are one pixel thick at every scale, unlike the logo and divider below.
        g.setColour (tp::outline.withAlpha ((juce::uint8) 128));
        g.fillRect (juce::Rectangle<float> (0.0f, h - 1.0f, w, 1.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRect (juce::Rectangle<float> (0.0f, 1.0f, w, 1.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 8));
        g.fillRect (juce::Rectangle<float> (0.0f, 2.0f, w, 1.0f));

        if (logo.isValid() && logo.getHeight() > 0)
        {
            // Restores the opacity and resampling quality afterwards, so the drawing that follows
            // is not affected.
            const juce::Graphics::ScopedSaveState saved (g);
            const auto logoHeight = 22.0f * s;
            const auto logoWidth = logoHeight * (float) logo.getWidth() / (float) logo.getHeight();
            // Images are drawn with the current colour's alpha, which is only 8 after the line
            // above. Without this the logo would be almost invisible.
            g.setOpacity (1.0f);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (logo, { 16.0f * s, (h - logoHeight) * 0.5f, logoWidth, logoHeight });
        }

        g.setColour (tp::outline.withAlpha ((juce::uint8) 128));
        // The 9 scaled pixels to the left of the title match the last gap that computeLayout adds
        // after the logo, so the divider and the layout must change together.
        g.fillRect (juce::Rectangle<float> ((float) titleLabel.getX() - 9.0f * s, h * 0.5f - 8.0f * s, 1.0f, 16.0f * s));

        paintMeter (g);
    }

    void Toolbar::paintMeter (juce::Graphics& g)
    {
        if (meterArea.isEmpty())
            return;

        const auto s = scale;
        const auto well = meterArea.toFloat().reduced (0.5f);
        orvex::glass::drawGlassPill (g, well, juce::jmin (well.getHeight() * 0.5f, 8.0f * s), false, false);

        const auto track = meterTrack();
        const auto left = track.getX(), tw = track.getWidth(), th = track.getHeight(), ty = track.getY();

        g.setColour (orvex::glass::colours::withAlphaByte (orvex::glass::colours::linearTrack, 230));
        g.fillRect (juce::Rectangle<float> (left, ty, tw, th));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRect (juce::Rectangle<float> (left, ty - 1.0f, tw, 1.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (left, ty + th, tw, 1.0f));

        // Maps -60..0 dB onto 0..1: -30 dB fills half the track, the resting -100 dB fills
        // nothing, and levels above 0 dB stop at the right end.
        const auto fraction = [] (float db) { return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); };

        const auto bar = [&] (float db, juce::uint8 alpha)
        {
            const auto width = tw * fraction (db);

            if (width > 0.5f)
            {
                g.setColour (tp::analyserFill.withAlpha (alpha));
                g.fillRect (juce::Rectangle<float> (left, ty, width, th));
            }
        };

        // The fainter peak bar goes first and the stronger RMS bar over it, so the peak shows as a
        // dim extension beyond the RMS level.
        bar (peakDisplayDb, 51);
        bar (rmsDisplayDb, 122);

        if (peakHoldDb > -60.0f)
        {
            const auto tk = juce::jmax (s, 1.0f);
            // Stops the mark one thickness before the end, so at 0 dB it is still inside the track
            // and inside the region the timer repaints.
            const auto x = juce::jmin (left + tw - tk, left + tw * fraction (peakHoldDb));

            // From -0.1 dB up the mark changes colour and grows by one pixel above and below,
            // which is why the timer's repaint region is a row taller on either side.
            if (peakHoldDb >= -0.1f)
            {
                g.setColour (tp::active);
                g.fillRect (juce::Rectangle<float> (x, ty - 1.0f, tk, th + 2.0f));
            }
            else
            {
                g.setColour (tp::analyserPeak.withAlpha ((juce::uint8) 140));
                g.fillRect (juce::Rectangle<float> (x, ty, tk, th));
            }
        }
    }

    // Used for both drawing and the timer's repaint, so the two cannot disagree. A 104 by 26 area
    // at (577, 7) and scale 1 gives a track at (585.5, 27) that is 87 wide and 2 high.
    juce::Rectangle<float> Toolbar::meterTrack() const
    {
        const auto s = scale;
        const auto well = meterArea.toFloat().reduced (0.5f);
        const auto th = juce::jmin (well.getHeight(), 2.0f * s);
        return { well.getX() + 8.0f * s, well.getBottom() - th - 3.5f * s, juce::jmax (well.getWidth() - 16.0f * s, 0.0f), th };
    }

    //==============================================================================
    int Toolbar::meterStallTicks() const
    {
        const auto rate = processor.getSampleRate();
        const auto blockMs = rate > 0.0 ? 1000.0 * processor.getBlockSize() / rate : 0.0;
        // Large blocks arrive less often than the timer fires, so the limit grows with them or the
        // meter would drop between blocks. 512 samples at 48 kHz need 1 tick and get the minimum
        // of 3; 8192 at 44.1 kHz last about 186 ms and give 12. An unset sample rate also gives 3.
        return juce::jmax (3, (int) std::ceil (2.0 * blockMs / meterIntervalMs));
    }

    void Toolbar::timerCallback()
    {
        // The processor measures once per chunk; when chunks stop coming, its last levels stay
        // put, so after a while without one the output counts as silent.
        const auto updates = processor.outputLevelUpdates.load (std::memory_order_relaxed);

        // Only inequality matters, so the unsigned counter may wrap around without being taken for
        // a stall.
        if (updates != lastLevelUpdates)
        {
            lastLevelUpdates = updates;
            meterIdleTicks = 0;
        }
        else if (meterIdleTicks < std::numeric_limits<int>::max())
        {
            // Stops at the largest int, because overflowing a signed counter in a long silence
            // would be undefined behaviour.
            ++meterIdleTicks;
        }

        const bool stalled = meterIdleTicks >= meterStallTicks();
        const auto read = [stalled] (const std::atomic<float>& level)
        {
            const auto db = level.load (std::memory_order_relaxed);
            // A NaN or infinity must not enter the smoothing below: each new value is built from
            // the last one, so the display would never recover from it.
            return stalled || ! std::isfinite (db) ? -100.0f : db;
        };

        const auto p = read (processor.outputPeakDb);
        const auto q = read (processor.outputRmsDb);

        // Each tick closes a fixed share of the gap, fast upwards and slowly downwards. From -60
        // with a target of -10 the peak jumps to -17.5; from -10 with a target of -100 it falls
        // only to -29.8. RMS uses smaller shares and so moves more calmly.
        const auto peak = peakDisplayDb + (p - peakDisplayDb) * (p > peakDisplayDb ? 0.85f : 0.22f);
        const auto rms = rmsDisplayDb + (q - rmsDisplayDb) * (q > rmsDisplayDb ? 0.5f : 0.14f);
        auto hold = peakHoldDb;

        if (peak >= hold)
        {
            hold = peak;
            // Every new maximum restarts the wait of 30 ticks, about one second at 33 ms each.
            peakHoldTicks = holdTicks;
        }
        else if (peakHoldTicks > 0)
        {
            --peakHoldTicks;
        }
        else
        {
            // After the wait the mark sinks by 0.8 dB a tick, roughly 24 dB a second, but never
            // below the smoothed peak.
            hold = juce::jmax (hold - 0.8f, peak);
        }

        // Has to be worked out before the three members are overwritten. Changes up to 0.05 dB are
        // stored but not repainted, as they are far less than a pixel: at scale 1 one pixel is
        // about 0.7 dB.
        const bool moved = std::abs (peak - peakDisplayDb) > 0.05f
                        || std::abs (rms - rmsDisplayDb) > 0.05f
                        || std::abs (hold - peakHoldDb) > 0.05f;

        peakDisplayDb = peak;
        rmsDisplayDb = rms;
        peakHoldDb = hold;

        // The levels move only the bars and the hold mark, on the track and a row either side.
        if (moved && ! meterArea.isEmpty())
            repaint (meterTrack().expanded (0.0f, 1.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds()));
    }

    //==============================================================================
    void Toolbar::refreshPresetLabel()
    {
        const auto name = processor.getPresetName();
        presetButton.setButtonText (name.isEmpty() ? juce::String ("Preset") : name);
    }

    void Toolbar::syncSnapshotSwitch()
    {
        // Notify is off because this shows a slot already chosen; with it on, a sync would ask the
        // processor to switch.
        abSwitch.setIndex (processor.isSlotA() ? 0 : 1, false);
    }

    void Toolbar::refresh()
    {
        refreshPresetLabel();
        syncSnapshotSwitch();
    }

    void Toolbar::toggleSnapshot()
    {
        // Flip from the slot that is current, even when the switch has not caught up with it yet.
        syncSnapshotSwitch();
        // Notify is on, so the flip runs through onChange into switchSnapshot, the same path as a
        // click.
        abSwitch.setIndex (1 - abSwitch.getIndex(), true);
    }

    void Toolbar::switchSnapshot (int newIndex)
    {
        // The processor decides which slot is being left: the switch can be up to one upkeep
        // tick behind a state the host loaded, and storing into the slot it shows would lose one.
        const bool switched = processor.switchToSnapshot (newIndex == 1);
        // Runs whether or not the processor switched, so a switch that was turned down moves back
        // to the real slot. It also comes before the callback, which then finds the widget up to
        // date.
        syncSnapshotSwitch();

        if (switched)
            callThroughCopy (onStateLoaded);
    }

    void Toolbar::beginBypassStep()
    {
        beginUndoStep (processor.undoManager, "Toggle bypass");
    }

    void Toolbar::toggleBypass()
    {
        if (auto* bypass = findParameter ("bypass"))
        {
            // The step has to be opened before the parameter is written, or the change would join
            // whatever undo step came before.
            beginBypassStep();
            toggleParameter (*bypass, parameterTable.globals[RawParameterTable::bypass]);
        }
    }

    void Toolbar::setAnalyzerTap (int newIndex)
    {
        if (tapAttachment == nullptr)
        {
            // The switch has already moved when this runs. With no parameter to write, it is put
            // back silently to the other segment, so it does not show a choice that had no effect.
            tapSwitch.setIndex (1 - newIndex, false);
            return;
        }

        beginUndoStep (processor.undoManager, "Change analyzer tap");
        // Sends begin, change and end as one gesture, so a host records a single edit. The new
        // value returns through syncAnalyzerTapSwitch, where the index already matches.
        tapAttachment->setValueAsCompleteGesture (newIndex == 1 ? 1.0f : 0.0f);
    }

    void Toolbar::syncAnalyzerTapSwitch (float value)
    {
        tapSwitch.setIndex (value >= 0.5f ? 1 : 0, false);
    }

    //==============================================================================
    void Toolbar::openDialog (DialogSlot slot, void (Toolbar::* finish) (int), const juce::String& title,
                              const juce::String& message, const juce::String& confirmText,
                              const juce::String& fieldName, const juce::String& fieldText)
    {
        // The assignment deletes a prompt still held in the slot. The slot stays the only owner:
        // the last argument of enterModalState is false, so JUCE does not delete the window when
        // it is dismissed.
        auto& dialog = *(this->*slot = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this));

        if (fieldName.isNotEmpty())
            dialog.addTextEditor (fieldName, fieldText, {});

        dialog.addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // A replaced prompt still reports (late, with 0) after it is gone; only the current one acts.
        dialog.enterModalState (true, juce::ModalCallbackFunction::create (
                                    [safeThis = juce::Component::SafePointer<Toolbar> (this),
                                     shown = juce::Component::SafePointer<juce::Component> (&dialog), slot, finish] (int result)
                                    {
                                        // The order of the tests matters: the bar may be gone by
                                        // now, and its slot can be read only once it is known to
                                        // exist. The window is then compared with the slot's, so a
                                        // replaced prompt cannot act for its successor.
                                        if (auto* toolbar = safeThis.getComponent();
                                            toolbar != nullptr && shown != nullptr && (toolbar->*slot).get() == shown.getComponent())
                                            (toolbar->*finish) (result);
                                    }),
                                false);
    }

    // Needs a non-null dialog. The text is read first because reset() deletes the window and its
    // editor. If the prompt was still modal, its completion arrives later, finds the window gone
    // and does not call finish.
    juce::String Toolbar::closeDialog (std::unique_ptr<juce::AlertWindow>& dialog, const juce::String& fieldName)
    {
        const auto text = fieldName.isNotEmpty() ? dialog->getTextEditorContents (fieldName) : juce::String();
        dialog->exitModalState (0);
        dialog.reset();
        return text;
    }

    //==============================================================================
    juce::RangedAudioParameter* Toolbar::findParameter (const juce::String& parameterId) const
    {
        // Gives null for an unknown ID, so callers test the result before they attach to it or
        // write it.
        return state.getParameter (parameterId);
    }

    void Toolbar::toggleParameter (juce::RangedAudioParameter& parameter, const std::atomic<float>* currentValue)
    {
        // A missing value pointer counts as off, so the toggle then turns the parameter on.
        const bool on = currentValue != nullptr && currentValue->load (std::memory_order_relaxed) > 0.5f;
        setParameterAsGesture (parameter, on ? 0.0f : 1.0f);
    }

    void Toolbar::setDisplayProperty (const juce::Identifier& name, const juce::var& value)
    {
        // The editor is told only when the write reports true; otherwise no callback runs.
        if (writeDisplayProperty (processor, name, value))
            callThroughCopy (onDisplayOptionsChanged);
    }

    bool Toolbar::readStateBool (const juce::Identifier& name, bool fallback) const
    {
        return readDisplayBool (processor, name, fallback);
    }

    int Toolbar::readStateInt (const juce::Identifier& name, int fallback) const
    {
        return readDisplayInt (processor, name, fallback);
    }
}
