#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    // Chooses once per editor window which rendering engine of its peer draws the UI:
    // the software renderer unless "ORVEX_ENABLE_NATIVE_RENDERER" asks for the native one
    // and "ORVEX_FORCE_SOFTWARE_RENDERER" does not overrule it.
    class RendererPolicy
    {
    public:
        // True when the value read as a C decimal integer (leading space, sign, digits) is not 0.
        static bool isNonZero (const juce::String& value);

        // The index of the engine to make current, or -1 to keep the peer's current engine.
        static int chooseEngine (const juce::StringArray& engineNames,
                                 const juce::String& forceSoftwareValue,
                                 const juce::String& enableNativeValue);

        // Applies the choice to the component's peer; true when this call made it, false when it
        // was made before or the component has no peer yet (a later call then tries again).
        bool applyTo (juce::Component& component);

    private:
        bool done = false;
    };
}
