#include "fakes/loopback_server.hpp"

#include <stdexcept>

#include <httplib.h>

namespace fakes {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>())
{
    // A kept-alive connection would hold a worker thread until its time-out when the test ends.
    server_->set_keep_alive_max_count(1);
    server_->set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start(int port)
{
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    } else {
        if (!server_->bind_to_port("127.0.0.1", port)) throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that is already listening.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool LoopbackServer::pause_for(std::chrono::milliseconds delay)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
}

} // namespace fakes
