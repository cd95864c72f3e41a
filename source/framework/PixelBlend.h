#pragma once

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>

namespace orvex::ui
{
    // The renderer's blend of premultiplied pixels, four ARGB pixels at a time: each 8-bit
    // channel of the destination scaled by 256 less the source's alpha, then the source added,
    // saturating at 255. The two channels in each 32-bit half never carry into each other, so
    // 16-bit lanes give the renderer's results.
    inline __m128i blendFour (__m128i dest, __m128i src) noexcept
    {
        const auto lowBytes = _mm_set1_epi16 (0x00ff);
        const auto inverse = _mm_sub_epi32 (_mm_set1_epi32 (0x100), _mm_srli_epi32 (src, 24));
        const auto factor = _mm_or_si128 (inverse, _mm_slli_epi32 (inverse, 16));

        const auto rb = _mm_add_epi16 (_mm_and_si128 (src, lowBytes),
                                       _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (dest, lowBytes), factor), 8));
        const auto ag = _mm_add_epi16 (_mm_srli_epi16 (src, 8),
                                       _mm_srli_epi16 (_mm_mullo_epi16 (_mm_srli_epi16 (dest, 8), factor), 8));

        return _mm_or_si128 (_mm_min_epi16 (rb, lowBytes), _mm_slli_epi16 (_mm_min_epi16 (ag, lowBytes), 8));
    }
}
#endif
