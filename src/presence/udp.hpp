#pragma once
// The UDP sockets of LAN presence: the broadcast sender, the shared listen socket on port
// 47614, and the sender addresses they report. Destinations are always passed in, so tests
// aim at loopback and only the real launcher (or a private test network) broadcasts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "util/error.hpp"

namespace presence {

inline constexpr std::uint16_t lan_port = 47614;
inline constexpr std::string_view broadcast_address = "255.255.255.255";
inline constexpr std::size_t receive_buffer_bytes = 1025;

// An IPv4 or IPv6 socket address.
class Endpoint {
public:
    Endpoint() = default;
    // A numeric IPv4 or IPv6 address; none for anything else.
    static std::optional<Endpoint> parse(std::string_view ip, std::uint16_t port);
    static Endpoint from(const sockaddr_storage& addr, socklen_t len);

    // "192.168.1.7:51234", "[::1]:51234".
    std::string to_string() const;
    // The address alone: "192.168.1.7", "::1".
    std::string ip_text() const;
    std::uint16_t port() const;
    // 127.0.0.0/8 or ::1.
    bool is_loopback() const;

    const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t raw_len() const { return len_; }

private:
    sockaddr_storage addr_{};
    socklen_t len_ = 0;
};

// The LAN destination of beacons: 255.255.255.255:47614.
Endpoint broadcast_destination();

class UdpSocket {
public:
    UdpSocket() = default;
    explicit UdpSocket(int fd) : fd_(fd) {}
    UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    int fd() const { return fd_; }
    // The port the socket is bound to (0 when unknown).
    std::uint16_t local_port() const;

    util::Status send_to(std::string_view bytes, const Endpoint& to) const;

    struct Datagram {
        std::size_t size = 0; // bytes received, cut to the buffer's size
        Endpoint from;
    };
    // One datagram into the buffer; none on a time-out or a receive error.
    std::optional<Datagram> receive(std::span<char> buffer) const;

private:
    int fd_ = -1;
};

// An IPv4 socket bound to 0.0.0.0 with port 0, broadcasting switched on.
util::Result<UdpSocket> broadcast_socket();
// An IPv4 socket bound to 0.0.0.0:port with address and port reuse set before the bind (so
// several launchers on one machine all hear the LAN), receiving with the time-out.
util::Result<UdpSocket> listen_socket(std::uint16_t port = lan_port,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(1));

} // namespace presence
