#pragma once

#include "CoordinatedSlider.h"
#include "framework/FeelSettings.h"
#include "framework/GestureCoalescer.h"
#include "framework/WheelStepper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace pendra::ui
{
    // A value readout that is also a way to edit: drag it vertically, step it with the wheel or the
    // arrow keys, reset it, or click it and type. Every edit made here is one host change gesture
    // and one named undo step. Message thread only.
    class ValueLabel : public juce::Label,
                       private juce::AudioProcessorParameter::Listener
    {
    public:
        ValueLabel();
        ~ValueLabel() override;

        CoordinatedSlider* knob = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        juce::UndoManager* undoManager = nullptr;
        juce::String undoName;
        float scale = 1.0f;
        std::function<void()> onClick;
        std::function<bool (const juce::String&)> isValidDraft;
        bool invalid = false;
        orvex::ui::FeelSettings feel;
        double pixelsPerUnit = 0.0;
        orvex::ui::GestureCoalescer coalescer;
        bool dragging = false;
        bool gestureOpen = false;
        bool hovered = false;
        bool resetDone = false;
        float lastDragY = 0.0f;
        double dragValue = 0.0;
        double dragProportion = 0.0;
        orvex::ui::WheelStepper wheel;

        // Binds the readout and its knob's step runs to a parameter (null: unbound).
        void setParameter (juce::RangedAudioParameter* newParameter);

        // Ends everything open: the draft (discarded), the error state, the step run, the knob's
        // step run and an open drag gesture.
        void abandonEdit();

        void setInvalid (bool on);

        // Opens this control's named undo step.
        void beginNamedStep();

        // Opens the text editor now.
        void openEditor();

        // A wheel or key run of steps holds its host gesture open.
        bool isStepRunOpen() const noexcept { return stepRunOpen; }

        // A plain click opens the editor only once the double-click time has passed, so that a
        // double-click can reset instead.
        bool isEditorOpenPending() const noexcept { return pendingOpen != 0; }

        static constexpr juce::uint32 invalidColour = 0xFFFF806A;
        static const char* const invalidDraftDescription;
        static const char* const invalidValueDescription;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        void inputAttemptWhenModal() override;

        void textEditorTextChanged (juce::TextEditor&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;

    private:
        bool draftIsValid (const juce::String& draft) const;
        void closeEditorAsOnFocusLoss();
        void resetToDefault();
        void endDragGesture();
        bool endKnobInteraction();
        void applyStepsToParameter (int steps, bool fine);
        void cancelPendingOpen() noexcept { pendingOpen = 0; }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override;

        bool expectingStepRun = false, stepRunOpen = false;
        int pendingOpen = 0, openCounter = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
    };
}
