// The X11 declarations come only with this switch, and only this file needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    void flushWindowSystem()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        {
            if (auto* display = windows->getDisplay())
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xFlush (display);
            }
        }
       #endif
    }
}
