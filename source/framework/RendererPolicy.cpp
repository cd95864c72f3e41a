/*
 * Picks a peer's rendering engine by name from two environment variables and sets it at most once
 * per policy object.
 */
#include "RendererPolicy.h"

namespace orvex::ui
{
    bool RendererPolicy::isNonZero (const juce::String& value)
    {
        auto p = value.getCharPointer();

        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
            ++p;

        if (*p == '+' || *p == '-')
            ++p;

        // One digit other than 0 settles it, so no number is built and long input cannot overflow.
        // "007" is true at the 7; "0x1" stops at the x and is false.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (*p != '0')
                return true;

        return false;
    }

    int RendererPolicy::chooseEngine (const juce::StringArray& engineNames,
                                      const juce::String& forceSoftwareValue,
                                      const juce::String& enableNativeValue)
    {
        const bool nativeWanted = ! isNonZero (forceSoftwareValue) && isNonZero (enableNativeValue);

        if (nativeWanted)
        {
            // indexOf gives -1 for an absent name, so with neither native engine listed the result
            // is -1, not the software renderer.
            const auto direct2D = engineNames.indexOf ("Direct2D");
            return direct2D >= 0 ? direct2D : engineNames.indexOf ("CoreGraphics Renderer");
        }

        return engineNames.indexOf ("Software Renderer");
    }

    bool RendererPolicy::applyTo (juce::Component& component)
    {
        if (done)
            return false;

        auto* peer = component.getPeer();

        if (peer == nullptr)
            return false;

        const auto index = chooseEngine (peer->getAvailableRenderingEngines(),
                                         juce::SystemStats::getEnvironmentVariable ("ORVEX_FORCE_SOFTWARE_RENDERER", {}),
                                         juce::SystemStats::getEnvironmentVariable ("ORVEX_ENABLE_NATIVE_RENDERER", {}));

        if (index >= 0)
            peer->setCurrentRenderingEngine (index);

        // Set even when the index was -1: the peer keeps its engine and later calls do nothing.
        done = true;
        return true;
    }
}
