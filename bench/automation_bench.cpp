// Worst-case block times under busy host automation, the processor driven as a host drives it.
//
//  1. 96 kHz, stereo, 64-sample blocks: every block up to 6 parameters jump or ramp, a snapshot
//     is recalled every 10 s, bypass toggles every 2.5 s and the quality changes every 4 s.
//     Block times are reported as a share of the block's own real-time length (0.67 ms).
//  2. Small and uneven blocks at 48 kHz (1 to 15 samples, and 1 sample): the fixed cost of a call.
//
//   automation_bench [seconds of audio for the first measurement, default 300; 0 runs only the second]

#include "engine/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Takes a value in the parameter's own units and maps it to the 0 to 1 range before notifying,
    // so the change travels the same route as one from a host. The id has to exist: the pointer is
    // used without a check.
    void set (PendraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The clamp matters for ramps: they add a rounded step 200 times, so the sum can end a hair
    // outside 0 to 1.
    void setNormalised (PendraAudioProcessor& p, const juce::String& id, float value01)
    {
        p.apvts.getParameter (id)->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value01));
    }

    // A busy session: 16 bands of every shape, four of them dynamic, two on Mid/Side.
    void busySession (PendraAudioProcessor& p, int variant)
    {
        // Bands from 16 up are written too, only inactive, so a second call with another variant
        // leaves nothing over from the first.
        for (int b = 0; b < numBands; ++b)
        {
            const auto id = [b] (BandKey k) { return makeBandParamId (b, k); };
            set (p, id (bandActive), b < 16 ? 1.0f : 0.0f);
            set (p, id (bandType), (float) ((b + variant) % 6));
            // Steps of 0.6 octave: with variant 0, band 0 sits at 30 Hz and band 15 at 30 * 2^9 =
            // 15360 Hz. Variant 1 shifts them all up by 0.3 octave.
            set (p, id (bandFreq), 30.0f * std::pow (2.0f, 0.6f * (float) b + 0.3f * (float) variant));
            // Whole steps from -9 to +9: band 4 of variant 0 gives 20 % 19 - 9 = -8.
            set (p, id (bandGain), (float) ((b * 5 + variant * 3) % 19) - 9.0f);
            set (p, id (bandQ), 0.5f + 0.3f * (float) ((b + variant) % 7));
            set (p, id (bandSlope), (float) ((b + variant) % 5));
            // Among the active bands, 3 and 11 go to Mid, 5 and 13 to Side, the rest stay stereo.
            set (p, id (bandChannel), b % 8 == 3 ? (float) placeMid : (b % 8 == 5 ? (float) placeSide : (float) placeStereo));
            // Dynamic among the active ones are 1, 5, 9 and 13. All are odd, so they take the
            // range of +5 below.
            set (p, id (bandDyn), b % 4 == 1 ? 1.0f : 0.0f);
            set (p, id (bandDynThresh), -30.0f);
            set (p, id (bandDynRange), b % 2 == 0 ? -6.0f : 5.0f);
        }

        // These two switches flip with the variant, so a recall between the two stored variants
        // changes them along with the bands.
        set (p, "monoOn", variant % 2 == 0 ? 1.0f : 0.0f);
        set (p, "autoGain", 1.0f);
        set (p, "propQ", variant % 2 == 1 ? 1.0f : 0.0f);
    }

    struct Stats
    {
        double median = 0.0, p999 = 0.0, max = 0.0;
        size_t count = 0;
    };

    // Works on its own copy, because sorting would otherwise disturb the caller's order of blocks.
    Stats statsOf (std::vector<double> v)
    {
        Stats s;
        s.count = v.size();
        // Without this return, size() - 1 would wrap around and back() would read from an empty
        // vector. A set with no blocks therefore reports zeros and a count of 0.
        if (v.empty())
            return s;

        std::sort (v.begin(), v.end());
        s.median = v[v.size() / 2];
        // Nearest rank: 1500 values give ceil (1498.5) - 1 = index 1498, one below the largest.
        // With fewer than 1000 values the index is the last one, so this figure equals the
        // maximum.
        s.p999 = v[std::min (v.size() - 1, (size_t) std::ceil (0.999 * (double) v.size()) - 1)];
        s.max = v.back();
        return s;
    }

    // The bus layout is settled first, then rate and block size, and prepareToPlay comes last so
    // that it sees all of them. The block size is an upper limit: the second measurement passes
    // far smaller blocks.
    std::unique_ptr<PendraAudioProcessor> makeProcessor (double rate, int block)
    {
        auto p = std::make_unique<PendraAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        p->setBusesLayout (layout);
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        return p;
    }

    // Each channel draws its own numbers, so left and right differ and the Side bands have a
    // signal to work on.
    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                x[i] = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        }
    }

    // The parameters a host automates: gains, frequencies, Qs of the first 16 bands, some
    // shapes, slopes and placements, output and mono frequency.
    juce::String automatedParameter (juce::Random& random)
    {
        // The thresholds below are cumulative, out of 20: gain 30 %, frequency 25 %, Q 15 %, and 5
        // % for each of the other six. Inserting a kind means shifting the limits after it.
        const int kind = random.nextInt (20);
        const int band = random.nextInt (16);

        if (kind < 6)  return makeBandParamId (band, bandGain);
        if (kind < 11) return makeBandParamId (band, bandFreq);
        if (kind < 14) return makeBandParamId (band, bandQ);
        if (kind < 15) return makeBandParamId (band, bandType);
        if (kind < 16) return makeBandParamId (band, bandSlope);
        if (kind < 17) return makeBandParamId (band, bandChannel);
        if (kind < 18) return makeBandParamId (band, bandOn);
        if (kind < 19) return "output";
        return "monoFreq";
    }
}

int main (int argc, char** argv)
{
    // Declared first so that it outlives the processors made below, which rely on JUCE's message
    // manager.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ScopedNoDenormals noDenormals;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 300.0;

    // 1. Busy automation at 96 kHz / 64.
    if (seconds > 0.0)
    {
        constexpr double rate = 96000.0;
        constexpr int block = 64;
        const double blockSeconds = block / rate;
        auto p = makeProcessor (rate, block);

        // Variant 1 is stored under true, then variant 0 under false, which also stays live. That
        // is why slotB starts as false: the first recall flips it and really changes the session.
        busySession (*p, 1);
        p->storeSnapshot (true);
        busySession (*p, 0);
        p->storeSnapshot (false);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (99);

        // Value and step are normalised. A ramp runs for 200 blocks, about 133 ms at this rate.
        struct Ramp { juce::String id; float value, step; int left; };
        std::vector<Ramp> ramps;
        std::vector<double> plain, withQuality, withRecall, withBypass;
        const long long total = (long long) (seconds / blockSeconds);
        // In blocks these come to 15000, 3750 and 6000. Every recall thus falls on a bypass toggle
        // as well, and every second recall also on a quality change.
        const int everyRecall = (int) (10.0 / blockSeconds);
        const int everyBypass = (int) (2.5 / blockSeconds);
        const int everyQuality = (int) (4.0 / blockSeconds);
        bool bypass = false, slotB = false;
        int quality = 0;

        for (long long i = 0; i < total; ++i)
        {
            // processBlock overwrites the buffer with its output, so without fresh noise the
            // session would process its own result again and again.
            fillNoise (buffer, random);

            // Up to six parameters move: new ramps start, running ramps step, others jump.
            const int moving = random.nextInt (7);
            // With moving = 5, ramps are topped up to 2 and the rest jump. Ramps already running
            // are not cut short: three of them keep stepping even when moving is 1.
            while ((int) ramps.size() < moving / 2)
            {
                const auto id = automatedParameter (random);
                // Starting at the parameter's present value keeps the first step small: from 0.2
                // to a target of 0.8 each block adds 0.003.
                const float start = p->apvts.getParameter (id)->getValue();
                ramps.push_back ({ id, start, (random.nextFloat() - start) / 200.0f, 200 });
            }
            for (auto& r : ramps)
            {
                r.value += r.step;
                setNormalised (*p, r.id, r.value);
                --r.left;
            }
            ramps.erase (std::remove_if (ramps.begin(), ramps.end(), [] (const Ramp& r) { return r.left <= 0; }), ramps.end());
            for (int j = (int) ramps.size(); j < moving; ++j)
                setNormalised (*p, automatedParameter (random), random.nextFloat());

            const bool recall = i > 0 && i % everyRecall == 0;
            const bool toggle = i > 0 && i % everyBypass == 0;
            if (recall)
                p->recallSnapshot (slotB = ! slotB);
            if (toggle)
                set (*p, "bypass", (bypass = ! bypass) ? 1.0f : 0.0f);

            bool qualityChange = false;
            if (i > 0 && i % everyQuality == 0)
            {
                // Adds 1 or 2 modulo 3, so the new quality differs from the old one each time:
                // from 2 it goes to 0 or 1.
                quality = (quality + 1 + random.nextInt (2)) % 3;
                set (*p, "quality", (float) quality);
                qualityChange = true;
            }

            // Parameter writes and the recall call itself are done before the clock starts, so
            // only the work they cause inside processBlock is counted.
            const auto start = Clock::now();
            p->processBlock (buffer, midi);
            // A block lands in one list only, the first that applies of quality, recall, bypass.
            // In 300 s, 14 of the 29 recalls share a block with a quality change and count there,
            // leaving 15 under recall.
            const double share = std::chrono::duration<double> (Clock::now() - start).count() / blockSeconds;
            (qualityChange ? withQuality : recall ? withRecall : toggle ? withBypass : plain).push_back (share);
        }

        const auto a = statsOf (plain);
        const auto q = statsOf (withQuality);
        const auto r = statsOf (withRecall);
        const auto b = statsOf (withBypass);
        std::printf ("Busy automation, 96 kHz stereo, 64-sample blocks, %.0f s of audio; block time as a share of "
                     "its real-time length (%.3f ms)\n\n", seconds, 1000.0 * blockSeconds);
        std::printf ("%-34s %9s %9s %9s %9s %8s\n", "blocks", "count", "median", "99.9%", "max", "target");
        // The verdict looks at the maximum, so a single late block is enough to miss the target.
        std::printf ("%-34s %9zu %8.2f%% %8.2f%% %8.2f%% %7s %s\n", "parameters moving only", a.count,
                     100.0 * a.median, 100.0 * a.p999, 100.0 * a.max, "50%", a.max <= 0.5 ? "ok" : "MISSED");
        std::printf ("%-34s %9zu %8.2f%% %8.2f%% %8.2f%% %7s %s\n", "holding a snapshot recall", r.count,
                     100.0 * r.median, 100.0 * r.p999, 100.0 * r.max, "50%", r.max <= 0.5 ? "ok" : "MISSED");
        std::printf ("%-34s %9zu %8.2f%% %8.2f%% %8.2f%% %7s %s\n", "holding a bypass toggle", b.count,
                     100.0 * b.median, 100.0 * b.p999, 100.0 * b.max, "50%", b.max <= 0.5 ? "ok" : "MISSED");
        // A quality change may use the block's whole length, twice what the other rows are
        // allowed.
        std::printf ("%-34s %9zu %8.2f%% %8.2f%% %8.2f%% %7s %s\n", "holding a quality change", q.count,
                     100.0 * q.median, 100.0 * q.p999, 100.0 * q.max, "100%", q.max <= 1.0 ? "ok" : "MISSED");
        std::fflush (stdout);
    }

    // 2. Small blocks at 48 kHz: the busy session, automated every millisecond.
    {
        constexpr double rate = 48000.0;
        std::printf ("\nSmall blocks at 48 kHz, busy session automated every 1 ms: time per call in microseconds\n\n");
        std::printf ("%-34s %9s %9s %9s %9s %10s\n", "block sizes", "calls", "median", "99.9%", "max", "1-sample budget");

        for (int maxSize : { 1, 15 })
        {
            // Prepared for 512 samples although at most 15 arrive per call, as with a host that
            // splits its blocks.
            auto p = makeProcessor (rate, 512);
            busySession (*p, 0);
            juce::AudioBuffer<float> buffer (2, 16);
            juce::MidiBuffer midi;
            juce::Random random (5);
            std::vector<double> micros;
            long long position = 0, nextChange = 0;

            while (position < (long long) (20.0 * rate))
            {
                const int n = maxSize == 1 ? 1 : 1 + random.nextInt (maxSize);
                // The last argument keeps the memory already allocated, so changing the length
                // does not reallocate. Old contents need no keeping, as noise follows.
                buffer.setSize (2, n, false, false, true);
                fillNoise (buffer, random);

                // One change every 48 samples. A plain if keeps up, since a call advances by at
                // most 15.
                if (position >= nextChange)
                {
                    setNormalised (*p, automatedParameter (random), random.nextFloat());
                    nextChange += (long long) (0.001 * rate);
                }

                const auto start = Clock::now();
                p->processBlock (buffer, midi);
                micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
                position += n;
            }

            const auto s = statsOf (micros);
            // The last column is the real-time length of one sample, 20.8 microseconds. In the
            // second row a call of n samples has n times that.
            std::printf ("%-34s %9zu %9.2f %9.2f %9.2f %10.1f\n", maxSize == 1 ? "1 sample" : "1 to 15 samples",
                         s.count, s.median, s.p999, s.max, 1.0e6 / rate);
            std::fflush (stdout);
        }
    }

    // The exit status is 0 even after a missed target; the verdict is only in the printed text.
    return 0;
}
