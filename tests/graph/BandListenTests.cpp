/*
 * Solos a band through the control panel and checks that the processor's output follows the
 * frequency response calculated here for the listen filter. The panel reaches the processor
 * through two callbacks on the shared listenBand value, and the rig then renders sine waves whose
 * output level is compared with the input level. For each band shape the parameters are set first,
 * then solo is engaged, then the filter settles, and only then is it measured. At the end solo is
 * released and the dry level must return.
 */
#include "PanelTestSupport.h"

#include "engine/ProcessorTestRig.h"

#include <complex>

using namespace pendra::ui;
using namespace quarl::test;

namespace
{
    using Complex = std::complex<double>;

    // Coefficients are already divided by a0, which is why magnitude() has a literal 1.0 in its
    // denominator.
    struct Biquad { double b0, b1, b2, a1, a2; };

    double magnitude (const Biquad& s, double hz, double rate)
    {
        // One sample of delay at this frequency, as a point on the unit circle; putting it into
        // the transfer function gives the steady-state gain.
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        const auto z2 = z1 * z1;
        return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
    }

    // The listen filter's sections, worked out from their textbook forms.
    Biquad bandPass (double f, double q, double rate)
    {
        // The tangent prewarps the frequency, so the peak lands exactly on f, where the gain is 1
        // whatever the Q.
        const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
        const auto c1 = 1.0 / (1.0 + n / q + n * n);
        return { c1 * n / q, 0.0, -c1 * n / q, 2.0 * c1 * (1.0 - n * n), c1 * (1.0 - n / q + n * n) };
    }

    Biquad butterworthHighPass (double f, double rate)
    {
        // The numerator is w times (1 - z1) squared, so DC is blocked completely; at f the gain is
        // about 0.707, or -3 dB.
        const auto k = std::tan (juce::MathConstants<double>::pi * f / rate);
        const auto w = 1.0 / (1.0 + k / 0.707 + k * k);
        return { w, -2.0 * w, w, 2.0 * w * (k * k - 1.0), w * (1.0 - k / 0.707 + k * k) };
    }

    Biquad butterworthLowPass (double f, double rate)
    {
        const auto g = 1.0 / std::tan (juce::MathConstants<double>::pi * f / rate);
        const auto w = 1.0 / (1.0 + g / 0.707 + g * g);
        return { w, 2.0 * w, w, 2.0 * w * (1.0 - g * g), w * (1.0 - g / 0.707 + g * g) };
    }

    double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
        return std::sqrt (sum / length);
    }

    // Phase starts at zero on each call, so consecutive runs can join with a jump, one more reason
    // to skip the start of a measurement.
    juce::AudioBuffer<float> sine (double hz, double rate, int length)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const auto s = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
            b.setSample (0, i, s);
            b.setSample (1, i, s);
        }
        return b;
    }
}

TEST (BandListen, SoloOnThePanelPlaysTheListenFiltersBandResponse)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    ScopedFeelHost host (false);
    ProcessorRig rig (rate, block, 0);
    auto& processor = *rig.processor;
    auto table = makeRawParameterTable (processor.apvts);
    ControlBar panel (processor.apvts, &table, &processor.undoManager);
    // Returns the band that was soloed before, since exchange() hands back the old value; -1 means
    // none.
    panel.setListenBand = [&] (int b) { return processor.listenBand.exchange (b); };
    panel.getListenBand = [&] { return processor.listenBand.load(); };

    constexpr int band = 2;
    struct Shape { BandShape shape; double freq; double q; const char* name; };
    // The band's own filter is switched off, so the output is the dry signal through the listen
    // stage alone; the listen Q is clamped to 0.5..12 and the band-pass uses at least Q 1.
    const Shape shapes[] = {
        { shapeBell, 1000.0, 2.0, "bell: doubled band-pass at Q 2" },
        { shapeNotch, 2000.0, 0.7, "notch: band-pass at Q 1" },
        { shapeHighPass, 800.0, 0.707, "high pass: two Butterworth high-pass sections" },
        { shapeLowShelf, 300.0, 0.707, "low shelf: two Butterworth low-pass sections" },
    };

    for (const auto& s : shapes)
    {
        SCOPED_TRACE (s.name);
        rig.setBand (band, "active", 1.0f);
        rig.setBand (band, "on", 0.0f);
        rig.setBand (band, "type", (float) s.shape);
        rig.setBand (band, "freq", (float) s.freq);
        rig.setBand (band, "q", (float) s.q);
        panel.setBand (band);

        // The button is a toggle and stays on from one shape to the next, so clicking again would
        // end the solo. triggerClick() is asynchronous, so messages must be pumped before
        // listenBand can change.
        if (! panel.soloButton.getToggleState())
        {
            panel.soloButton.triggerClick();
            pumpMessages (30);
        }

        // Stops the whole test, as level measurements without an active solo would mean nothing.
        ASSERT_EQ (processor.listenBand.load(), band);

        Biquad section;
        if (s.shape == shapeHighPass)
            section = butterworthHighPass (s.freq, rate);
        else if (s.shape == shapeLowShelf)
            section = butterworthLowPass (s.freq, rate);
        else
            section = bandPass (s.freq, std::max (1.0, juce::jlimit (0.5, 12.0, s.q)), rate);

        // Let the fade reach 1 and the frequency and Q glides settle (0.15 of the way per chunk).
        rig.run (sine (440.0, rate, block * 200));

        for (double hz = 62.5; hz <= 16000.0; hz *= 2.0)
        {
            SCOPED_TRACE (hz);
            const int length = block * 40;
            const auto input = sine (hz, rate, length);
            const auto output = rig.run (input);
            // Half of the 20480 samples remain, about 13 cycles even at 62.5 Hz, so a partial
            // cycle barely shifts the RMS.
            const auto tail = block * 20; // measured after the transient
            const auto measuredDb = juce::Decibels::gainToDecibels (rms (output, 0, tail, length - tail) / rms (input, 0, tail, length - tail), -200.0);
            const auto expected = magnitude (section, hz, rate);
            // Squared because two identical sections run in series: -3 dB at a Butterworth corner
            // becomes -6 dB.
            const auto expectedDb = juce::Decibels::gainToDecibels (expected * expected, -200.0);

            // Deep in the stop band only an upper limit is checked. The 800 Hz high pass expects
            // about -89 dB at 62.5 Hz, so it takes the second branch, while about -40 dB at 250 Hz
            // is still compared closely.
            if (expectedDb > -60.0)
                EXPECT_NEAR (measuredDb, expectedDb, 0.25);
            else
                EXPECT_LT (measuredDb, -55.0);
        }
    }

    // SOLO off: after the fade-out the output is the dry signal again.
    panel.soloButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (processor.listenBand.load(), -1);
    rig.run (sine (440.0, rate, block * 60));
    const auto input = sine (3000.0, rate, block * 10);
    const auto output = rig.run (input);
    // The last shape was a 300 Hz low pass, which would cut 3000 Hz by about 80 dB, so a listen
    // stage still engaged could not pass.
    EXPECT_NEAR (rms (output, 0, 0, block * 10), rms (input, 0, 0, block * 10), 1e-3);
}
