#pragma once

#include "framework/GlassLookAndFeel.h"

namespace pendra::ui
{
    // Stand-in until the product look is in the tree.
    class PendraLookAndFeel : public orvex::glass::GlassLookAndFeel
    {
    public:
        void setScale (float s) noexcept   { scale = s; }
        float getScale() const noexcept    { return scale; }

    private:
        float scale = 1.0f;
    };
}
