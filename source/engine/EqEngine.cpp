/*
 * Filters audio in place with a bank of bands, an optional mono maker and a computed auto gain
 * value, which is published but not applied to the signal here. Inputs are plain values in bands
 * and the public flags; the running copies in runtime glide or fade towards them. A process call
 * first classifies the bands, then alternates control work and audio: globals, band values,
 * detector gain and filter designs, then a left/right stage followed by a mid/side stage. Both
 * stages share the frames buffer and the section queue in run. Call prepare before anything else,
 * and write the inputs after it, because it resets them.
 */
#include "EqEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Has zero slope at both ends, so a fade starts and stops without a kink in level. An x of
    // 0.25 gives 2.5 * 0.0625 = 0.156, and 0.5 gives exactly 0.5.
    float smoothstep (float x) noexcept
    {
        const float c = std::clamp (x, 0.0f, 1.0f);
        return (3.0f - 2.0f * c) * c * c;
    }

    // Which of a band's two filters run for a placement: 0 on left or mid, 1 on right or side.
    std::array<bool, 2> filtersInUse (int placement, int numChannels) noexcept
    {
        // A mono signal lives in lane 0, so a band placed on right or side still has to use the
        // first filter there.
        if (numChannels < 2)
            return { true, false };

        switch (placement)
        {
            case placeLeft:
            case placeMid:   return { true, false };
            case placeRight:
            case placeSide:  return { false, true };
            default:         return { true, true };
        }
    }

    // Smoothing and snapping of the running values.
    constexpr float freqSnap = 0.01f;
    // The snaps let a glide land exactly on its target. classifyBand and updateBandFilters compare
    // running values with ==, so without them a band could keep redesigning for inaudible
    // differences.
    constexpr float gainSnap = 0.001f;
    constexpr float qSnap = 0.0001f;
    constexpr float amountSnap = 0.001f;

    // One time constant per sub-block: 1 - 1/e.
    constexpr float dynamicGainCoeff = 0.63212055f;
}

EqEngine::EqEngine()
{
    for (auto& v : displayValues)
        v.store (0.0f, std::memory_order_relaxed);
}

// Discards the band settings and running values as well as the audio state, so the caller has to
// fill bands again before processing. Must not overlap a process call, as both write the same
// plain members.
void EqEngine::prepare (double newSampleRate, int channels)
{
    prepareSectionKernels();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = juce::jlimit (1, 2, channels);
    // Each smoothing step covers the samples of its sub-block, so a glide takes the same time
    // whatever the host's block sizes; whole sub-blocks step exactly as before.
    for (int n = 0; n <= subBlockSize; ++n)
    {
        // The remainder after n samples is exp(-n / T), so two steps of 16 leave the same distance
        // as one of 32. At 48 kHz T is 960 samples and a whole sub-block covers about 3.3 % of the
        // way. Entry 0 is 0, a step that moves nothing.
        smoothingCoeffs[(size_t) n] = (float) (1.0 - std::exp (-(double) n / (sampleRate * 0.02)));
        dynamicGainCoeffs[(size_t) n] = (float) (1.0 - std::exp (-(double) n / (double) subBlockSize));
    }

    // Pins the whole sub-block entry to the literal, so it does not depend on how std::exp rounds.
    dynamicGainCoeffs[subBlockSize] = dynamicGainCoeff;
    // A full fade lasts 15 ms: at 48 kHz that is 720 samples, so a 32-sample sub-block moves the
    // position by about 0.044. The inner maximum keeps the step from exceeding 1.
    fadeStep = (float) (1.0 / std::max (1.0, sampleRate * 15.0 * 0.001));
    // Makes the next non-empty process call take its settings at once instead of gliding from the
    // defaults.
    resetPending = true;
    propQAmount = 0.0f;

    for (auto& pair : filters)
        for (auto& f : pair)
            f.prepare (sampleRate);

    for (auto& d : detectors)
        d.prepare (sampleRate);

    bands.fill (BandParams {});
    runtime.fill (BandRuntime {});

    for (auto& v : displayValues)
        v.store (0.0f, std::memory_order_relaxed);

    // Also puts designedFreq back to -1, which forces a new high-pass design for the new sample
    // rate.
    monoMaker = MonoMakerState {};
    detectorScratch.fill (0.0f);
}

// Puts the running values straight on their targets, without glides or fades, and designs the
// filters so they can be inspected before any audio runs. It leaves resetPending alone, so a reset
// requested by prepare still happens in the next process call.
float EqEngine::loadAllBands()
{
    for (int i = 0; i < numBands; ++i)
    {
        copyBandParams (i);
        auto& r = runtime[(size_t) i];
        const float fade = isEnabled (bands[(size_t) i]) ? 1.0f : 0.0f;
        r.fadePosition = r.fadeGainStart = r.fadeGainEnd = fade;
        displayValues[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }

    propQAmount = propQ ? 1.0f : 0.0f;

    // Has to follow the fades and propQAmount: updateBandFilters bypasses a band whose two fade
    // gains are 0, and it bends the Q by propQAmount.
    for (int i = 0; i < numBands; ++i)
        updateBandFilters (i);

    const bool monoWanted = monoOn && monoFreq > 0.0f && numChannels > 1;
    monoMaker.smoothedFreq = monoFreq;
    monoMaker.fadePosition = monoMaker.fadeGainStart = monoMaker.fadeGainEnd = monoWanted ? 1.0f : 0.0f;

    // copyBandParams has zeroed the dynamic gains, so this counts static gain only. Storing it in
    // both slots lets the smoothed auto gain start at its target.
    const float estimate = estimateAutoGainDb();
    displayValues[numBands].store (estimate, std::memory_order_relaxed);
    displayValues[numBands + 1].store (estimate, std::memory_order_relaxed);
    return estimate;
}

// Clears signal memories only. Running values, fades and the displayed gains carry on from where
// they are, unlike after prepare.
void EqEngine::reset()
{
    for (auto& pair : filters)
        for (auto& f : pair)
            f.clearState();

    for (auto& d : detectors)
        d.clearState();

    for (auto& s : monoMaker.sections)
        s.clearState();
}

//==============================================================================
bool EqEngine::isEnabled (const BandParams& b) const noexcept
{
    // An active Bell or shelf that is switched off still counts as enabled: its gain target
    // becomes 0, so it glides to flat instead of fading out. The other shapes have no such neutral
    // gain and need the fade. This relies on the gain shapes having the lowest type numbers.
    return b.active && (b.on || b.type <= shapeHighShelf);
}

bool EqEngine::isMidSideBand (int band) const noexcept
{
    // Uses the running placement, not the requested one, so a band being moved stays in its old
    // stage until it has faded out.
    const int placement = runtime[(size_t) band].channel;
    return numChannels == 2 && (placement == placeMid || placement == placeSide);
}

void EqEngine::smoothTowards (float& value, float target, float snap, int n) const noexcept
{
    // Remembered to detect a stalled step. The n > 0 test beside it excludes an empty step, whose
    // coefficient of 0 would otherwise look like a stall and make the value jump.
    const float before = value;
    value += (target - value) * smoothingCoeffs[(size_t) n];

    // A step too small to move the value in float has arrived as well.
    if (std::abs (target - value) < snap || (value == before && n > 0))
        value = target;
}

// Jumps to the settings without smoothing and drops the dynamic gain, so it belongs where the band
// is silent or being reset. The fade fields are left to the caller.
void EqEngine::copyBandParams (int band) noexcept
{
    const auto& b = bands[(size_t) band];
    auto& r = runtime[(size_t) band];
    r.active = b.active;
    r.on = b.on;
    r.type = b.type;
    r.channel = b.channel;
    r.slope = b.slope;
    r.freq = b.freq;
    r.q = b.q;
    r.gain = b.on ? b.gain : 0.0f;
    r.dynamicGainDb = 0.0f;
}

void EqEngine::clearBandState (int band) noexcept
{
    for (auto& f : filters[(size_t) band])
        f.clearState();

    detectors[(size_t) band].clearState();
}

// The position moves linearly and the gains are its smoothstep at both ends of the step. Since the
// position is what is stored, a fade that reverses halfway continues from the level it had, and
// one step's end gain is the next one's start gain.
void EqEngine::advanceBandFade (BandRuntime& r, bool towardsOne, int n) noexcept
{
    const float p = r.fadePosition;
    const float next = towardsOne ? std::min (p + (float) n * fadeStep, 1.0f)
                                  : std::max (p - (float) n * fadeStep, 0.0f);
    r.fadePosition = next;
    r.fadeGainStart = smoothstep (p);
    r.fadeGainEnd = smoothstep (next);
}

void EqEngine::updateGlobals (int n) noexcept
{
    const float propQTarget = propQ ? 1.0f : 0.0f;

    if (resetPending)
        propQAmount = propQTarget;
    else
        smoothTowards (propQAmount, propQTarget, amountSnap, n);

    const bool wanted = monoOn && monoFreq > 0.0f && numChannels > 1;
    auto& mm = monoMaker;

    if (resetPending)
    {
        mm.smoothedFreq = monoFreq;
        mm.fadePosition = mm.fadeGainStart = mm.fadeGainEnd = wanted ? 1.0f : 0.0f;
        return;
    }

    const float p = mm.fadePosition;
    float next;

    // Nothing is audible yet, so the filter can start with empty states and go directly to the
    // wanted frequency instead of sweeping from an old one.
    if (p <= 0.0f && wanted)
    {
        for (auto& s : mm.sections)
            s.clearState();

        mm.smoothedFreq = monoFreq;
        next = std::min (p + (float) n * fadeStep, 1.0f);
    }
    else
    {
        // With monoFreq at 0 the mono maker is unwanted. It then fades out at its last frequency
        // rather than sliding towards 0.
        if (p > 0.0f && monoFreq > 0.0f)
            smoothTowards (mm.smoothedFreq, monoFreq, freqSnap, n);

        next = wanted ? std::min (p + (float) n * fadeStep, 1.0f)
                      : std::max (p - (float) n * fadeStep, 0.0f);
    }

    mm.fadePosition = next;
    mm.fadeGainStart = smoothstep (p);
    mm.fadeGainEnd = smoothstep (next);
}

// Advances one band by n samples. A reset jumps, a silent band takes new settings unheard, an
// enabled band in its place glides, and a disabled or moved one fades out.
void EqEngine::updateBand (int band, int n) noexcept
{
    const auto& b = bands[(size_t) band];
    auto& r = runtime[(size_t) band];
    const bool enabled = isEnabled (b);

    if (resetPending)
    {
        copyBandParams (band);
        r.fadePosition = r.fadeGainStart = r.fadeGainEnd = enabled ? 1.0f : 0.0f;
        clearBandState (band);
    }
    else if (r.fadePosition <= 0.0f)
    {
        copyBandParams (band);

        if (enabled)
        {
            clearBandState (band);

            // Marks the old design as void, so updateBandFilters builds in the current bank at
            // full level instead of crossfading from settings that were not being heard.
            for (auto& f : filters[(size_t) band])
                f.designed = false;

            advanceBandFade (r, true, n);
        }
        else
        {
            // The last fade-out step left a start gain above 0. Clearing both ends is what finally
            // lets the band be bypassed.
            r.fadeGainStart = r.fadeGainEnd = 0.0f;
        }
    }
    else if (enabled && r.channel == b.channel)
    {
        // Type and slope cannot glide, so they switch at once and updateBandFilters hides the jump
        // with a crossfade between two banks.
        r.on = b.on;
        r.type = b.type;
        r.slope = b.slope;
        smoothTowards (r.freq, b.freq, freqSnap, n);
        smoothTowards (r.gain, b.on ? b.gain : 0.0f, gainSnap, n);
        smoothTowards (r.q, b.q, qSnap, n);
        advanceBandFade (r, true, n);
    }
    else
    {
        // The old settings stay in use during the fade-out. Once the position reaches 0, the
        // silent branch above copies the new ones, so a change of placement takes 15 ms out and 15
        // ms in.
        advanceBandFade (r, false, n);
    }
}

// Returns a pointer into a scratch buffer shared by the bands, to be used up before the next band
// asks, or nullptr when the band is not dynamic. It tests running values, so updateBand has to
// come first.
const float* EqEngine::makeDetectorSignal (int band, const juce::AudioBuffer<float>& main,
                                           const juce::AudioBuffer<float>* sideChain, int start, int n) noexcept
{
    const auto& b = bands[(size_t) band];
    const auto& r = runtime[(size_t) band];

    if (! (b.dyn && r.active && r.on && r.type <= shapeHighShelf))
        return nullptr;

    // The main input is read before this stretch is filtered, so a band reacts to the unequalised
    // signal. A side chain that is absent, empty or too short counts as silence rather than
    // falling back to the main input.
    if (! b.dynSource)
        makeDetectorInput (detectorScratch.data(), main, start, n, r.channel);
    else if (sideChain != nullptr && sideChain->getNumChannels() > 0 && sideChain->getNumSamples() >= start + n)
        makeDetectorInput (detectorScratch.data(), *sideChain, start, n, r.channel);
    else
        detectorScratch.fill (0.0f);

    return detectorScratch.data();
}

void EqEngine::updateDynamics (int band, const float* signal, int n) noexcept
{
    const auto& b = bands[(size_t) band];
    auto& r = runtime[(size_t) band];

    if (b.dyn && r.active && r.on && r.type <= shapeHighShelf && signal != nullptr && n > 0)
    {
        auto& d = detectors[(size_t) band];
        d.setTimes (b.dynAttack, b.dynRelease);
        d.updateDesign (r.type, r.freq, r.q);

        const float target = dynamicGainTarget (d.process (signal, n), b.dynThresh, b.dynRange);
        // Normally a whole sub-block covers 63 % of the distance: from 0 towards -6 dB it reaches
        // about -3.8 dB. The legacy timing uses the slower 20 ms glide instead.
        const float k = (legacyDynamicsTiming ? smoothingCoeffs : dynamicGainCoeffs)[(size_t) n];
        const float before = r.dynamicGainDb;
        r.dynamicGainDb += (target - r.dynamicGainDb) * k;

        if (std::abs (target - r.dynamicGainDb) < gainSnap || r.dynamicGainDb == before)
            r.dynamicGainDb = target;
    }
    else
    {
        // A band that stops being dynamic glides back to 0 dB. It has to reach exactly 0, or
        // classifyBand would keep it moving.
        smoothTowards (r.dynamicGainDb, 0.0f, amountSnap, n);
    }

    displayValues[(size_t) band].store (r.dynamicGainDb, std::memory_order_relaxed);
}

// Turns the running values into coefficients, so it has to run after updateBand and updateDynamics
// for the same step. Filters whose values have not changed keep their design.
void EqEngine::updateBandFilters (int band) noexcept
{
    const auto& r = runtime[(size_t) band];
    auto& pair = filters[(size_t) band];

    if (! r.active || (r.fadeGainStart <= 0.0f && r.fadeGainEnd <= 0.0f))
    {
        pair[0].bypassed = pair[1].bypassed = true;
        return;
    }

    const bool gainShape = r.type <= shapeHighShelf;
    const float g = gainShape ? r.gain + r.dynamicGainDb : r.gain;
    float q = r.q;

    if (gainShape && propQAmount > 0.0f)
        q = proportionalQ (q, g, propQAmount);

    const auto inUse = filtersInUse (r.channel, numChannels);
    // A changing dynamic gain gives new coefficients in nearly each sub-block. Gliding from the
    // previous set to the new one avoids steps at the sub-block edges.
    const bool wantInterpolation = gainShape && ! legacyDynamicsTiming
                                   && (bands[(size_t) band].dyn || r.dynamicGainDb != 0.0f);
    const BiquadCascade* design = nullptr;

    for (size_t k = 0; k < 2; ++k)
    {
        auto& f = pair[k];
        f.bypassed = ! inUse[k];

        if (f.bypassed)
            continue;

        if (f.designed && r.type == f.lastType && r.slope == f.lastSlope && (double) r.freq == f.lastFreq
            && g == f.lastGain && q == f.lastQ)
            continue;

        // A new type or slope can change the number of sections and what they do, so it goes into
        // the other bank. Frequency, gain and Q are updated in place, which keeps the filter
        // states running.
        const bool switchBank = f.designed && (r.type != f.lastType || r.slope != f.lastSlope);

        if (! wantInterpolation || ! f.designed || switchBank || f.crossfade < 1.0f)
        {
            f.interpolating = false;
        }
        else if (! f.interpolating)
        {
            // The starting coefficients have to be saved before the design below overwrites them.
            // If a glide is already pending, its earlier start is kept; runBand clears the flag
            // once the glide has been used.
            const auto& active = f.activeCascade();

            for (int s = 0; s < active.numSections; ++s)
                f.fromSections[(size_t) s].copyCoefficientsFrom (active.sections[(size_t) s]);

            f.interpolating = true;
        }

        f.lastType = r.type;
        f.lastFreq = (double) r.freq;
        f.lastGain = g;
        f.lastQ = q;
        f.lastSlope = r.slope;

        auto& target = switchBank ? f.inactiveCascade() : f.activeCascade();

        // Both filters of a band share one design.
        if (design == nullptr)
        {
            designBandCascade (f, target, r.type, r.freq, g, q, r.slope);
            design = &target;
        }
        else
        {
            // Copies coefficients but not states, because the two filters hear different channels.
            target.numSections = design->numSections;

            for (int s = 0; s < design->numSections; ++s)
                target.sections[(size_t) s].copyCoefficientsFrom (design->sections[(size_t) s]);
        }

        if (switchBank)
        {
            // The newly chosen bank may hold states from an earlier use. The old bank keeps its
            // own, since it still plays during the crossfade.
            target.clearState();
            f.activeBank = 1 - f.activeBank;
            f.crossfade = 0.0f;
        }
        else if (! f.designed)
        {
            f.crossfade = 1.0f;
        }

        f.designed = true;
    }
}

// Adds up the band gains, weighted by the share of the 20 Hz to 20 kHz range each one covers, and
// returns the opposite. A 6 dB Bell with Q 1 spans about 1.39 of 9.97 octaves, so it contributes
// roughly 0.84 dB and the result is -0.84.
float EqEngine::estimateAutoGainDb() const noexcept
{
    if (! autoGain)
        return 0.0f;

    const double octaves = std::log2 (1000.0);
    double sum = 0.0;

    for (const auto& r : runtime)
    {
        if (! r.active || ! r.on || r.type > shapeHighShelf)
            continue;

        // Scaling by the fade lets the estimate follow a band in and out instead of jumping.
        const double d = ((double) r.dynamicGainDb + (double) r.gain) * (double) r.fadeGainEnd;

        if (std::abs (d) < 0.01)
            continue;

        const double f = std::clamp ((double) r.freq, 20.0, 20000.0);
        double w;

        // A low shelf covers what lies below its frequency and a high shelf what lies above: at
        // 200 Hz a low shelf counts for one third and a high shelf for two thirds. The Bell's Q
        // has a floor of 0.05, which rules out a division by zero.
        if (r.type == shapeLowShelf)
            w = std::log2 (f / 20.0) / octaves;
        else if (r.type == shapeHighShelf)
            w = std::log2 (20000.0 / f) / octaves;
        else
            w = 2.0 * std::asinh (1.0 / (2.0 * std::max ((double) r.q, 0.05))) / std::log (2.0) / octaves;

        sum += d * std::clamp (w, 0.0, 1.0);
    }

    return (float) -sum;
}

//==============================================================================
bool EqEngine::monoMakerSettled() const noexcept
{
    const bool wanted = monoOn && monoFreq > 0.0f && numChannels > 1;
    return wanted ? (monoMaker.fadePosition >= 1.0f && monoMaker.smoothedFreq == monoFreq)
                  : monoMaker.fadePosition <= 0.0f;
}

// Decides once per process call whether a band needs work in each sub-block. It is more than a
// query: it updates the running values, designs and displayed gain of bands that need none, since
// the sub-block loop skips them.
EqEngine::Motion EqEngine::classifyBand (int band, bool propQSettled) noexcept
{
    const auto& b = bands[(size_t) band];
    auto& r = runtime[(size_t) band];
    const bool enabled = isEnabled (b);

    // Silent and staying so: every sub-block would only copy the parameters again.
    if (r.fadePosition <= 0.0f && ! enabled)
    {
        copyBandParams (band);
        r.fadeGainStart = r.fadeGainEnd = 0.0f;
        filters[(size_t) band][0].bypassed = filters[(size_t) band][1].bypassed = true;
        displayValues[(size_t) band].store (0.0f, std::memory_order_relaxed);
        return Motion::idle;
    }

    // A dynamic band counts as moving even with steady settings, because its gain follows the
    // signal.
    const bool dynamic = b.dyn && r.active && r.on && r.type <= shapeHighShelf;
    const bool arrived = enabled && propQSettled && ! dynamic && r.fadePosition >= 1.0f
                         && r.channel == b.channel && r.on == b.on && r.type == b.type && r.slope == b.slope
                         && r.freq == b.freq && r.gain == (b.on ? b.gain : 0.0f) && r.q == b.q
                         && r.dynamicGainDb == 0.0f;

    if (! arrived)
        return Motion::moving;

    // Its running values are its targets, so this is the design every sub-block would keep.
    updateBandFilters (band);

    // Reaching the settings is not enough: a filter in use that is not steady yet still needs the
    // short sub-blocks.
    for (const auto& f : filters[(size_t) band])
        if (! f.bypassed && ! f.isSteady())
            return Motion::moving;

    r.fadeGainStart = r.fadeGainEnd = 1.0f;
    displayValues[(size_t) band].store (0.0f, std::memory_order_relaxed);

    // At 0 dB a Bell or shelf passes the signal unchanged whatever its frequency and Q. Its
    // states would settle to zero; they start from there when the band moves again.
    if (r.type <= shapeHighShelf && r.gain == 0.0f)
    {
        for (auto& f : filters[(size_t) band])
            f.clearState();

        return Motion::flat;
    }

    return Motion::settled;
}

void EqEngine::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* sideChain)
{
    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // An empty buffer returns before any state changes, so a pending reset waits for the first
    // real audio.
    if (total < 1 || channels < 1)
        return;

    // Channels beyond the first two pass through untouched.
    numChannels = std::min (channels, 2);

    // The loop below fills only the even entries for mono. Clearing the buffer keeps an earlier
    // stereo signal out of the unused lane.
    if (numChannels < 2)
        frames.fill (0.0);

    // The inputs stay fixed for the whole call: bands that are silent or have arrived at their
    // settings need no control work in any of its sub-blocks.
    const bool propQSettled = ! resetPending && propQAmount == (propQ ? 1.0f : 0.0f);
    bool allSettled = ! resetPending && propQSettled && monoMakerSettled();

    for (int i = 0; i < numBands; ++i)
    {
        motion[(size_t) i] = resetPending ? Motion::moving : classifyBand (i, propQSettled);
        allSettled = allSettled && motion[(size_t) i] != Motion::moving;
    }

    if (allSettled)
    {
        const float estimate = estimateAutoGainDb();
        // A gliding auto gain needs sub-block steps too. In that case the settled bands keep their
        // motion and are still skipped in the control loop, while the globals and the gain
        // advance.
        allSettled = displayValues[numBands + 1].load (std::memory_order_relaxed) == estimate;

        if (allSettled)
        {
            displayValues[numBands].store (estimate, std::memory_order_relaxed);
            // updateGlobals will not run in this call, and the last fade step may have left
            // different gains at its two ends. A settled position is 0 or 1, where the position
            // equals its smoothstep.
            monoMaker.fadeGainStart = monoMaker.fadeGainEnd = monoMaker.fadePosition;
        }
    }

    // A settled block of 512 samples takes 2 passes instead of 16.
    const int stretch = allSettled ? settledRunSize : subBlockSize;

    for (int m = 0; m < total; m += stretch)
    {
        const int n = std::min (stretch, total - m);

        if (! allSettled)
        {
            updateGlobals (n);

            for (int i = 0; i < numBands; ++i)
            {
                if (motion[(size_t) i] != Motion::moving)
                    continue;

                updateBand (i, n);
                // The detector signal has to be taken before this stretch is written back to the
                // buffer, and the gain it yields has to be known before the filters are designed.
                updateDynamics (i, makeDetectorSignal (i, buffer, sideChain, m, n), n);
                updateBandFilters (i);
            }

            // Cleared after the first sub-block, once the globals and the bands have seen it; the
            // later ones glide normally.
            resetPending = false;

            // The display slot doubles as the smoother's memory, so overwriting it elsewhere would
            // make the auto gain jump.
            float autoGainDb = displayValues[numBands + 1].load (std::memory_order_relaxed);
            smoothTowards (autoGainDb, estimateAutoGainDb(), amountSnap, n);
            displayValues[numBands + 1].store (autoGainDb, std::memory_order_relaxed);
            displayValues[numBands].store (autoGainDb, std::memory_order_relaxed);
        }

        bool anyLeftRight = false;
        bool anyMidSide = false;

        for (int i = 0; i < numBands; ++i)
        {
            const auto& r = runtime[(size_t) i];
            audible[(size_t) i] = (motion[(size_t) i] == Motion::settled || motion[(size_t) i] == Motion::moving) && r.active
                                  && (r.fadeGainStart > 0.0f || r.fadeGainEnd > 0.0f);

            if (audible[(size_t) i])
                (isMidSideBand (i) ? anyMidSide : anyLeftRight) = true;
        }

        const bool monoAudible = numChannels == 2 && (monoMaker.fadeGainStart > 0.0f || monoMaker.fadeGainEnd > 0.0f);
        const bool midSide = numChannels == 2 && (anyMidSide || monoAudible);

        // With nothing to hear, the stretch is left as it is, without a round trip through double
        // precision.
        if (! anyLeftRight && ! midSide)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = buffer.getReadPointer (c, m);

            for (int j = 0; j < n; ++j)
                frames[(size_t) (2 * j + c)] = (double) in[j];
        }

        touched = { false, false };

        if (anyLeftRight)
            runLeftRightStage (n);

        if (midSide)
            runMidSideStage (n);

        for (int c = 0; c < numChannels; ++c)
        {
            // A channel no left/right band has touched keeps its exact input samples. The mid/side
            // stage mixes both channels, so it needs both written back.
            if (! (touched[(size_t) c] || midSide))
                continue;

            float* out = buffer.getWritePointer (c, m);

            for (int j = 0; j < n; ++j)
                out[j] = (float) frames[(size_t) (2 * j + c)];
        }
    }
}

// A band at full level merely queues its sections in run, so neighbouring bands can be processed
// together. Until run is flushed, frames does not contain their effect.
void EqEngine::runBand (int band, int n) noexcept
{
    auto& pair = filters[(size_t) band];
    const auto& r = runtime[(size_t) band];
    const bool use0 = ! pair[0].bypassed;
    const bool use1 = numChannels > 1 && ! pair[1].bypassed;

    if (! use0 && ! use1)
        return;

    touched[0] = touched[0] || use0;
    touched[1] = touched[1] || use1;

    // At full level and without a bank crossfade, the band joins the run (gliding if it interpolates).
    const bool full = r.fadeGainStart >= 1.0f && r.fadeGainEnd >= 1.0f
                      && (! use0 || pair[0].crossfade >= 1.0f) && (! use1 || pair[1].crossfade >= 1.0f);

    if (full)
    {
        auto& c0 = pair[0].activeCascade();
        auto& c1 = pair[1].activeCascade();
        const bool glide0 = use0 && pair[0].interpolating;
        const bool glide1 = use1 && pair[1].interpolating;
        // The lanes can have different section counts, or one may be unused; nullptr marks a lane
        // that has no section at that place.
        const int count = std::max (use0 ? c0.numSections : 0, use1 ? c1.numSections : 0);

        for (int s = 0; s < count; ++s)
        {
            const auto i = (size_t) s;
            const bool in0 = use0 && s < c0.numSections;
            const bool in1 = use1 && s < c1.numSections;
            run.add (in0 ? &c0.sections[i] : nullptr, in1 ? &c1.sections[i] : nullptr,
                     in0 && glide0 ? &pair[0].fromSections[i] : nullptr,
                     in1 && glide1 ? &pair[1].fromSections[i] : nullptr);
        }

        // A glide covers one step. Clearing the flag makes the next step hold the new coefficients
        // unless updateBandFilters starts another glide.
        pair[0].interpolating = pair[0].interpolating && ! glide0;
        pair[1].interpolating = pair[1].interpolating && ! glide1;
        return;
    }

    // Fades and crossfades: both banks run through the section kernel on copies of the band's
    // input, then mix per sample as BandFilter::process does. They only happen while
    // something moves, so in sub-blocks.
    jassert (n <= subBlockSize);
    // The bands queued so far have to be applied first, because frames is about to be copied as
    // this band's input.
    run.flush();

    const auto frameCount = (size_t) (2 * n);
    std::copy (frames.begin(), frames.begin() + (long) frameCount, bandInput.begin());

    const bool cross0 = use0 && pair[0].crossfade < 1.0f;
    const bool cross1 = use1 && pair[1].crossfade < 1.0f;

    const auto addBank = [this] (BiquadCascade* lane0, BiquadCascade* lane1, BandFilter* glide0, BandFilter* glide1)
    {
        const int count = std::max (lane0 != nullptr ? lane0->numSections : 0, lane1 != nullptr ? lane1->numSections : 0);

        for (int s = 0; s < count; ++s)
        {
            const auto i = (size_t) s;
            const bool in0 = lane0 != nullptr && s < lane0->numSections;
            const bool in1 = lane1 != nullptr && s < lane1->numSections;
            run.add (in0 ? &lane0->sections[i] : nullptr, in1 ? &lane1->sections[i] : nullptr,
                     in0 && glide0 != nullptr ? &glide0->fromSections[i] : nullptr,
                     in1 && glide1 != nullptr ? &glide1->fromSections[i] : nullptr);
        }
    };

    // The outgoing bank filters its own copy of the input with fixed coefficients, so the new bank
    // can work in place in frames on the same input.
    if (cross0 || cross1)
    {
        std::copy (bandInput.begin(), bandInput.begin() + (long) frameCount, oldBankOutput.begin());
        run.begin (oldBankOutput.data(), n);
        addBank (cross0 ? &pair[0].inactiveCascade() : nullptr, cross1 ? &pair[1].inactiveCascade() : nullptr, nullptr, nullptr);
        run.flush();
    }

    run.begin (frames.data(), n);
    addBank (use0 ? &pair[0].activeCascade() : nullptr, use1 ? &pair[1].activeCascade() : nullptr,
             use0 && pair[0].interpolating ? &pair[0] : nullptr, use1 && pair[1].interpolating ? &pair[1] : nullptr);
    run.flush();

    const float g0 = r.fadeGainStart, g1 = r.fadeGainEnd;
    const bool fading = g0 < 1.0f || g1 < 1.0f;

    for (size_t lane = 0; lane < 2; ++lane)
    {
        if (! (lane == 0 ? use0 : use1))
            continue;

        auto& f = pair[lane];
        const bool crossing = lane == 0 ? cross0 : cross1;
        float position = f.crossfade;

        for (size_t j = 0; j < (size_t) n; ++j)
        {
            const size_t k = 2 * j + lane;
            double wet = frames[k];

            if (crossing)
            {
                // Advancing before mixing lets the sample that reaches 1 carry the new bank alone.
                // At a position of 0.25 the mix is three quarters old bank and one quarter new.
                position = std::min (position + f.crossfadeStep, 1.0f);
                wet = oldBankOutput[k] + (wet - oldBankOutput[k]) * (double) position;
            }

            // Comes after the crossfade, so the fade blends the untouched input with the finished
            // band: a gain of 0 returns the input exactly.
            if (fading)
                wet = bandInput[k] + (wet - bandInput[k]) * (double) fadeGainAt (g0, g1, (int) j, n);

            frames[k] = wet;
        }

        f.crossfade = position;
        f.interpolating = false;
        f.activeCascade().flushAllSections();
        f.inactiveCascade().flushAllSections();
    }

    // Reopens the queue on the mixed result, as the bands that follow take it as their input.
    run.begin (frames.data(), n);
}

void EqEngine::runLeftRightStage (int n) noexcept
{
    run.begin (frames.data(), n);

    for (int i = 0; i < numBands; ++i)
        if (audible[(size_t) i] && ! isMidSideBand (i))
            runBand (i, n);

    run.flush();
}

void EqEngine::runMidSideStage (int n) noexcept
{
    for (size_t j = 0; j < (size_t) n; ++j)
    {
        const double l = frames[2 * j];
        const double r = frames[2 * j + 1];
        frames[2 * j] = (l + r) * 0.5;
        frames[2 * j + 1] = (l - r) * 0.5;
    }

    run.begin (frames.data(), n);

    for (int i = 0; i < numBands; ++i)
        if (audible[(size_t) i] && isMidSideBand (i))
            runBand (i, n);

    // Runs after the bands, so low side content they boost is removed as well. It may only queue
    // its sections, which is why the flush before decoding has to follow it.
    processMonoMaker (n);
    run.flush();

    for (size_t j = 0; j < (size_t) n; ++j)
    {
        const double mid = frames[2 * j];
        const double side = frames[2 * j + 1];
        frames[2 * j] = mid + side;
        frames[2 * j + 1] = mid - side;
    }
}

void EqEngine::processMonoMaker (int n) noexcept
{
    auto& mm = monoMaker;
    const float g0 = mm.fadeGainStart;
    const float g1 = mm.fadeGainEnd;

    if (! (g0 > 0.0f || g1 > 0.0f))
        return;

    // Redesigns only when the gliding frequency has moved. The exact comparison works because
    // smoothTowards ends on the target itself.
    if (mm.smoothedFreq != mm.designedFreq)
    {
        mm.designedFreq = mm.smoothedFreq;
        // Keeps the cutoff between 10 Hz and 45 % of the sample rate, 21.6 kHz at 48 kHz, and so
        // below half the sample rate.
        const double f = mm.smoothedFreq < 10.0f ? 10.0 : std::min ((double) mm.smoothedFreq, sampleRate * 0.45);

        // A 24 dB/oct high-pass: the two Butterworth sections of the band design.
        for (int d = 0; d < 2; ++d)
            mm.sections[(size_t) d].setCoefficients (designBandSection (shapeHighPass, f, 0.0, 0.707, 1, d, sampleRate));
    }

    // At full level the high-pass joins the queue on the side lane, and the mid lane passes
    // unchanged.
    if (g0 >= 1.0f && g1 >= 1.0f)
    {
        run.add (nullptr, &mm.sections[0]);
        run.add (nullptr, &mm.sections[1]);
        return;
    }

    // The fading path reads and writes frames directly, so the queued bands have to be applied
    // before it.
    run.flush();

    for (int j = 0; j < n; ++j)
    {
        double& side = frames[(size_t) (2 * j + 1)];
        const double s = side;
        const double hp = mm.sections[1].process (mm.sections[0].process (s));
        side = s + (hp - s) * (double) fadeGainAt (g0, g1, j, n);
    }

    for (auto& s : mm.sections)
        s.flushState();
}
