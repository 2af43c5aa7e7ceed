/*
 * Plays scripted WebSocket conversations to clients, byte by byte where a test wants broken
 * traffic, and can relay plain HTTP to another server on the same machine. One thread accepts
 * connections and gives each its own worker, which reads the request head and then either relays
 * the connection, answers 404 or runs a plan. Boost.Beast does the opening handshake; after it,
 * frames are built by hand and written straight to the stream underneath. Plans, the log, the set
 * of open sockets and the stop flag share one mutex. Destruction shuts the open sockets down to
 * wake blocked workers, then joins the threads.
 */
#include "fakes/push_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <stdexcept>

namespace fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Builds one unmasked frame, as a server sends it. The length takes the shortest of three forms:
// up to 125 in the second byte itself, up to 65535 as the marker 126 and two bytes, above that as
// 127 and eight bytes, high byte first. A final text frame (opcode 1) of 300 bytes starts 0x81,
// 126, 1, 44, since 300 = 1 * 256 + 44.
std::string push_frame(bool fin, int opcode, std::string_view payload)
{
    std::string frame;
    frame += static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f));
    const std::uint64_t n = payload.size();
    if (n < 126) {
        frame += static_cast<char>(n);
    } else if (n < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(n >> 8);
        frame += static_cast<char>(n & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xff);
    }
    frame.append(payload);
    return frame;
}

namespace {

const char* reason_of(int status)
{
    switch (status) {
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Refused";
    }
}

// Repeats send() until everything is out, as one call may take only part of the bytes.
// MSG_NOSIGNAL turns a vanished peer into a false result; without it SIGPIPE would end the test
// process.
bool write_fd(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

struct PushServer::Impl {
    int listener = -1;
    bool ipv6 = false;
    std::optional<int> pass_on;
    std::unique_ptr<ssl::context> tls;

    // Guards the fields from here down to workers. The acceptor thread, the workers and the test's
    // own thread all use them.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool skip_pauses = false;
    PushPlan default_plan;
    // Used up from the front, one per upgrade; default_plan serves once this is empty.
    std::deque<PushPlan> scripts;
    std::function<int(const std::map<std::string, std::string>&)> gate;
    std::vector<PushUpgrade> upgrades;
    int connections = 0;
    // Descriptors the destructor shuts down to wake their workers. One must leave this set before
    // it is closed, or a reused number could hit an unrelated socket.
    std::set<int> live;

    struct Worker {
        std::thread thread;
        // Shared with the thread's own lambda, so the flag stays in place when the vector moves or
        // erases its Worker.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
    std::thread acceptor;

    bool is_stopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Waits `pause`, or less once the server stops; false when stopping.
    bool pause_for(std::chrono::milliseconds pause)
    {
        std::unique_lock lock(mutex);
        // Read once at the start, so switching it on does not shorten a pause already under way.
        if (skip_pauses) return !stopping;
        return !wake.wait_for(lock, pause, [&] { return stopping; });
    }

    void accept_loop()
    {
        pollfd fd{listener, POLLIN, 0};
        while (!is_stopping()) {
            if (::poll(&fd, 1, 20) <= 0 || !(fd.revents & POLLIN)) continue;
            const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            std::lock_guard lock(mutex);
            // Checked again under the lock that the destructor holds while it shuts down live
            // sockets. A connection added after that would never be woken, and joining its worker
            // could hang.
            if (stopping) {
                ::close(conn);
                break;
            }
            ++connections;
            live.insert(conn);
            for (auto it = workers.begin(); it != workers.end();) {
                // Joining with the mutex held cannot deadlock: done is set after serve() has
                // returned, so the thread no longer needs the mutex. This also keeps finished
                // threads from piling up over a long run.
                if (it->done->load()) {
                    it->thread.join();
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            workers.push_back({std::thread([this, conn, done] {
                                   serve(conn);
                                   done->store(true);
                               }),
                               done});
        }
    }

    void serve(int fd)
    {
        // The context is never run; it is only there because Asio sockets need one. Reads and
        // writes below are blocking calls on the worker's thread.
        asio::io_context context;
        tcp::socket socket(context);
        error_code ec;
        // From here the socket owns fd and closes it; only when assign() fails does fd have to be
        // closed by hand.
        socket.assign(ipv6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec) {
            forget(fd);
            ::close(fd);
            return;
        }
        if (tls) {
            ssl::stream<tcp::socket&> stream(socket, *tls);
            // A client that fails the TLS handshake gets no session and no log entry, only the
            // clean-up below.
            stream.handshake(ssl::stream_base::server, ec);
            if (!ec) session(stream, fd);
        } else {
            session(socket, fd);
        }
        forget(fd);
        socket.close(ec);
    }

    void forget(int fd)
    {
        std::lock_guard lock(mutex);
        live.erase(fd);
    }

    template <class Stream>
    bool write(Stream& stream, std::string_view bytes, std::optional<std::size_t> index = std::nullopt)
    {
        error_code ec;
        // Goes to the stream under the WebSocket layer, so the bytes are sent exactly as given.
        // With an index they count towards that upgrade's bytes_sent, but only once the whole
        // write has succeeded.
        asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) return false;
        if (index) {
            std::lock_guard lock(mutex);
            upgrades[*index].bytes_sent += bytes.size();
        }
        return true;
    }

    template <class Stream>
    void session(Stream& stream, int fd)
    {
        // The request head, read whole; what came after it goes on with it.
        std::string head;
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            char chunk[4096];
            error_code ec;
            const std::size_t n = stream.read_some(asio::buffer(chunk), ec);
            // Gives up without an answer when the peer leaves early or the head passes 64 KiB with
            // no blank line in sight.
            if (ec || head.size() > 65536) return;
            head.append(chunk, n);
            head_end = head.find("\r\n\r\n");
        }
        http::request_parser<http::empty_body> parser;
        // Parsing stops after the header fields; the + 4 below takes in the blank line that ends
        // them.
        parser.eager(false);
        error_code ec;
        parser.put(asio::buffer(head.data(), head_end + 4), ec);
        if (ec || !parser.is_header_done()) return;
        const auto& request = parser.get();
        const std::string target(request.target());
        const bool upgrade =
            websocket::is_upgrade(request) && (target == "/v1/ws" || target.starts_with("/v1/ws?"));
        if (!upgrade) {
            // The relay works on the raw descriptor, where TLS traffic would still be encrypted,
            // so a TLS server answers 404 even with a port to pass on to. The full head goes
            // along, including body bytes that arrived with it.
            if (pass_on && !tls) pass(fd, head);
            else write(stream, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }

        PushUpgrade logged;
        logged.target = target;
        for (const auto& field : request) {
            std::string name(field.name_string());
            // Lower case lets the gate and the tests look a header up by one spelling. When a
            // header is repeated, the last value stays.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            logged.headers[name] = std::string(field.value());
        }
        PushPlan plan;
        std::function<int(const std::map<std::string, std::string>&)> gate_now;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            // Logging and taking the plan share one lock, so scripted plans are handed out in the
            // order of the log. The index stays valid because upgrades is only appended to.
            index = upgrades.size();
            upgrades.push_back(logged);
            if (!scripts.empty()) {
                plan = std::move(scripts.front());
                scripts.pop_front();
            } else {
                plan = default_plan;
            }
            gate_now = gate;
        }
        // The gate is called on a copy with the mutex released, so it may use this server's public
        // methods. The scripted plan is used up even when the gate refuses.
        run_plan(stream, request, plan, gate_now ? gate_now(logged.headers) : 0, index);
        std::lock_guard lock(mutex);
        // Set whichever way the plan ended, refusals included, and just before serve() closes the
        // socket.
        upgrades[index].ended = true;
    }

    template <class Stream>
    void run_plan(Stream& stream, const http::request<http::empty_body>& request, const PushPlan& plan, int gated,
                  std::size_t index)
    {
        // Comes ahead of the gate's verdict: such a plan closes the connection with no reply even
        // where the gate said 401.
        if (plan.drop_unanswered) return;
        // The gate wins over the plan: gate 401 with refuse_status 503 answers 401, and without
        // the plan's refuse_headers. Zero from both accepts the upgrade.
        const int status = gated != 0 ? gated : plan.refuse_status;
        if (status != 0) {
            const std::string body = R"({"error":"refused"})";
            std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) + "\r\n";
            if (gated == 0)
                for (const auto& [name, value] : plan.refuse_headers) reply += name + ": " + value + "\r\n";
            reply += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
            write(stream, reply);
            return;
        }
        websocket::stream<Stream&> ws(stream);
        error_code ec;
        // Sends the 101 answer. Nothing after this goes through ws.
        ws.accept(request, ec);
        if (ec) return;
        for (const auto& step : plan.steps) {
            switch (step.kind) {
            case PushStep::Kind::Text:
                if (!write(stream, push_frame(true, 1, step.bytes), index)) return;
                break;
            case PushStep::Kind::Raw:
                // No frame is put around these bytes, so a plan can send malformed or half frames.
                if (!write(stream, step.bytes, index)) return;
                break;
            case PushStep::Kind::Pause:
                if (!pause_for(step.pause)) return;
                break;
            case PushStep::Kind::Close: {
                // As servers do: a close frame, the client's answer, then the end of the connection.
                if (!write(stream, push_frame(true, 8, std::string("\x03\xe8", 2)), index)) return;
                char answer[256];
                // Blocks until the client sends something or leaves; the destructor's shutdown
                // ends the wait too.
                stream.read_some(asio::buffer(answer), ec);
                return;
            }
            // The connection ends with no close frame, as when a server dies.
            case PushStep::Kind::Cut: return;
            case PushStep::Kind::EndlessMessage: {
                const std::string piece(64 * 1024, 'a');
                // A text frame without the final bit, followed by continuation frames (opcode 0)
                // that also lack it, so the client never sees the message end. Each piece of 65536
                // bytes needs the eight-byte length, which makes 65546 bytes a frame.
                if (!write(stream, push_frame(false, 1, piece), index)) return;
                const std::string more = push_frame(false, 0, piece);
                while (!is_stopping() && write(stream, more, index)) {}
                return;
            }
            }
        }
        // Silent until the client goes.
        for (;;) {
            char sink[4096];
            // What the client sends, pings included, is read and dropped without a reply.
            stream.read_some(asio::buffer(sink), ec);
            if (ec) return;
        }
    }

    // Hands the connection to the HTTP server behind, bytes unchanged both ways.
    void pass(int client, const std::string& already)
    {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (upstream < 0) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(*pass_on));
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            !write_fd(upstream, already)) {
            ::close(upstream);
            return;
        }
        {
            std::lock_guard lock(mutex);
            // Registered so the destructor can wake a write blocked on this side as well. The
            // client's descriptor is already in the set and stays owned by serve().
            live.insert(upstream);
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        int open = 2;
        while (open > 0 && !is_stopping()) {
            if (::poll(fds, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char chunk[16384];
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                const int other = i == 0 ? upstream : client;
                if (n <= 0) {
                    ::shutdown(other, SHUT_WR);
                    // One direction has ended: the other side is told by SHUT_WR while its own
                    // bytes still flow back, so a client that half-closes after its request still
                    // gets the answer. poll() skips negative descriptors.
                    fds[i].fd = -1;
                    --open;
                } else if (!write_fd(other, std::string_view(chunk, static_cast<std::size_t>(n)))) {
                    open = 0;
                }
            }
        }
        forget(upstream);
        ::close(upstream);
    }
};

PushServer::PushServer(int port, std::optional<int> pass_on_port, std::optional<Tls> tls, bool ipv6)
    : impl_(std::make_unique<Impl>())
{
    impl_->pass_on = pass_on_port;
    impl_->ipv6 = ipv6;
    if (tls) {
        // The certificate files are loaded before the socket is opened, so a bad file throws with
        // no descriptor left to close.
        impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(tls->certificate_chain.string());
        impl_->tls->use_private_key_file(tls->private_key.string(), ssl::context::pem);
    }
    impl_->listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl_->listener < 0) throw std::runtime_error("cannot open a socket");
    const int yes = 1;
    ::setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (ipv6) {
        auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
        addr->sin6_family = AF_INET6;
        addr->sin6_addr = in6addr_loopback;
        addr->sin6_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof *addr;
    } else {
        auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
        addr->sin_family = AF_INET;
        addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr->sin_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof *addr;
    }
    auto* addr = reinterpret_cast<sockaddr*>(&storage);
    // Listening starts before the acceptor thread, so clients may connect as soon as the
    // constructor returns. getsockname() reads back the port the system chose when port is 0.
    if (::bind(impl_->listener, addr, len) != 0 || ::listen(impl_->listener, 64) != 0 ||
        ::getsockname(impl_->listener, addr, &len) != 0) {
        ::close(impl_->listener);
        throw std::runtime_error("cannot bind the loopback address at port " + std::to_string(port));
    }
    port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                 : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

PushServer::~PushServer()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        // Shut down, not closed: blocked reads and writes return, while each descriptor remains
        // its worker's to close.
        for (int fd : impl_->live) ::shutdown(fd, SHUT_RDWR);
    }
    impl_->wake.notify_all();
    // The acceptor goes first, since it adds to workers and joins some of them itself.
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    std::vector<Impl::Worker> workers;
    {
        std::lock_guard lock(impl_->mutex);
        // Taken out under the lock but joined without it, because a finishing worker needs the
        // mutex in forget().
        workers.swap(impl_->workers);
    }
    for (auto& worker : workers) worker.thread.join();
    ::close(impl_->listener);
}

std::string PushServer::url() const
{
    return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string PushServer::push_url() const
{
    return std::string(impl_->tls ? "wss://" : "ws://") + (impl_->ipv6 ? "[::1]:" : "127.0.0.1:") +
           std::to_string(port_) + "/v1/ws";
}

// Holds for upgrades that come later; a running one keeps the copy it took.
void PushServer::set_default_plan(PushPlan plan)
{
    std::lock_guard lock(impl_->mutex);
    impl_->default_plan = std::move(plan);
}

void PushServer::script(PushPlan plan)
{
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.push_back(std::move(plan));
}

// The gate gets the lower-cased headers and returns 0 to let the upgrade through or the status to
// refuse it with. An empty function removes the gate.
void PushServer::set_gate(std::function<int(const std::map<std::string, std::string>&)> gate)
{
    std::lock_guard lock(impl_->mutex);
    impl_->gate = std::move(gate);
}

void PushServer::skip_pauses(bool skip)
{
    std::lock_guard lock(impl_->mutex);
    impl_->skip_pauses = skip;
}

std::vector<PushUpgrade> PushServer::upgrades() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->upgrades;
}

// Counts accepted sockets, so relayed HTTP requests and failed TLS handshakes are included, unlike
// in upgrades().
int PushServer::connections() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

bool PushServer::wait_for_upgrades(std::size_t count, std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (upgrades().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so a limit of zero still checks once.
    return upgrades().size() >= count;
}

bool PushServer::wait_for_end(std::size_t index, std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            auto all = upgrades();
            // An index not logged yet counts as not ended, so a test may wait before the client
            // has connected.
            if (index < all.size() && all[index].ended) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace fakes
