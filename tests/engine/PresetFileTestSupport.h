#pragma once

// Preset folders holding things a listing must not open: a pipe, a folder, a socket and a
// device that carry a preset's name, and links to them. Used by the engine and toolbar suites;
// their cases run under a CaseWatchdog, so a read that blocks on one fails the run.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarl::test
{
    // In `folder`: "x.qrl" a named pipe, "y.qrl" a folder, "s.qrl" a socket, "dev.qrl" a link to
    // a device, "pipelink.qrl" a link to the pipe, "dangling.qrl" a link to nothing.
    struct SpecialPresetFiles
    {
        explicit SpecialPresetFiles (const juce::File& folderToUse)
            : folder (folderToUse)
        {
            EXPECT_TRUE (folder.createDirectory().wasOk());
            EXPECT_EQ (::mkfifo (path ("x.qrl").c_str(), 0644), 0);
            EXPECT_TRUE (folder.getChildFile ("y.qrl").createDirectory().wasOk());
            EXPECT_EQ (::symlink ("/dev/null", path ("dev.qrl").c_str()), 0);
            EXPECT_EQ (::symlink (path ("x.qrl").c_str(), path ("pipelink.qrl").c_str()), 0);
            EXPECT_EQ (::symlink (path ("gone.qrl").c_str(), path ("dangling.qrl").c_str()), 0);

            socketDescriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto socketPath = folder.getChildFile ("s.qrl").getFullPathName().toStdString();
            EXPECT_LT (socketPath.size(), sizeof (address.sun_path));
            socketPath.copy (address.sun_path, sizeof (address.sun_path) - 1);
            EXPECT_EQ (::bind (socketDescriptor, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        }

        ~SpecialPresetFiles()
        {
            if (socketDescriptor >= 0)
                ::close (socketDescriptor);
        }

        static juce::StringArray names()   { return { "x.qrl", "y.qrl", "s.qrl", "dev.qrl", "pipelink.qrl", "dangling.qrl" }; }

        const juce::File folder;

    private:
        std::string path (const char* name) const   { return folder.getChildFile (name).getFullPathName().toStdString(); }

        int socketDescriptor = -1;
    };
}
