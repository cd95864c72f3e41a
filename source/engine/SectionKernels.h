#pragma once

// Kernels that run chains of biquad sections (transposed direct form II, double precision) on
// two signals at once. The signals are interleaved frames (lane 0, lane 1, lane 0, ...).
// Section k's values for lane l sit at index 2k + l of each array. The wide kernel also relies on
// the arrays lying sectionArrayStride doubles apart, in the order below (b0 first).
constexpr unsigned long sectionArrayStride = 400;

struct SectionArrays
{
    double* b0; double* b1; double* b2; double* a1; double* a2;    // coefficients at the block start
    double* d0; double* d1; double* d2; double* e1; double* e2;    // their change across the block
    double* s1; double* s2;                                        // states
};

// Which kernel runs the sections: the plain scalar reference, the SSE2 baseline (both signals
// in one vector, every x86-64) or the wide one (up to four sections in flight, each one sample
// behind the one before, with FMA, where the CPU has AVX2). The default is the best the CPU
// runs; tests and benchmarks switch it.
enum class SectionKernel { scalar, baseline, wide };

bool wideSectionKernelAvailable() noexcept;
void setSectionKernel (SectionKernel kernel) noexcept;   // wide falls back to baseline when unavailable
SectionKernel currentSectionKernel() noexcept;

// Makes the run-time choices of kernel and CPU target; called while preparing, not while processing.
void prepareSectionKernels() noexcept;

// Runs sections [first, first + count) over n frames in place; count is 1 to 4.
// With `gliding`, each section's coefficients move from b to b + d across the block, reaching
// the end values at the last sample. Only for the wide kernel.
void runSectionsWide (const SectionArrays& arrays, int first, int count, bool gliding, double* frames, int n) noexcept;
