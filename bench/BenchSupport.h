#pragma once

// What several benchmark programs share: medians, the calling thread's CPU time, and a run
// that touches no user settings and starts no network check.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace bench
{
    inline double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // This thread's own CPU time: other threads and processes do not count.
    inline double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // A fresh temporary HOME, returned for removal at the end, and no update check. GUI
    // benchmarks also say that no application object is to be made, so that windows work
    // under a bare Xvfb.
    inline juce::File isolateFromUserSettings (const char* name, bool asGuiProgram = true)
    {
        ::setenv ("KORVATH_NO_UPDATE_CHECK", "1", 1);
        const auto home = juce::File::createTempFile (name);
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        if (asGuiProgram)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

        return home;
    }
}
