#pragma once

#include "BandFilter.h"

#include <array>

// Band listen state: two identical sections per channel that play one band's region alone.
struct ListenFilter
{
    std::array<std::array<BiquadSection, 2>, 2> sections {};
    float freq = 1000.0f;
    float q = 2.0f;
    int shape = -1;
    float fade = 0.0f;

    void resetToIdentity() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.setIdentity();
        shape = -1;
        fade = 0.0f;
    }

    void clearState() noexcept
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.clearState();
    }
};
