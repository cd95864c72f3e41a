#pragma once

#include <complex>

namespace pendra::ui
{
    // A forward complex FFT of one size, over buffers of its own that FFTW's vector code can
    // use: juce::dsp::FFT plans for unaligned buffers of the caller's, at twice the cost.
    // Made, used and destroyed on one thread at a time (FFTW's planner is not thread-safe).
    class ForwardFft
    {
    public:
        explicit ForwardFft (int order);
        ~ForwardFft();

        ForwardFft (const ForwardFft&) = delete;
        ForwardFft& operator= (const ForwardFft&) = delete;

        int getSize() const noexcept                        { return size; }
        std::complex<float>* input() noexcept               { return in; }
        const std::complex<float>* output() const noexcept  { return out; }

        // Transforms input into output (unscaled, e^-j).
        void perform() noexcept;

    private:
        int size;
        std::complex<float>* in = nullptr;
        std::complex<float>* out = nullptr;
        void* plan = nullptr;
    };
}
