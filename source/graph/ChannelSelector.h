#pragma once

#include "CompactChoice.h"
#include "engine/Parameters.h"

namespace pendra::ui
{
    // The band panel's stereo placement choice (two-circle icon). The panel names it
    // ControlBar::ChannelSelector and supplies its callbacks.
    class ChannelSelector : public CompactChoice
    {
    public:
        static constexpr const char* placementTitle = "Band placement";

        using CompactChoice::CompactChoice;

        ChannelSelector() : CompactChoice (placementTitle, channelChoices()) {}
    };
}
