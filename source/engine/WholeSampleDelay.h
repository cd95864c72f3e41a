#pragma once

#include <algorithm>
#include <array>

// A short whole-sample delay run at the oversampled rate. The two-stage half-band
// oversampler delays by a whole number of oversampled samples that is not always a
// whole number of host samples; these few extra samples make it one, so the dry path
// and the host's delay compensation can match the processed path exactly.
struct WholeSampleDelay
{
    static constexpr int maxLength = 8;
    static constexpr int maxChannels = 2;

    void setLength (int newLength) noexcept
    {
        length = std::clamp (newLength, 0, maxLength);
        reset();
    }

    int getLength() const noexcept       { return length; }

    void reset() noexcept
    {
        for (auto& s : state)
            s.fill (0.0f);
    }

    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (length == 0 || numSamples <= 0)
            return;

        for (int ch = 0; ch < std::min (numChannels, maxChannels); ++ch)
        {
            float* x = channels[ch];
            auto& s = state[(size_t) ch];

            if (numSamples >= length)
            {
                std::array<float, maxLength> tail;
                std::copy (x + numSamples - length, x + numSamples, tail.begin());
                std::copy_backward (x, x + numSamples - length, x + numSamples);
                std::copy (s.begin(), s.begin() + length, x);
                s = tail;
            }
            else
            {
                std::array<float, 2 * maxLength> joined;
                std::copy (s.begin(), s.begin() + length, joined.begin());
                std::copy (x, x + numSamples, joined.begin() + length);
                std::copy (joined.begin(), joined.begin() + numSamples, x);
                std::copy (joined.begin() + numSamples, joined.begin() + numSamples + length, s.begin());
            }
        }
    }

private:
    int length = 0;
    std::array<std::array<float, maxLength>, maxChannels> state {};
};
