/*
 * Holds a listener on one parameter between opened() and closed(), and answers a foreign gesture
 * heard there by closing first and then calling endRun.
 */
#include "DeferredGestureRun.h"

namespace orvex::ui
{
    DeferredGestureRun::DeferredGestureRun (std::function<void()> endRunToUse)
        : endRun (std::move (endRunToUse))
    {
    }

    DeferredGestureRun::~DeferredGestureRun()
    {
        closed();
    }

    void DeferredGestureRun::opened (juce::AudioProcessorParameter& p)
    {
        if (parameter == &p)
            return;

        closed();
        parameter = &p;
        parameter->addListener (this);
    }

    void DeferredGestureRun::closed()
    {
        // The pointer is cleared as it is read, so a repeated call, such as the destructor's, does
        // nothing.
        if (auto* p = std::exchange (parameter, nullptr))
            p->removeListener (this);
    }

    void DeferredGestureRun::parameterGestureChanged (int, bool starting)
    {
        // Our own run's begin came before opened(), so any begin heard here is someone else's.
        if (! starting || parameter == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
            return;

        closed();
        // Called through a local copy, since endRun may destroy this object and its member.
        const auto end = endRun;

        if (end != nullptr)
            end();
    }
}
