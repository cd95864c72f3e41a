/*
 * Tests the band filters from coefficient design to block processing. The engine's measured
 * impulse response is compared with the analytic curve, and designBandSection is called directly
 * for clamping, extreme input and deep cuts. StereoSectionRun, which filters interleaved stereo
 * frames through queued sections, is then held against plain scalar code on the section kernels
 * the CPU offers. Finally, designing a whole cascade must give exactly the coefficients of
 * designing its sections one by one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EqEngineTestsSupport.h"

using namespace quarl::test;

namespace
{
    // One band setting to measure. The slope is an index into slopeTable, not a figure in dB, and
    // matters only to the high-pass and low-pass shapes; the other rows leave it at 0.
    struct ResponseCase
    {
        int shape;
        float freq, gainDb, q;
        int slope;
    };

    // Shapes, slopes and a spread of frequencies, gains and Q, including the low-frequency
    // designs that single precision gets wrong at oversampled rates.
    const ResponseCase responseCases[] = {
        { shapeBell,      1000.0f,   6.0f, 0.707f, 0 },
        { shapeBell,        30.0f,   6.0f, 1.0f,   0 },
        { shapeBell,      8000.0f, -12.0f, 4.0f,   0 },
        { shapeBell,       150.0f, -18.0f, 0.3f,   0 },
        { shapeBell,     12000.0f,  15.0f, 12.0f,  0 },
        { shapeLowShelf,   100.0f,   9.0f, 0.707f, 0 },
        { shapeLowShelf,    25.0f,  -6.0f, 1.2f,   0 },
        { shapeHighShelf, 6000.0f,  -8.0f, 0.707f, 0 },
        { shapeHighShelf,15000.0f,   5.0f, 0.5f,   0 },
        { shapeNotch,     2000.0f,   9.0f, 2.0f,   0 },
        { shapeNotch,       60.0f,   0.0f, 10.0f,  0 },
        { shapeHighPass,    20.0f,   0.0f, 0.707f, 4 },
        { shapeHighPass,    80.0f,   0.0f, 0.707f, 0 },
        { shapeHighPass,   300.0f,   0.0f, 3.0f,   1 },
        { shapeHighPass,  1000.0f,   5.0f, 0.707f, 2 },
        { shapeHighPass,    40.0f,   0.0f, 0.707f, 3 },
        { shapeLowPass,  18000.0f,   0.0f, 0.707f, 4 },
        { shapeLowPass,  12000.0f,   0.0f, 0.707f, 0 },
        { shapeLowPass,   5000.0f,   0.0f, 0.2f,   1 },
        { shapeLowPass,    500.0f,  -4.0f, 0.707f, 2 },
        { shapeLowPass,    100.0f,   0.0f, 0.707f, 3 },
    };

    std::vector<double> measurementFrequencies()
    {
        std::vector<double> f;
        // Third-octave steps: 20, 25.2, 31.7 Hz and so on. The last point is near 16.3 kHz, as the
        // next one, 20480 Hz, lies past the limit.
        for (double x = 20.0; x <= 20000.0 * 1.0001; x *= std::pow (2.0, 1.0 / 3.0))
            f.push_back (x);
        return f;
    }

    // Carries nothing but the sample rate, which TEST_P reads through GetParam.
    class BandResponseAtRate : public ::testing::TestWithParam<double> {};
}

// Every shape and slope, measured on the engine's output, matches the analytic response of
// its bilinear-transform design within 0.05 dB from 20 Hz to 20 kHz.
TEST_P (BandResponseAtRate, MatchesAnalyticMagnitude)
{
    const double rate = GetParam();
    const auto frequencies = measurementFrequencies();

    for (const auto& c : responseCases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " at " << c.freq << " Hz, slope " << c.slope
                                         << ", rate " << rate);
        // A new engine for each case, so no filter state or coefficient glide from the previous
        // one leaks into the impulse response.
        EqEngine engine;
        engine.prepare (rate, 2);
        engine.bands[0] = makeBand (c.shape, c.freq, c.gainDb, c.q, c.slope);
        // The band settings take effect through this call, so it follows both prepare, which
        // supplies the rate, and the write to bands.
        engine.loadAllBands();

        const auto ir = impulseResponse (engine, 2, rate);
        // Both channels must agree exactly, which is why only channel 0 is measured from here on.
        ASSERT_EQ (ir[0], ir[1]);

        for (double f : frequencies)
        {
            const double expected = analyticBandDb (c.shape, c.freq, c.gainDb, c.q, c.slope, f, rate);
            const double measured = responseDb (ir[0], f, rate);

            // Deep in the stop band a tiny absolute error is a large one in dB, so a 0.05 dB
            // tolerance would be meaningless. There the response only has to stay below -55 dB, 5
            // dB above the switching point.
            if (expected > -60.0)
                EXPECT_NEAR (measured, expected, 0.05) << "at " << f << " Hz";
            else
                EXPECT_LT (measured, -55.0) << "at " << f << " Hz";
        }

        if (c.shape == shapeHighPass || c.shape == shapeLowPass)
        {
            // The corner is the half-power point, 10 log10 (1/2) = -3.0103 dB. It has to hold for
            // every slope, and also for the rows with Q 3 or 0.2 and those with a gain of 5 or -4
            // dB, so neither setting may shift a pass filter's corner.
            EXPECT_NEAR (responseDb (ir[0], c.freq, rate), -3.0103, 0.05);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EngineRates, BandResponseAtRate,
                          // 44.1, 48 and 96 kHz at 1x, 2x and 4x (192 kHz appears twice).
                          ::testing::Values (44100.0, 88200.0, 176400.0, 48000.0, 96000.0, 192000.0, 384000.0));

TEST (BandFilterDesign, ProportionalQWidensBoostedBells)
{
    // At full amount, +12 dB at Q 1 is designed with Q 1 x (1 + 12 x 0.0333) = 1.3996.
    const double rate = 48000.0;
    EqEngine engine;
    engine.prepare (rate, 1);
    engine.propQ = true;
    engine.bands[0] = makeBand (shapeBell, 1000.0f, 12.0f, 1.0f);
    engine.loadAllBands();

    const auto ir = impulseResponse (engine, 1, rate);

    // The centre reads 12 dB whatever the Q, so it is the points on the flanks that show which Q
    // was used.
    for (double f : { 300.0, 700.0, 1000.0, 1500.0, 4000.0 })
        EXPECT_NEAR (responseDb (ir[0], f, rate), analyticBandDb (shapeBell, 1000.0, 12.0, 1.3996, 0, f, rate), 0.01) << f;
}

TEST (BandFilterDesign, ClampsFrequencyAndKeepsEveryCoefficientFinite)
{
    // Compares with == on purpose: clamped input must lead to identical coefficients, not merely
    // close ones. NaN differs from itself, so two NaN results fail as well.
    auto same = [] (const BiquadCoefficients& a, const BiquadCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2;
    };

    // The upper frequency limit is 0.475 of the sample rate: 0.475 x 44100 = 20947.5 Hz.
    EXPECT_TRUE (same (designBandSection (shapeBell, 30000.0, 3.0, 1.0, 0, 0, 44100.0),
                       designBandSection (shapeBell, 20947.5, 3.0, 1.0, 0, 0, 44100.0)));
    // The lower limit is 10 Hz, so 5 Hz is designed as 10 Hz.
    EXPECT_TRUE (same (designBandSection (shapeHighPass, 5.0, 0.0, 1.0, 4, 3, 48000.0),
                       designBandSection (shapeHighPass, 10.0, 0.0, 1.0, 4, 3, 48000.0)));
    // Slope 9 is limited to 4, the steepest, and section 12 to 7, the last of that slope's eight
    // sections.
    EXPECT_TRUE (same (designBandSection (shapeLowPass, 1000.0, 0.0, 1.0, 9, 12, 48000.0),
                       designBandSection (shapeLowPass, 1000.0, 0.0, 1.0, 4, 7, 48000.0)));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double odd[] = { nan, inf, -inf, 0.0, -1.0, 1.0e-300, 1.0e300 };

    // Tries every combination: 8 shapes, 7 frequencies, 7 gains, 7 Q values, 7 rates and 3 slopes
    // make 57624 designs.
    for (int shape = -1; shape <= 6; ++shape)
        for (double freq : odd)
            for (double gain : { nan, inf, -inf, -100.0, -250.0, 0.0, 60.0 })
                for (double q : odd)
                    for (double rate : { nan, inf, 0.0, -48000.0, 1.0e-300, 48000.0, 1.0e300 })
                        for (int slope : { -3, 2, 11 })
                        {
                            // The slope value is passed as the section index too, so -3 and 11 put
                            // both arguments out of range at once.
                            const auto c = designBandSection (shape, freq, gain, q, slope, slope, rate);
                            const bool finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
                                             && std::isfinite (c.a0) && std::isfinite (c.a1) && std::isfinite (c.a2);
                            ASSERT_TRUE (finite) << shape << " " << freq << " " << gain << " " << q << " " << rate;
                        }
}

TEST (BandFilterDesign, DeepCutBellStaysFiniteAndCutsHard)
{
    // Gain at or below -100 dB: the factor is floored, so the centre is cut by about 100 dB.
    const double rate = 48000.0;

    for (double gain : { -100.0, -140.0 })
    {
        const auto c = designBandSection (shapeBell, 1000.0, gain, 1.0, 0, 0, rate);
        BiquadSection s;
        // Divides by a0, which is why the denominator below starts with a plain 1.
        s.setCoefficients (c);
        // This is the one-sample delay e^(-jw) at the bell's centre, so b1 and a1 are multiplied
        // by z and b2 and a2 by its square.
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * 1000.0 / rate);
        const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
        // A gain of -140 dB must also measure -100 dB, the floor, rather than go deeper.
        EXPECT_NEAR (toDb (std::abs (h)), -100.0, 0.01);
    }
}

TEST (BandFilterDesign, SectionCountsFollowTheSlopeTable)
{
    for (int slope = 0; slope < 5; ++slope)
    {
        // Each section contributes 12 dB per octave, so a table entry of 24 means two sections.
        // Bells and notches use one section whatever the slope.
        EXPECT_EQ (bandSectionCount (shapeHighPass, slope), slopeTable[(size_t) slope] / 12);
        EXPECT_EQ (bandSectionCount (shapeLowPass, slope), slopeTable[(size_t) slope] / 12);
        EXPECT_EQ (bandSectionCount (shapeBell, slope), 1);
        EXPECT_EQ (bandSectionCount (shapeNotch, slope), 1);
    }
}

namespace
{
    // Runs a check once with each section kernel the CPU has, the default put back afterwards.
    void forEachSectionKernel (const std::function<void()>& check)
    {
        // The kernel choice is global, so without restoring it the tests that follow would run on
        // whichever kernel came last. A failed ASSERT inside check only returns from check, so the
        // restoring line is still reached.
        const auto before = currentSectionKernel();
        for (auto kernel : { SectionKernel::scalar, SectionKernel::baseline, SectionKernel::wide })
        {
            // The wide kernel depends on the CPU, and selecting it where it is unavailable has to
            // be avoided. The other two are run unconditionally.
            if (kernel == SectionKernel::wide && ! wideSectionKernelAvailable())
                continue;

            SCOPED_TRACE (kernel == SectionKernel::wide ? "wide kernel" : kernel == SectionKernel::baseline ? "baseline kernel" : "scalar kernel");
            setSectionKernel (kernel);
            check();
        }
        setSectionKernel (before);
    }

    // The gliding filter sample by sample: each section's coefficients are w = (j + 1) / n of the
    // way from where they were to where they go, over the block.
    void glideInPlace (BiquadCascade& cascade, const std::array<BiquadSection, maxSectionsPerBand>& from,
                       double* samples, int n)
    {
        for (int j = 0; j < n; ++j)
        {
            // With n = 32 the weight runs from 1/32 to 1, so the first sample has already moved a
            // little and the last one uses the target coefficients exactly.
            const double w = (double) (j + 1) / (double) n;
            double y = samples[j];

            for (int s = 0; s < cascade.numSections; ++s)
            {
                // The delay state s1 and s2 lives in the target section and carries on through the
                // glide; the from section supplies only coefficients.
                auto& to = cascade.sections[(size_t) s];
                const auto& f = from[(size_t) s];
                const double b0 = f.b0 + (to.b0 - f.b0) * w, b1 = f.b1 + (to.b1 - f.b1) * w, b2 = f.b2 + (to.b2 - f.b2) * w;
                const double a1 = f.a1 + (to.a1 - f.a1) * w, a2 = f.a2 + (to.a2 - f.a2) * w;
                const double out = b0 * y + to.s1;
                // The order matters: s1 needs the old s2, so s2 is updated after it, and both need
                // this section's input, so y is replaced by the output last.
                to.s1 = b1 * y - a1 * out + to.s2;
                to.s2 = b2 * y - a2 * out;
                y = out;
            }

            samples[j] = y;
        }
    }

    // Fused multiply-adds round differently from the plain section step, far below audibility.
    void expectSame (double actual, double expected)
    {
        // The tolerance is absolute for values up to 1 and relative above that; an expected 50
        // allows 5e-11.
        EXPECT_NEAR (actual, expected, 1.0e-12 * std::max (1.0, std::abs (expected)));
    }
}

TEST (StereoSectionRun, NonFiniteInputIsFlushedAfterTheBlock)
{
    forEachSectionKernel ([]
    {
        BandFilter f;
        f.prepare (48000.0);
        designBandCascade (f, f.activeCascade(), shapeHighPass, 100.0, 0.0, 0.707, 4);
        auto& cascade = f.activeCascade();

        const auto runBlock = [&cascade] (double* frames)
        {
            StereoSectionRun run;
            run.begin (frames, 32);
            for (int i = 0; i < cascade.numSections; ++i)
                run.add (&cascade.sections[(size_t) i], &cascade.sections[(size_t) i]);
            // Queued sections may not have run until this call, so the frames are to be read only
            // after it.
            run.flush();
        };

        alignas (16) std::array<double, 64> block {};
        // Frames are interleaved left and right, so index 6 is the left sample of frame 3.
        block[6] = std::numeric_limits<double>::quiet_NaN();
        runBlock (block.data());

        alignas (16) std::array<double, 64> next;
        next.fill (0.25);
        runBlock (next.data());

        // A NaN left in a section's state would feed back into each later output. The second block
        // can therefore only be finite, on both lanes, if the state was cleared after the first
        // one.
        for (double v : next)
            EXPECT_TRUE (std::isfinite (v));
    });
}

TEST (StereoSectionRun, MatchesScalarSectionsAndPassesNullLanesThrough)
{
    forEachSectionKernel ([]
    {
        // A run of 11 sections (groups of four and a tail of three) against the scalar section step.
        std::vector<BiquadSection> left (11), right (11), leftRef, rightRef;

        // Every section gets different coefficients, so running them in the wrong place or on the
        // wrong lane would show. The remainder i % 8 keeps the section index within the eight
        // sections of slope 4.
        for (int i = 0; i < 11; ++i)
        {
            left[(size_t) i].setCoefficients (designBandSection (shapeBell, 200.0 * (i + 1), 3.0 - i, 0.5 + 0.3 * i, 0, 0, 48000.0));
            right[(size_t) i].setCoefficients (designBandSection (shapeHighPass, 50.0 * (i + 1), 0.0, 1.0, 4, i % 8, 48000.0));
        }

        // Copied after the design and before any processing, so both sides start with the same
        // coefficients and state but advance separately.
        leftRef = left;
        rightRef = right;

        StereoSectionRun run;
        alignas (16) std::array<double, 64> frames {};
        std::array<double, 32> lRef {}, rRef {};

        // Four blocks of one continuous signal also test that the state is carried from block to
        // block; a single block would not show state that was lost at its end.
        for (int block = 0; block < 4; ++block)
        {
            for (size_t j = 0; j < 32; ++j)
            {
                frames[2 * j] = lRef[j] = std::sin (0.1 * (double) (j + 32 * (size_t) block));
                frames[2 * j + 1] = rRef[j] = std::cos (0.37 * (double) (j + 32 * (size_t) block));
            }

            run.begin (frames.data(), 32);
            // Section 5 has no right-hand filter. It sits inside the second group of four, so the
            // right lane must pass unchanged through one place while its neighbours still filter
            // it.
            for (size_t i = 0; i < 11; ++i)
                run.add (&left[i], i == 5 ? nullptr : &right[i]);
            run.flush();

            for (size_t j = 0; j < 32; ++j)
            {
                // The reference sends each sample through all the sections before taking the next,
                // skipping section 5 on the right as the run should.
                double a = lRef[j], b = rRef[j];
                for (size_t i = 0; i < 11; ++i)
                {
                    a = leftRef[i].process (a);
                    if (i != 5)
                        b = rightRef[i].process (b);
                }
                expectSame (frames[2 * j], a);
                expectSame (frames[2 * j + 1], b);
            }

            // The run tidies its state at the end of a block, so the reference has to do the same
            // before the next block to remain comparable.
            for (auto& s : leftRef)  s.flushState();
            for (auto& s : rightRef) s.flushState();
        }
    });
}

TEST (StereoSectionRun, GlidingLanesMatchTheFilterInterpolation)
{
    forEachSectionKernel ([]
    {
        // Lane 0 glides from one bell to another across the block, lane 1 is a steady shelf.
        BandFilter gliding;
        gliding.prepare (48000.0);
        gliding.bypassed = false;
        designBandCascade (gliding, gliding.activeCascade(), shapeBell, 900.0, -2.0, 1.5, 0);
        // Has to stand between the two designs: it saves the -2 dB bell as the start of the glide
        // before the next line overwrites the cascade with the -9 dB target.
        gliding.fromSections[0].copyCoefficientsFrom (gliding.activeCascade().sections[0]);
        designBandCascade (gliding, gliding.activeCascade(), shapeBell, 900.0, -9.0, 1.5, 0);
        // Begins with non-zero state, as if the band had already been playing, so a kernel that
        // ignored or reset it would differ from the first samples on.
        gliding.activeCascade().sections[0].s1 = 0.01;
        gliding.activeCascade().sections[0].s2 = -0.02;
        gliding.interpolating = true;
        gliding.designed = true;

        // Copied only once the state is seeded, so the reference glides from the same point while
        // keeping its own delays.
        BandFilter reference = gliding;
        BiquadSection shelf, shelfReference;
        shelf.setCoefficients (designBandSection (shapeLowShelf, 300.0, 4.0, 0.7, 0, 0, 48000.0));
        shelfReference = shelf;

        alignas (16) std::array<double, 64> frames {};
        std::array<double, 32> lRef {}, rRef {};
        for (size_t j = 0; j < 32; ++j)
        {
            frames[2 * j] = lRef[j] = std::sin (0.2 * (double) j);
            frames[2 * j + 1] = rRef[j] = std::cos (0.05 * (double) j);
        }

        // A steady section on both lanes before and after, in the same group of four.
        BiquadSection pre, post;
        pre.setCoefficients (designBandSection (shapeHighPass, 80.0, 0.0, 0.7, 0, 0, 48000.0));
        post.setCoefficients (designBandSection (shapeBell, 5000.0, 3.0, 2.0, 0, 0, 48000.0));
        // Each lane needs its own copy of the section, because the lanes hear different signals
        // and so build up different state.
        std::array<BiquadSection, 2> preLanes { pre, pre }, postLanes { post, post };
        auto preRef = preLanes, postRef = postLanes;

        StereoSectionRun run;
        run.begin (frames.data(), 32);
        run.add (&preLanes[0], &preLanes[1]);
        // The third and fourth arguments are the glide's starting sections for lanes 0 and 1. The
        // null leaves the shelf on its own coefficients for the whole block.
        run.add (&gliding.activeCascade().sections[0], &shelf, &gliding.fromSections[0], nullptr);
        run.add (&postLanes[0], &postLanes[1]);
        run.flush();

        // Here each section processes the whole block before the next one starts. The sections are
        // in series and keep separate state, so this equals taking the samples one at a time
        // through the chain.
        for (auto& v : lRef) v = preRef[0].process (v);
        for (auto& v : rRef) v = preRef[1].process (v);
        glideInPlace (reference.activeCascade(), reference.fromSections, lRef.data(), 32);
        for (auto& v : rRef) v = shelfReference.process (v);
        for (auto& v : lRef) v = postRef[0].process (v);
        for (auto& v : rRef) v = postRef[1].process (v);

        for (size_t j = 0; j < 32; ++j)
        {
            expectSame (frames[2 * j], lRef[j]);
            expectSame (frames[2 * j + 1], rRef[j]);
        }

        // The state left behind must agree too, or the next block would start from a different
        // point even though this one matched.
        expectSame (gliding.activeCascade().sections[0].s1, reference.activeCascade().sections[0].s1);
    });
}

// The engine designs a band's whole cascade at once; the graph asks section by section. Both
// must give the very same coefficients.
TEST (BandFilterDesign, CascadeDesignEqualsTheSectionRoutine)
{
    // Of these frequencies, 5 Hz lies under the 10 Hz floor, and 30000 Hz above the 20947.5 Hz
    // limit at 44.1 kHz, so both routes must clamp alike.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int shape : { (int) shapeBell, (int) shapeLowShelf, (int) shapeHighPass, (int) shapeLowPass })
            for (int slope = 0; slope < 5; ++slope)
                for (double freq : { 5.0, 37.0, 1000.0, 30000.0 })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, shape " << shape << ", slope " << slope << ", " << freq << " Hz");
                    BandFilter filter;
                    filter.prepare (rate);
                    designBandCascade (filter, filter.activeCascade(), shape, freq, 4.5, 1.3, slope);

                    const auto& cascade = filter.activeCascade();
                    // Stops here on a wrong count, since the loop below would otherwise compare
                    // too few sections or run past the intended ones.
                    ASSERT_EQ (cascade.numSections, bandSectionCount (shape, slope));

                    for (int i = 0; i < cascade.numSections; ++i)
                    {
                        BiquadSection expected;
                        expected.setCoefficients (designBandSection (shape, freq, 4.5, 1.3, slope, i, rate));
                        const auto& actual = cascade.sections[(size_t) i];
                        // Exact equality, not a tolerance: the graph's curve and the engine's
                        // sound are to come from the very same numbers.
                        EXPECT_EQ (actual.b0, expected.b0);
                        EXPECT_EQ (actual.b1, expected.b1);
                        EXPECT_EQ (actual.b2, expected.b2);
                        EXPECT_EQ (actual.a1, expected.a1);
                        EXPECT_EQ (actual.a2, expected.a2);
                    }
                }
}
