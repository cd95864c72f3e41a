#pragma once

#include <utility>

namespace pendra::ui
{
    // Calls a function object through a copy, so the call survives the callee replacing or
    // destroying it (or its owner).
    template <typename Function, typename... Args>
    void callThroughCopy (const Function& function, Args&&... args)
    {
        if (function != nullptr)
        {
            auto copy = function;
            copy (std::forward<Args> (args)...);
        }
    }
}
