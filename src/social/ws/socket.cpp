// The connection loop of the push channel and everything that touches a socket: resolving,
// connecting, TLS, the WebSocket opening handshake and the connected phase. The one source of the
// program that includes the WebSocket and TLS libraries.
//
// Each attempt runs its own I/O context on the push thread. Operations are started
// asynchronously and the context is run in short slices, so that between slices the thread can
// look at the stop flag and at the deadlines, which are measured by the channel's Clock.
#include <pthread.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <exception>
#include <mutex>

#include "net/trust.hpp"
#include "social/ws/push_channel.hpp"

namespace social::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// A longer message makes the read fail, which ends the connection.
constexpr std::size_t max_message_bytes = 1024 * 1024;
// Applies to each resolved address separately: two silent addresses take about 6 s before the
// attempt fails.
constexpr auto connect_limit = 3s;
// Counted from the TCP connection on and shared by the TLS and WebSocket handshakes.
constexpr auto handshake_limit = 8s;
constexpr auto idle_limit_seconds = 74; // more whole seconds than this without any message: drop
constexpr auto slice = 20ms;            // how long the I/O context runs between looks at the flags
constexpr auto read_pass = 1000ms;      // the longest sleep of the connected phase between looks at the flags
constexpr auto close_limit = 100ms;     // time given to the close handshake on stop

// ---- running asynchronous operations to completion ----------------------------------------

class Runner {
public:
    // Keeps references, so the clock and the stop flag must outlive the runner.
    Runner(Clock& clock, const std::atomic<bool>& stop) : clock_(clock), stop_(stop) {}

    asio::io_context& context() { return context_; }

    // Says why the wait ended, not whether the operation succeeded: Done also covers an operation
    // that completed with an error.
    enum class End { Done, Deadline, Stopped };

    // Runs the context until `done()`. When the stop flag is set (with `watch_stop`) or the
    // clock passes `deadline`, calls `cancel()` once and goes on running until `done()`.
    template <class Done, class Cancel>
    End run(Done done, std::optional<Clock::time_point> deadline, bool watch_stop, Cancel cancel)
    {
        End end = End::Done;
        bool cancelled = false;
        while (!done()) {
            // A context that ran out of work or was stopped by a wake returns at once from run_for
            // until it is restarted.
            context_.restart();
            context_.run_for(slice);
            // Looked at before the flag and the deadline, so an operation that completes in the
            // slice in which its time runs out still counts as Done.
            if (done()) break;
            // After the cancel the loop only waits for the handler. Handlers write to the caller's
            // local variables, so returning earlier would leave them with dangling references.
            if (cancelled) continue;
            if (watch_stop && stop_.load()) {
                end = End::Stopped;
            } else if (deadline && clock_.now() >= *deadline) {
                end = End::Deadline;
            } else {
                continue;
            }
            cancel();
            cancelled = true;
        }
        return end;
    }

    // Runs the context for `pass` of real time, or until `done()` or the stop flag; whatever is
    // pending stays pending.
    // Sleeps in the context, not in slices: it returns as soon as a handler has made `done()`
    // true, or the context was stopped (a wake).
    template <class Done>
    void run_pass(Done done, std::chrono::milliseconds pass)
    {
        // Real time, not the channel's clock: the context sleeps in real time, and a test clock
        // might not advance meanwhile.
        const auto end = std::chrono::steady_clock::now() + pass;
        while (!done() && !stop_.load()) {
            // The stopping side sets the flag before it wakes, so reading the flag after the
            // restart cannot miss a wake that the restart cleared.
            if (context_.stopped()) {
                context_.restart(); // and look at the flag again before sleeping
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) break;
            context_.run_one_for(end - now);
        }
    }

    // Runs what is left (operations ending after their socket was closed) until nothing is.
    void drain()
    {
        // At most 100 slices of 20 ms, about 2 s, so an operation that never ends cannot hold the
        // thread. A context found stopped after its slice has no work left.
        for (int i = 0; i < 100; ++i) {
            context_.restart();
            context_.run_for(slice);
            if (context_.stopped()) return;
        }
    }

private:
    Clock& clock_;
    const std::atomic<bool>& stop_;
    asio::io_context context_;
};

// ---- TLS ----------------------------------------------------------------------------------

// The client configuration of one push thread: the program's trust store, the one the HTTP
// client verifies against too.
std::unique_ptr<ssl::context> program_tls()
{
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    (void)net::use_trust_store(context->native_handle()); // no store: nothing is trusted
    // Makes the handshake fail on a certificate that does not verify; the name it must carry is
    // set per connection by set_server_name.
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

std::unique_ptr<ssl::context> tls_with_roots(const std::filesystem::path& roots)
{
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    error_code ignored;
    context->load_verify_file(roots.string(), ignored); // unreadable: nothing is trusted
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

bool is_ip_address(const std::string& host)
{
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// Labels of 1 to 63 letters, digits, hyphens or underscores, with no hyphen at either end. One
// trailing dot is allowed.
bool is_dns_name(std::string_view host)
{
    if (host.empty() || host.size() > 253) return false;
    if (host.back() == '.') host.remove_suffix(1);
    std::size_t label = 0;
    // Runs one step past the end, so that the last label is checked like those followed by a dot.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // The empty-label test comes first and keeps the index i - 1 from going below zero, as
            // for the host "." once its dot is removed. "a..b" fails here too.
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-') return false;
            label = 0;
            continue;
        }
        const char c = host[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
        ++label;
    }
    return true;
}

// Names the server to check the certificate against: its IP address, or its DNS name (sent as
// SNI too). False for a host that is neither.
bool set_server_name(SSL* ssl, const std::string& host)
{
    if (is_ip_address(host)) {
        // An address is matched against the certificate's IP entries and is not sent as SNI, which
        // carries DNS names only.
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    }
    if (!is_dns_name(host)) return false;
    // The first call tells the server which certificate to present, the second has OpenSSL check
    // the name in it. Without the second, a trusted certificate for another host would pass.
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

// ---- one attempt --------------------------------------------------------------------------

AttemptOutcome outcome(AttemptOutcome::Kind kind, std::string reason)
{
    AttemptOutcome out;
    out.kind = kind;
    out.reason = std::move(reason);
    return out;
}

AttemptOutcome failed(std::string reason) { return outcome(AttemptOutcome::Kind::Failed, std::move(reason)); }

// One connection attempt from resolving to closing, with an I/O context of its own. The waker
// holds a reference to that context while the attempt lives, which is why it cannot be copied.
class Attempt {
public:
    Attempt(const PushThreadArgs& args, Clock& clock, ssl::context* tls)
        : args_(args), clock_(clock), tls_(tls), runner_(clock, *args.stop)
    {
        // If a wake has already come, set_target stops the context right here.
        if (args_.waker) args_.waker->set_target([&context = runner_.context()] { context.stop(); });
    }
    ~Attempt()
    {
        // Takes the waker's lock, so a wake running on another thread finishes first and none can
        // reach the context after it is destroyed.
        if (args_.waker) args_.waker->set_target({});
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    // Goes through connect, TLS for wss, then session. A stop on the way comes back as Failed; the
    // outer loop sees the flag itself and ends.
    AttemptOutcome run(const PushTarget& target, const std::optional<std::string>& token)
    {
        tcp::socket socket(runner_.context());
        if (auto connected = connect(target, socket); !connected) return failed(connected.error().to_string());

        // The deadline covers TLS and the opening handshake alike.
        deadline_ = clock_.now() + handshake_limit;
        error_code ignored;
        // Small frames go out without waiting to be gathered; a failure costs only latency and is
        // ignored.
        socket.set_option(tcp::no_delay(true), ignored);

        if (!target.tls) {
            websocket::stream<tcp::socket> ws(std::move(socket));
            return session(ws, target, token);
        }
        // run_push_socket supplies a TLS context for each wss target, so the pointer is set here.
        websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), *tls_);
        // Must come before the handshake, which is where the certificate is checked against this
        // name.
        if (!set_server_name(ws.next_layer().native_handle(), target.host)) {
            beast::get_lowest_layer(ws).close(ignored);
            return failed("the host is no valid server name");
        }
        std::optional<error_code> shaken;
        ws.next_layer().async_handshake(ssl::stream_base::client, [&](error_code ec) { shaken = ec; });
        const auto end = runner_.run([&] { return shaken.has_value(); }, deadline_, true,
                                     [&] { beast::get_lowest_layer(ws).close(ignored); });
        if (end == Runner::End::Deadline) return failed("handshake took too long");
        if (*shaken) {
            beast::get_lowest_layer(ws).close(ignored);
            return failed("TLS: " + shaken->message());
        }
        return session(ws, target, token);
    }

private:
    util::Result<void> connect(const PushTarget& target, tcp::socket& socket)
    {
        tcp::resolver resolver(runner_.context());
        std::optional<error_code> resolved;
        tcp::resolver::results_type endpoints;
        resolver.async_resolve(target.host, target.port, [&](error_code ec, tcp::resolver::results_type results) {
            resolved = ec;
            endpoints = std::move(results);
        });
        // Resolving has no deadline here; the stop flag alone cancels it.
        runner_.run([&] { return resolved.has_value(); }, std::nullopt, true, [&] { resolver.cancel(); });
        if (args_.stop->load()) return util::fail("stopped");
        if (*resolved) return util::fail("resolving: " + resolved->message());
        for (const auto& entry : endpoints) {
            error_code ec;
            // Fails, for instance, when the system lacks the address family; the next address is
            // then tried.
            socket.open(entry.endpoint().protocol(), ec);
            if (ec) continue;
            std::optional<error_code> connected;
            socket.async_connect(entry.endpoint(), [&](error_code result) { connected = result; });
            const auto end = runner_.run([&] { return connected.has_value(); }, clock_.now() + connect_limit, true,
                                         [&] { socket.close(ec); });
            // A connection that succeeds only after the cancel is not used, since the end is then
            // Deadline or Stopped.
            if (end == Runner::End::Done && !*connected) return {};
            // Opening a socket that is still open is an error, so it is closed before the next
            // address.
            socket.close(ec);
            if (end == Runner::End::Stopped) return util::fail("stopped");
        }
        return util::fail("no address connects");
    }

    template <class Stream>
    void close_lowest(Stream& ws)
    {
        error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
    }

    template <class Stream>
    AttemptOutcome session(Stream& ws, const PushTarget& target, const std::optional<std::string>& token)
    {
        // Turns off Beast's own handshake and idle timers and its keep-alive pings: the deadlines
        // here are measured by the channel's clock.
        ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                      websocket::stream_base::none(), false});
        ws.read_message_max(max_message_bytes);
        std::optional<std::string> authorization;
        if (token) {
            std::string value = "Bearer " + *token;
            // A token with a line break or a non-ASCII byte is left out, and the request goes
            // without an authorization header.
            if (valid_header_value(value)) authorization = std::move(value);
        }
        // Holds its own copy of the header value, as the stream keeps the decorator and calls it
        // when it builds the request.
        ws.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
            request.set(http::field::user_agent, "ovra-launcher");
            if (authorization) request.set(http::field::authorization, *authorization);
        }));

        websocket::response_type response;
        std::optional<error_code> shaken;
        ws.async_handshake(response, target.host_header, target.target, [&](error_code ec) { shaken = ec; });
        const auto end = runner_.run([&] { return shaken.has_value(); }, deadline_, true, [&] { close_lowest(ws); });
        if (end == Runner::End::Deadline) return failed("handshake took too long");
        if (*shaken) {
            close_lowest(ws);
            // Beast reports this error when the server answers with a status other than 101. Only
            // then does the response hold a status worth reading.
            if (*shaken != websocket::error::upgrade_declined) return failed("handshake: " + shaken->message());
            const unsigned status = response.result_int();
            if (status == 429) {
                auto limited = outcome(AttemptOutcome::Kind::RateLimited, "answered 429");
                if (auto it = response.find("retry-after"); it != response.end())
                    limited.retry_after = parse_retry_after(std::string_view(it->value().data(), it->value().size()));
                return limited;
            }
            if (status == 401) return outcome(AttemptOutcome::Kind::Unauthorized, "answered 401");
            if (status == 403) return outcome(AttemptOutcome::Kind::Stop, "answered 403");
            return failed("answered " + std::to_string(status));
        }
        deadline_.reset();
        if (args_.on_event) args_.on_event(ChannelEvent{ChannelEvent::Kind::Connected, {}, 0ms});
        return connected(ws);
    }

    template <class Stream>
    AttemptOutcome connected(Stream& ws)
    {
        auto last_message = clock_.now();
        bool hello_seen = false;
        // Pings and pongs count as signs of life, so a server that sends only those is not dropped
        // as quiet. Beast calls this while a read is running.
        ws.control_callback([&](websocket::frame_type, beast::string_view) { last_message = clock_.now(); });

        beast::flat_buffer buffer;
        std::optional<error_code> read;
        // A read stays pending across passes, and a stream allows one at a time, so a new one
        // starts only after the last has completed.
        bool reading = false;
        std::string reason;
        std::optional<error_code> closed;
        for (;;) {
            if (args_.stop->load()) {
                reason = "stopped";
                // The close is tried for 100 ms of real time. If its handler has not run by then,
                // closing the socket and draining below completes it.
                ws.async_close(websocket::close_reason{}, [&](error_code ec) { closed = ec; });
                const auto close_end = std::chrono::steady_clock::now() + close_limit;
                runner_.run([&] { return closed.has_value() || std::chrono::steady_clock::now() >= close_end; },
                            std::nullopt, false, [] {});
                break;
            }
            if (!reading) {
                reading = true;
                read.reset();
                ws.async_read(buffer, [&](error_code ec, std::size_t) { read = ec; });
            }
            runner_.run_pass([&] { return read.has_value(); }, read_pass);
            if (read) {
                reading = false;
                if (*read) {
                    reason = "read: " + read->message();
                    break;
                }
                // Each whole message counts, even a binary one or one that does not read as a
                // Push.
                last_message = clock_.now();
                if (ws.got_text()) {
                    const std::string text = beast::buffers_to_string(buffer.data());
                    // Before the hello only a hello gets through; once it has been handed on, each
                    // readable push does.
                    if (auto push = Push::deserialize(text); push && (hello_seen || push->tag() == Push::Tag::Hello)) {
                        if (args_.on_push) args_.on_push(std::move(*push));
                        hello_seen = true;
                    }
                }
                // The next read appends to the buffer, so the old message has to go first.
                buffer.consume(buffer.size());
            }
            // The cast drops fractions: at 74.9 s of quiet the count is 74 and the connection
            // stays, at 75 s it ends.
            const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - last_message);
            if (quiet.count() > idle_limit_seconds) {
                reason = "no message for 75 s";
                break;
            }
        }
        // Ends whatever is still pending before the stream goes away.
        close_lowest(ws);
        // The pending handlers refer to this function's locals and its stream, so they must run
        // before it returns.
        runner_.drain();
        AttemptOutcome out = outcome(AttemptOutcome::Kind::Closed, std::move(reason));
        // Lets the back-off start afresh after a connection that really worked.
        out.hello_seen = hello_seen;
        return out;
    }

    const PushThreadArgs& args_;
    Clock& clock_;
    ssl::context* tls_;
    Runner runner_;
    std::optional<Clock::time_point> deadline_;
};

void tell(const PushThreadArgs& args, ChannelEvent event)
{
    if (args.on_event) args.on_event(event);
}

} // namespace

void PushWaker::wake()
{
    std::lock_guard lock(mutex_);
    // Never cleared, so a wake that comes between attempts also stops the context of the next one.
    woken_ = true;
    if (target_) target_();
}

void PushWaker::set_target(std::function<void()> target)
{
    // Storing the target and looking at the flag happen under one lock, so a wake falls either
    // before both or after both and is not lost.
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
    if (woken_ && target_) target_();
}

void run_push_socket(PushThreadArgs& args)
{
    if (!args.stop) args.stop = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<Clock> clock = args.clock ? args.clock : steady_clock();
    const RandomSource random = args.random ? args.random : system_random();
    // Made at the first wss attempt and reused by later ones. It is declared outside the loop
    // because each attempt only borrows it.
    std::unique_ptr<ssl::context> own_tls;
    Backoff backoff;
    for (;;) {
        if (args.stop->load()) break;
        std::optional<std::string> token;
        // Asked for anew on each pass, so the quick retry after a 401 can carry a renewed token.
        if (args.send_token && args.tokens) token = args.tokens();

        AttemptOutcome result;
        const auto target = parse_push_target(args.push_url);
        if (!target) {
            result = outcome(AttemptOutcome::Kind::Stop, "the push URL is unusable");
        } else {
            ssl::context* tls = nullptr;
            if (target->tls) {
                if (!own_tls) own_tls = args.trusted_roots ? tls_with_roots(*args.trusted_roots) : program_tls();
                tls = own_tls.get();
            }
            // The inner scope destroys the attempt before the back-off. While waiting there is no
            // wake target, and a stop is noticed between sleep slices.
            Attempt attempt(args, *clock, tls);
            result = attempt.run(*target, token);
        }
        tell(args, ChannelEvent{ChannelEvent::Kind::Ended, result, 0ms});

        const auto wait = backoff.next(result, random);
        if (!wait) break;
        tell(args, ChannelEvent{ChannelEvent::Kind::Waiting, {}, *wait});
        // Returns early on a stop, which the check at the top of the loop then turns into the end.
        sleep_unless_stopped(*clock, *wait, *args.stop);
    }
    tell(args, ChannelEvent{ChannelEvent::Kind::Finished, {}, 0ms});
}

void push_thread_main(PushThreadArgs args)
{
    pthread_setname_np(pthread_self(), "social-ws");
    // An exception leaving a thread's function would terminate the whole program, so it ends here
    // and only the push channel is lost.
    try {
        run_push_socket(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: the push channel stopped: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "warning: the push channel stopped\n");
    }
}

} // namespace social::ws
