/*
 * Wraps IPv4 datagram sockets and socket addresses so that callers deal in endpoints and byte
 * spans instead of sockaddr structures. An Endpoint is built by parsing text or from what the
 * kernel reported, and its family field decides how the stored bytes are read. A UdpSocket owns
 * its descriptor, with a negative value meaning none; the two factory functions open it, set
 * options and bind, and on a failure the early return closes it.
 */
#include "presence/udp.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

#include <fmt/format.h>

namespace presence {

std::optional<Endpoint> Endpoint::parse(std::string_view ip, std::uint16_t port)
{
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(ip);
    Endpoint e;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&e.addr_);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        e.len_ = sizeof(sockaddr_in);
        return e;
    }
    // The storage is reused for IPv6, so it is zeroed first; the flow and scope fields then stay
    // zero.
    e.addr_ = {};
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.addr_);
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        e.len_ = sizeof(sockaddr_in6);
        return e;
    }
    return std::nullopt;
}

Endpoint Endpoint::from(const sockaddr_storage& addr, socklen_t len)
{
    Endpoint e;
    e.addr_ = addr;
    e.len_ = len;
    return e;
}

std::string Endpoint::ip_text() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (addr_.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr_)->sin_addr, buffer, sizeof buffer);
    } else if (addr_.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_addr, buffer, sizeof buffer);
    }
    // Another address family leaves the zeroed buffer alone and gives "".
    return buffer;
}

std::uint16_t Endpoint::port() const
{
    if (addr_.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr_)->sin_port);
    if (addr_.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_port);
    return 0;
}

std::string Endpoint::to_string() const
{
    // Brackets keep the port apart from the colons inside an IPv6 address.
    if (addr_.ss_family == AF_INET6) return fmt::format("[{}]:{}", ip_text(), port());
    return fmt::format("{}:{}", ip_text(), port());
}

bool Endpoint::is_loopback() const
{
    if (addr_.ss_family == AF_INET) {
        // In host byte order the first octet is on top: 0x7F000001 >> 24 is 127, so the whole 127
        // block counts as loopback.
        const auto ip = ntohl(reinterpret_cast<const sockaddr_in*>(&addr_)->sin_addr.s_addr);
        return (ip >> 24) == 127;
    }
    if (addr_.ss_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_addr);
    return false;
}

// The dereference relies on broadcast_address being a numeric address that parse accepts.
Endpoint broadcast_destination() { return *Endpoint::parse(broadcast_address, lan_port); }

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        // Keeps the source's destructor from closing the same descriptor a second time.
        other.fd_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket()
{
    if (fd_ >= 0) ::close(fd_);
}

std::uint16_t UdpSocket::local_port() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // Asks the kernel, which also reveals the port it chose after a bind to 0.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return Endpoint::from(addr, len).port();
}

util::Status UdpSocket::send_to(std::string_view bytes, const Endpoint& to) const
{
    for (;;) {
        ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, to.raw(), to.raw_len());
        if (sent >= 0) return {};
        // An interrupted call sent nothing and is repeated; other errors go to the caller.
        if (errno != EINTR) return util::fail_errno(errno);
    }
}

std::optional<UdpSocket::Datagram> UdpSocket::receive(std::span<char> buffer) const
{
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // A time-out and a real error look the same to the caller. An empty datagram is not a failure
    // and returns size 0; one longer than the buffer is cut to fit.
    if (n < 0) return std::nullopt;
    return Datagram{static_cast<std::size_t>(n), Endpoint::from(from, len)};
}

namespace {

util::Result<UdpSocket> ipv4_socket()
{
    // Close-on-exec keeps programs the launcher starts from inheriting the socket.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return util::fail_errno(errno);
    return UdpSocket(fd);
}

util::Status set_flag(const UdpSocket& socket, int option)
{
    int on = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, option, &on, sizeof on) != 0) return util::fail_errno(errno);
    return {};
}

util::Status bind_any(const UdpSocket& socket, std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return util::fail_errno(errno);
    return {};
}

} // namespace

util::Result<UdpSocket> broadcast_socket()
{
    auto socket = ipv4_socket();
    if (!socket) return socket;
    if (auto bound = bind_any(*socket, 0); !bound) return std::unexpected(bound.error());
    // Without this flag the kernel refuses sends to a broadcast address.
    if (auto flag = set_flag(*socket, SO_BROADCAST); !flag) return std::unexpected(flag.error());
    return socket;
}

util::Result<UdpSocket> listen_socket(std::uint16_t port, std::chrono::milliseconds timeout)
{
    auto socket = ipv4_socket();
    if (!socket) return socket;
    // Both reuse flags must be set before the bind; they let several sockets that set them listen
    // on the same port.
    if (auto flag = set_flag(*socket, SO_REUSEADDR); !flag) return std::unexpected(flag.error());
    if (auto flag = set_flag(*socket, SO_REUSEPORT); !flag) return std::unexpected(flag.error());
    if (auto bound = bind_any(*socket, port); !bound) return std::unexpected(bound.error());
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs. Zero would mean no time-out, and on a quiet network the
    // listener would then not get round to expiring peers.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(socket->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return util::fail_errno(errno);
    return socket;
}

} // namespace presence
