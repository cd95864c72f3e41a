#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pendra::ui
{
    // A button that calls onClickStarting on every click before any of its listeners (an
    // attachment among them) hears of it, whatever order the framework calls those in: the
    // place to open a named undo step ahead of the attachment's write.
    template <typename ButtonBase>
    class ClickStartingButton : public ButtonBase
    {
    public:
        using ButtonBase::ButtonBase;

        std::function<void()> onClickStarting;

    protected:
        using ButtonBase::clicked;

        void clicked (const juce::ModifierKeys&) override
        {
            if (onClickStarting != nullptr)
            {
                auto copy = onClickStarting;
                copy();
            }
        }
    };
}
