#pragma once

// The graph's typed-value bubble. Until its own header is in the tree, a hidden stand-in with
// the same calls keeps the graph building; the graph then opens nothing.
#if __has_include ("BandValueBubble.h")
 #include "BandValueBubble.h"
 #define QUARL_GRAPH_HAS_VALUE_BUBBLE 1
#else
 #include "RawParameterTable.h"
 #include <juce_gui_basics/juce_gui_basics.h>

namespace pendra::ui
{
    class BandValueBubble : public juce::Component
    {
    public:
        BandValueBubble (juce::AudioProcessorValueTreeState&, RawParameterTable*, juce::UndoManager*) {}

        std::function<void()> onClose;

        void openForBand (int, juce::Point<float>, juce::Rectangle<float>) {}

        void close()
        {
            if (! isVisible())
                return;

            setVisible (false);

            if (auto callback = onClose)
                callback();
        }
    };
}
 #define QUARL_GRAPH_HAS_VALUE_BUBBLE 0
#endif
