#pragma once
// A fake of the social server's push channel: WebSocket upgrades at /v1/ws on 127.0.0.1, plain or
// over TLS with a certificate the test made. Each upgrade takes the next scripted plan (else the
// default plan): refuse with an HTTP status and headers, drop the connection unanswered, or accept
// and then run steps: text frames, raw frames written as they are (fragments, oversized frames,
// an endless message), pauses, a close frame, a cut connection. After the steps the connection is
// held open, silent, until the client leaves. Every upgrade is logged with its headers.
//
// As the front door of the fake social server it passes every request that is not a WebSocket
// upgrade, bytes unchanged, on to the HTTP server behind it, so one port serves both.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

struct PushStep {
    enum class Kind { Text, Raw, Pause, Close, Cut, EndlessMessage };
    Kind kind = Kind::Text;
    std::string bytes; // Text: the message; Raw: frame bytes as they go on the wire
    std::chrono::milliseconds pause{0};

    static PushStep text(std::string message) { return {Kind::Text, std::move(message), {}}; }
    static PushStep raw(std::string frames) { return {Kind::Raw, std::move(frames), {}}; }
    static PushStep wait(std::chrono::milliseconds pause) { return {Kind::Pause, {}, pause}; }
    static PushStep close() { return {Kind::Close, {}, {}}; }
    static PushStep cut() { return {Kind::Cut, {}, {}}; }
    // A text message begun and continued in 64 KiB fragments that never ends, until the
    // client goes away.
    static PushStep endless_message() { return {Kind::EndlessMessage, {}, {}}; }
};

struct PushPlan {
    int refuse_status = 0; // answer the upgrade with this status instead of switching
    std::vector<std::pair<std::string, std::string>> refuse_headers;
    bool drop_unanswered = false; // read the upgrade, then close without a word
    std::vector<PushStep> steps;
};

// One server frame (unmasked): FIN, opcode (1 text, 0 continuation, 2 binary, 9 ping) and payload.
std::string push_frame(bool fin, int opcode, std::string_view payload);

struct PushUpgrade {
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::uint64_t bytes_sent = 0;               // frame bytes written after the handshake
    bool ended = false;                         // the connection is over
};

class PushServer {
public:
    struct Tls {
        std::filesystem::path certificate_chain; // PEM
        std::filesystem::path private_key;       // PEM
    };
    // Serves on 127.0.0.1 (port 0: a free one), or on ::1 with `ipv6`. With `pass_on_port`,
    // requests that are no WebSocket upgrade go on to 127.0.0.1:{pass_on_port}; without, they are
    // answered 404.
    explicit PushServer(int port = 0, std::optional<int> pass_on_port = std::nullopt,
                        std::optional<Tls> tls = std::nullopt, bool ipv6 = false);
    ~PushServer();
    PushServer(const PushServer&) = delete;
    PushServer& operator=(const PushServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}" (https with TLS)
    std::string url() const;
    // "ws://127.0.0.1:{port}/v1/ws" (wss with TLS; [::1] with ipv6)
    std::string push_url() const;

    // The plan of upgrades that find no scripted one. At first: accept and stay silent.
    void set_default_plan(PushPlan plan);
    // Plans for the next upgrades, in order.
    void script(PushPlan plan);
    // Decides on each upgrade before its plan: 0 accepts, another status refuses (for the sample
    // world's token rule).
    void set_gate(std::function<int(const std::map<std::string, std::string>& headers)> gate);

    // Pauses of the plans pass at once (tests of plans written for people watching).
    void skip_pauses(bool skip);

    std::vector<PushUpgrade> upgrades() const;
    // TCP connections accepted (upgrades or not).
    int connections() const;
    // Polls until `count` upgrades were logged; false after `limit`.
    bool wait_for_upgrades(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Polls until upgrade `index` has ended; false after `limit`.
    bool wait_for_end(std::size_t index, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

} // namespace fakes
