#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "BandFilter.h"
#include "Dynamics.h"
#include "Parameters.h"

#include <array>
#include <atomic>

// One band's settings as plain values, copied from the parameters on every chunk.
struct BandParams
{
    bool active = false;
    bool on = true;
    int type = 0;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
    int slope = 0;
    int channel = 0;
    bool dyn = false;
    float dynThresh = -24.0f;
    float dynRange = 0.0f;
    float dynAttack = 10.0f;
    float dynRelease = 120.0f;
    bool dynSource = false;
};

// One band's running (smoothed) values.
struct BandRuntime
{
    bool active = false;
    bool on = true;
    int type = 0;
    int channel = 0;
    int slope = 0;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 0.707f;
    float dynamicGainDb = 0.0f;
    float fadePosition = 0.0f;
    float fadeGainStart = 0.0f;
    float fadeGainEnd = 0.0f;
};

// Removes the side signal below a frequency: a 4th-order Butterworth high-pass on S.
struct MonoMakerState
{
    std::array<BiquadSection, 2> sections {};
    float designedFreq = -1.0f;
    float smoothedFreq = -1.0f;
    float fadePosition = 0.0f;
    float fadeGainStart = 0.0f;
    float fadeGainEnd = 0.0f;
};

// The 24-band equaliser, run on the audio thread in 32-sample sub-blocks.
class EqEngine
{
public:
    static constexpr int subBlockSize = 32;
    // While nothing moves, the audio runs in longer stretches than a sub-block.
    static constexpr int settledRunSize = 256;

    EqEngine();

    void prepare (double newSampleRate, int channels);
    float loadAllBands();
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sideChain);

    // Inputs, written by the processor before each process call.
    std::array<BandParams, numBands> bands {};
    bool propQ = false;
    bool autoGain = false;
    bool monoOn = false;
    float monoFreq = 120.0f;
    bool legacyDynamicsTiming = false;

    // [0..23] each band's dynamic gain in dB, [24] and [25] the smoothed auto gain in dB.
    std::array<std::atomic<float>, numBands + 2> displayValues {};

    double getSampleRate() const noexcept                           { return sampleRate; }
    const BandRuntime& getRuntime (int band) const noexcept         { return runtime[(size_t) band]; }
    const BandFilter& getFilter (int band, int index) const noexcept { return filters[(size_t) band][(size_t) index]; }
    const MonoMakerState& getMonoMaker() const noexcept             { return monoMaker; }

    // The level change the audible bands cause, negated, in dB (0 when auto gain is off).
    float estimateAutoGainDb() const noexcept;

private:
    void updateGlobals (int n) noexcept;
    void updateBand (int band, int n) noexcept;
    void updateDynamics (int band, const float* signal, int n) noexcept;
    void updateBandFilters (int band) noexcept;
    void copyBandParams (int band) noexcept;
    void clearBandState (int band) noexcept;
    void advanceBandFade (BandRuntime& r, bool towardsOne, int n) noexcept;
    const float* makeDetectorSignal (int band, const juce::AudioBuffer<float>& main,
                                     const juce::AudioBuffer<float>* sideChain, int start, int n) noexcept;
    bool isEnabled (const BandParams& b) const noexcept;
    bool isMidSideBand (int band) const noexcept;
    void smoothTowards (float& value, float target, float snap, int n) const noexcept;

    // What a band's control work amounts to for one process call, whose inputs stay fixed.
    // A flat band is a settled Bell or shelf at 0 dB: a unity filter, so it is not run.
    enum class Motion { idle, flat, settled, moving };
    Motion classifyBand (int band, bool propQSettled) noexcept;
    bool monoMakerSettled() const noexcept;

    void runBand (int band, int n) noexcept;
    void runLeftRightStage (int n) noexcept;
    void runMidSideStage (int n) noexcept;
    void processMonoMaker (int n) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    // One-pole coefficients for a step covering n = 0..32 samples: the 20 ms parameter glide and
    // the dynamic gain's one time constant per whole sub-block.
    std::array<float, subBlockSize + 1> smoothingCoeffs {};
    std::array<float, subBlockSize + 1> dynamicGainCoeffs {};
    float fadeStep = 1.0f;
    bool resetPending = true;
    float propQAmount = 0.0f;

    std::array<BandRuntime, numBands> runtime {};
    std::array<std::array<BandFilter, 2>, numBands> filters {};
    std::array<DynamicsDetector, numBands> detectors {};
    MonoMakerState monoMaker;
    std::array<float, subBlockSize> detectorScratch {};

    // One stretch of the two signals (L/R, then M/S) in double precision, as interleaved frames.
    alignas (32) std::array<double, 2 * settledRunSize> frames {};
    // A fading or crossfading band's input and its old bank's output, for one sub-block.
    alignas (32) std::array<double, 2 * subBlockSize> bandInput {};
    alignas (32) std::array<double, 2 * subBlockSize> oldBankOutput {};
    std::array<Motion, numBands> motion {};
    std::array<bool, numBands> audible {};
    std::array<bool, 2> touched {};
    StereoSectionRun run;
};
