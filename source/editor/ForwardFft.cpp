/*
 * Wraps one FFTW plan together with the two aligned buffers it was made for. Callers fill the
 * input, call perform and read the output; the plan is bound to these buffers, so they stay in
 * place for the object's life.
 */
#include "editor/ForwardFft.h"

#include <fftw3.h>

#include <cstring>

namespace pendra::ui
{
    ForwardFft::ForwardFft (int order)
        : size (1 << order)
    {
        const auto bytes = sizeof (fftwf_complex) * (size_t) size;
        auto* inBuffer = static_cast<fftwf_complex*> (fftwf_malloc (bytes));
        auto* outBuffer = static_cast<fftwf_complex*> (fftwf_malloc (bytes));
        plan = fftwf_plan_dft_1d (size, inBuffer, outBuffer, FFTW_FORWARD, FFTW_ESTIMATE);

        // FFTW's allocation is not cleared, and planning may write to the buffers, so zeroing
        // comes after it.
        std::memset (inBuffer, 0, bytes);
        std::memset (outBuffer, 0, bytes);
        in = reinterpret_cast<std::complex<float>*> (inBuffer);
        out = reinterpret_cast<std::complex<float>*> (outBuffer);
    }

    ForwardFft::~ForwardFft()
    {
        // The plan refers to both buffers, so it goes first.
        fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
        fftwf_free (in);
        fftwf_free (out);
    }

    void ForwardFft::perform() noexcept
    {
        fftwf_execute (static_cast<fftwf_plan> (plan));
    }
}
