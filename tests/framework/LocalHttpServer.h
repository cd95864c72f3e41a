/*
 * Plays the far end of an HTTP exchange on a background thread: the owner supplies a function from
 * request to reply, and the reply is sent as bytes, withheld, or followed by a long unfinished
 * body. The constructor opens the listener and starts run(), which accepts a client, passes it to
 * serve() and closes it before accepting another. serve() reads the head, records the request,
 * calls the handler and writes through sendAll(). Both threads share the request list, guarded by
 * a mutex, and an atomic stop flag. The handler runs on the server thread, so whatever it captures
 * must outlive the server.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the network tests: one connection at a time,
// every loop bounded by the stop flag, started and stopped by the test that owns it.

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarl::test
{
    class LocalHttpServer
    {
    public:
        struct Request
        {
            juce::String method, target;
            juce::StringPairArray headers;   // names lower-cased
        };

        struct Reply
        {
            // normal sends a Content-Length and the whole body. neverAnswer sends no byte at all.
            // endlessBody ignores body and streams filler after an opened JSON string, without
            // announcing a length.
            enum class Kind { normal, neverAnswer, endlessBody };

            Kind kind = Kind::normal;
            int status = 200;
            juce::String body;
            juce::String extraHeaders;   // whole lines, each ending in CRLF
        };

        using Handler = std::function<Reply (const Request&)>;

        explicit LocalHttpServer (Handler handlerToUse) : handler (std::move (handlerToUse))
        {
            // Port 0 lets the system pick a free port, which getPort() then reports. If listening
            // fails, no thread starts and isRunning() stays false.
            if (listener.createListener (0, "127.0.0.1"))
                thread = std::thread ([this] { run(); });
        }

        ~LocalHttpServer()
        {
            // The flag must be set before the join, because run() and the loops below it leave
            // early only when they see it. The listener is closed after the join, so the thread
            // never waits on a closed socket.
            stopRequested = true;

            if (thread.joinable())
                thread.join();

            listener.close();
        }

        // Tells that the listener could be opened and the thread was started; it stays true after
        // run() has returned.
        bool isRunning() const               { return thread.joinable(); }
        int getPort() const                  { return listener.getBoundPort(); }
        juce::String getBaseAddress() const  { return "http://127.0.0.1:" + juce::String (getPort()); }

        std::vector<Request> getRequests() const
        {
            // Returns a copy made under the lock, so the caller can walk it while the server
            // thread appends.
            const std::lock_guard<std::mutex> lock (mutex);
            return requests;
        }

        int getRequestCount() const          { return (int) getRequests().size(); }

        static Reply json (const juce::String& body)       { Reply r; r.body = body; return r; }
        static Reply status (int code)                     { Reply r; r.status = code; return r; }

        static Reply redirect (const juce::String& location)
        {
            Reply r;
            r.status = 302;
            r.extraHeaders = "Location: " + location + "\r\n";
            return r;
        }

        static Reply neverAnswer()     { Reply r; r.kind = Reply::Kind::neverAnswer; return r; }
        static Reply endlessBody()     { Reply r; r.kind = Reply::Kind::endlessBody; return r; }

    private:
        static constexpr int maxConnections = 64;
        static constexpr int requestHeadTimeoutMs = 3000;
        static constexpr int endlessBodyCapBytes = 8 * 1024 * 1024;

        void run()
        {
            // served counts accepted connections only, so idle waits of 20 ms don't use up the
            // limit of 64.
            for (int served = 0; served < maxConnections && ! stopRequested;)
            {
                if (listener.waitUntilReady (true, 20) != 1)
                    continue;

                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

                if (client == nullptr)
                    continue;

                ++served;
                serve (*client);
                client->close();
            }
        }

        void serve (juce::StreamingSocket& client)
        {
            juce::MemoryBlock head;
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestHeadTimeoutMs;

            while (! stopRequested && juce::Time::getMillisecondCounter() < deadline)
            {
                // The whole head is searched after each read, because the blank line that ends it
                // may be split over two reads.
                if (juce::String::fromUTF8 ((const char*) head.getData(), (int) head.getSize()).contains ("\r\n\r\n"))
                    break;

                if (client.waitUntilReady (true, 20) != 1)
                    continue;

                char buffer[1024];
                // The false argument makes read() return what has arrived instead of waiting for
                // the full 1024 bytes.
                const int n = client.read (buffer, (int) sizeof (buffer), false);

                // The client closed or the read failed before the head was complete: nothing is
                // recorded and the handler isn't called.
                if (n <= 0)
                    return;

                head.append (buffer, (size_t) n);
            }

            Request request;
            auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 ((const char*) head.getData(), (int) head.getSize()));
            // "GET /x HTTP/1.1" gives method "GET" and target "/x". StringArray returns an empty
            // string for an index out of range, so a short first line leaves these fields empty.
            auto firstLine = juce::StringArray::fromTokens (lines[0], " ", {});
            request.method = firstLine[0];
            request.target = firstLine[1];

            for (int i = 1; i < lines.size() && lines[i].isNotEmpty(); ++i)
                request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                                     lines[i].fromFirstOccurrenceOf (":", false, false).trim());

            {
                // Recorded before the handler runs and before a byte is sent, so a client that has
                // its reply can already find its request in getRequests(). The lock ends with this
                // block, which lets the handler call getRequests() without a deadlock.
                const std::lock_guard<std::mutex> lock (mutex);
                requests.push_back (request);
            }

            const auto reply = handler (request);

            if (reply.kind == Reply::Kind::neverAnswer)
            {
                // Hold the connection open, silent, until the client gives up or the test ends.
                while (! stopRequested)
                {
                    if (client.waitUntilReady (true, 20) == 1)
                    {
                        char buffer[256];

                        // Data from the client is read and dropped; a result of zero or less means
                        // it has hung up, which ends the wait early.
                        if (client.read (buffer, (int) sizeof (buffer), false) <= 0)
                            return;
                    }
                }

                return;
            }

            juce::String response;
            response << "HTTP/1.1 " << reply.status << " " << reasonFor (reply.status) << "\r\n"
                     << "Content-Type: application/json\r\n"
                     << "Connection: close\r\n"
                     << reply.extraHeaders;

            // Content-Length counts UTF-8 bytes, not characters: a body of one "é" announces 2.
            if (reply.kind == Reply::Kind::normal)
                response << "Content-Length: " << (int) reply.body.getNumBytesAsUTF8() << "\r\n\r\n" << reply.body;
            else
                response << "\r\n{\"latest\":\"9.9.9\",\"pad\":\"";

            if (! sendAll (client, response.toRawUTF8(), response.getNumBytesAsUTF8()))
                return;

            if (reply.kind == Reply::Kind::endlessBody)
            {
                const juce::String filler = juce::String::repeatedString ("x", 4096);

                // Sends at most 8 MiB, that is 2048 blocks of 4096 bytes, so a client that keeps
                // reading can't hold the thread forever.
                for (int sent = 0; sent < endlessBodyCapBytes && ! stopRequested; sent += 4096)
                    if (! sendAll (client, filler.toRawUTF8(), 4096))
                        return;
            }
        }

        bool sendAll (juce::StreamingSocket& client, const char* data, size_t size)
        {
            // send() may take only part of the data, so the pointer and the remaining size advance
            // by what was accepted. A client that stops reading leaves the socket unready, and the
            // loop then retries every 20 ms until the stop flag is set.
            while (size > 0 && ! stopRequested)
            {
                const int ready = client.waitUntilReady (false, 20);

                if (ready < 0)
                    return false;

                if (ready == 0)
                    continue;

                // No SIGPIPE when the client has already hung up.
                const auto sent = ::send (client.getRawSocketHandle(), data, size, MSG_NOSIGNAL);

                if (sent <= 0)
                    return false;

                data += sent;
                size -= (size_t) sent;
            }

            // False when the stop flag ended the loop with bytes still unsent.
            return size == 0;
        }

        static const char* reasonFor (int status)
        {
            switch (status)
            {
                case 200: return "OK";
                case 302: return "Found";
                case 304: return "Not Modified";
                case 404: return "Not Found";
                case 500: return "Internal Server Error";
                default:  return "Status";
            }
        }

        Handler handler;
        juce::StreamingSocket listener;
        std::atomic<bool> stopRequested { false };
        mutable std::mutex mutex;
        std::vector<Request> requests;
        std::thread thread;
    };
}
