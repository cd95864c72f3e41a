#pragma once

// Preset folders holding things a listing must not open: a pipe, a folder, a socket and a
// device that carry a preset's name, and links to them. Used by the engine and toolbar suites.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quarl::test
{
    // Runs `work` on a thread of its own and waits generously for it, so that a call that blocks
    // fails the test instead of hanging it. On a time-out `unblock` is tried before the thread is
    // given up.
    inline bool finishesOnItsOwn (std::function<void()> work, const std::function<void()>& unblock = {})
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread worker ([work = std::move (work), done] { work(); done->set_value(); });

        if (finished.wait_for (std::chrono::seconds (60)) == std::future_status::ready)
        {
            worker.join();
            return true;
        }

        if (unblock != nullptr)
            unblock();

        if (finished.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
            worker.join();
        else
            worker.detach();

        return false;
    }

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

        // Lets a reader stuck on the pipe go: a writer opens it and closes it at once.
        void releasePipeReaders() const
        {
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                const auto descriptor = ::open (path ("x.qrl").c_str(), O_WRONLY | O_NONBLOCK);

                if (descriptor >= 0)
                    ::close (descriptor);

                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        }

        const juce::File folder;

    private:
        std::string path (const char* name) const   { return folder.getChildFile (name).getFullPathName().toStdString(); }

        int socketDescriptor = -1;
    };
}
