#pragma once
// An HTTP server on 127.0.0.1 at a free port, served from its own thread, for tests.

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace fakes {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register handlers on it before start() (include <httplib.h> to use it).
    httplib::Server& http() { return *server_; }
    // Before start(): how many connections it serves at once (0: the library's default, about one
    // a core). More than the clients' fetches at once lets a test see how many they make.
    void set_workers(std::size_t count);
    // Binds 127.0.0.1, or another address of this machine's (port 0: a free one), and serves
    // until stop(); throws when it cannot bind.
    void start(int port = 0, std::string address = "127.0.0.1");
    void stop();

    int port() const { return port_; }
    // "http://{address}:{port}"
    std::string url() const;

    // Waits like a slow server, but returns early (false) once the server is stopping, so a
    // handler that delays its answer never holds up the end of a test.
    bool pause_for(std::chrono::milliseconds delay);
    // The same until `ready` holds (looked at every few milliseconds).
    bool pause_until(const std::function<bool()>& ready);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string address_ = "127.0.0.1";
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// A TCP server on 127.0.0.1 at a free port that accepts every connection, reads what comes and
// never answers: a server that hangs after accepting.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}"
    std::string url() const;
    // Connections accepted so far.
    int accepted() const;

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    int accepted_ = 0;
    bool stopping_ = false;
};

} // namespace fakes
