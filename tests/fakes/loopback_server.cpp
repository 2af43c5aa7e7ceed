/*
 * Runs HTTP handlers on a background thread for a test, and separately offers a bare TCP listener
 * that accepts and stays mute. Handlers go onto the wrapped server first; start() then binds,
 * launches the listening thread and returns once it runs. stop() sets a flag under the mutex and
 * wakes handlers held in a pause before it joins the thread. The flag is not reset, so after a
 * stop the pauses give up at once. The silent listener lives from constructor to destructor and
 * polls with a short time-out to notice its own flag.
 */
#include "fakes/loopback_server.hpp"

#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace fakes {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>())
{
    // A kept-alive connection would hold a worker thread until its time-out when the test ends.
    server_->set_keep_alive_max_count(1);
    server_->set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::set_workers(std::size_t count)
{
    if (count == 0) return;
    // The server takes ownership of the pool the factory returns, hence the bare new.
    server_->new_task_queue = [count] { return new httplib::ThreadPool(count); };
}

void LoopbackServer::start(int port, std::string address)
{
    address_ = std::move(address);
    if (port == 0) {
        port_ = server_->bind_to_any_port(address_);
        if (port_ <= 0) throw std::runtime_error("cannot bind " + address_);
    } else {
        if (!server_->bind_to_port(address_, port)) throw std::runtime_error("cannot bind " + address_ + ":" + std::to_string(port));
        port_ = port;
    }
    // Binding happens before the thread exists, so a failed bind throws to the caller and port_ is
    // set by the time start() returns.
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
    // Must come before the join: the server waits for its running handlers, and one of them may be
    // in a long pause.
    wake_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::url() const { return "http://" + address_ + ":" + std::to_string(port_); }

bool LoopbackServer::pause_for(std::chrono::milliseconds delay)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
}

bool LoopbackServer::pause_until(const std::function<bool()>& ready)
{
    std::unique_lock lock(mutex_);
    // ready() runs with mutex_ held, so it must not call stop() or the pauses of this server. It
    // is tested before stopping_, so a condition that already holds gives true even during a stop.
    while (!ready())
        if (wake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return stopping_; })) return false;
    return true;
}

SilentServer::SilentServer()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("cannot open a socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot bind 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (conn >= 0) {
                    // The new entry has revents 0, so the loop below leaves it alone until the
                    // next poll.
                    fds.push_back({conn, POLLIN, 0});
                    std::lock_guard lock(mutex_);
                    ++accepted_;
                }
            }
            for (std::size_t i = 1; i < fds.size();) {
                char sink[4096];
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && ::read(fds[i].fd, sink, sizeof sink) <= 0) {
                    ::close(fds[i].fd); // the peer went away
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    });
}

SilentServer::~SilentServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string SilentServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

int SilentServer::accepted() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

} // namespace fakes
