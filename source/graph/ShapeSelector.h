#pragma once

#include "CompactChoice.h"
#include "engine/Parameters.h"

namespace pendra::ui
{
    // The band panel's shape choice; its title picks the shape icon. The panel names it
    // ControlBar::ShapeSelector and supplies its callbacks.
    class ShapeSelector : public CompactChoice
    {
    public:
        using CompactChoice::CompactChoice;

        ShapeSelector() : CompactChoice (shapeTitle, shapeChoices()) {}
    };
}
