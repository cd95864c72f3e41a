// The presets menu's listing of a folder of 1,000 user presets: the files and each display name,
// as the menu builds them when it opens. Old (every file read and parsed whole) and new (regular
// files only, each read whole but only the root's start tag parsed) run interleaved; medians of
// the rounds.
//
//   preset_listing_bench [presets, default 1000] [rounds, default 15]

#include "engine/PluginProcessor.h"
#include "engine/UserPresets.h"
#include "framework/XmlText.h"
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // The listing as it was: every file the pattern finds, each parsed whole for its name.
    juce::StringArray oldListing()
    {
        juce::StringArray names;
        auto files = presetsFolder().findChildFiles (juce::File::findFiles, false, "*.qrl");
        sortPresetFiles (files);

        for (const auto& file : files)
        {
            juce::String name;

            juce::MemoryBlock data;

            if (file.getSize() <= maxPresetFileBytes && file.existsAsFile() && file.loadFileAsData (data))
                if (const auto xml = orvex::detail::parseXmlText (static_cast<const char*> (data.getData()), data.getSize()))
                    name = xml->getStringAttribute ("quarlPresetName");

            names.add (name.isNotEmpty() ? name : file.getFileNameWithoutExtension());
        }

        return names;
    }

    juce::StringArray newListing()
    {
        juce::StringArray names;

        for (const auto& file : listUserPresets())
            names.add (readPresetName (file));

        return names;
    }
}

int main (int argc, char** argv)
{
    const int presets = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 15;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarl-bench-home", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        // Presets as users make them: every band moved, names of a few words, some long.
        PendraAudioProcessor processor;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.37f);

        const auto state = processor.apvts.copyState();
        const juce::StringArray words { "Vocal", "Kick", "Bright", "Warm", "Air", "Bus", "Master", "Tame", "Mud", "Presence" };

        for (int i = 0; i < presets; ++i)
        {
            auto name = juce::String (i).paddedLeft ('0', 4) + " " + words[i % 10] + " " + words[(i / 10) % 10];

            if (i % 7 == 0)
                name << " " << juce::String::repeatedString (juce::String::fromUTF8 ("\xE2\x80\x94 long"), 30);

            if (const auto error = saveUserPreset (name, state); error.isNotEmpty())
            {
                std::printf ("could not write a preset: %s\n", error.toRawUTF8());
                return 1;
            }
        }
    }

    const auto fileBytes = listUserPresets().getFirst().getSize();
    std::vector<double> oldMs, newMs;
    bool same = true;

    for (int round = 0; round < rounds; ++round)
    {
        const auto time = [] (auto&& listing, std::vector<double>& into)
        {
            const auto start = Clock::now();
            auto names = listing();
            into.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            return names;
        };

        // Alternate which goes first, so neither always runs on a cache the other warmed.
        juce::StringArray a, b;
        if (round % 2 == 0) { a = time (oldListing, oldMs); b = time (newListing, newMs); }
        else                { b = time (newListing, newMs); a = time (oldListing, oldMs); }
        same = same && a == b;
    }

    std::printf ("%d presets of %lld bytes each, %d rounds, warm file cache\n", presets, (long long) fileBytes, rounds);
    std::printf ("  old (each file parsed whole): median %8.2f ms\n", bench::median (oldMs));
    std::printf ("  new (root start tag parsed):  median %8.2f ms  (max %.2f ms)\n", bench::median (newMs),
                 *std::max_element (newMs.begin(), newMs.end()));
    std::printf ("  both list the same names: %s\n", same ? "yes" : "NO");

    home.deleteRecursively();
    return same ? 0 : 1;
}
