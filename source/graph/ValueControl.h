#pragma once

#include "CoordinatedSlider.h"
#include "ValueConverters.h"
#include "ValueLabel.h"

#include <memory>

namespace pendra::ui
{
    // One of the band panel's numeric controls: a caption, a compact knob and a readout below it.
    struct ValueControl
    {
        juce::Label caption;
        ValueLabel label;
        CoordinatedSlider knob;
        ValueFormatter displayFormatter;
        ValueFormatter entryFormatter;
        ValueParser parser;
        juce::String initialEntryText;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    // Readout texts.
    juce::String formatFrequency (double hz);          // "1.00 kHz", "12.5 kHz", "440 Hz", "31.5 Hz"
    juce::String formatDecibels (double db);           // "+3.0 dB", "-24.0 dB", "0.0 dB"
    juce::String formatMilliseconds (double ms);       // "10.0 ms", "120 ms"
    juce::String formatSlopeName (double slopeIndex);  // "12 dB/oct" ... "96 dB/oct"

    // What makes each of the seven controls what it is.
    struct ValueControlRow
    {
        const char* caption;
        const char* key;
        const char* undoName;
        orvex::ui::FeelSettings feel;
        double pixelsPerUnit;
        ValueFormatter display;
        ValueFormatter entry;
        ValueParser parser;
        juce::String tooltip;
    };

    enum class ValueControlKind { freq, gain, q, slope, threshold, range, attack, release };

    const ValueControlRow& valueControlRow (ValueControlKind kind);
}
