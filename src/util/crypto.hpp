#pragma once
// SHA-256, random bytes and Base64, all from OpenSSL's libcrypto.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A digest fed piece by piece as data arrives (a download feeds every chunk once).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> data);
    void update(std::string_view data);
    // Ends the digest; the object starts afresh afterwards.
    Sha256Digest finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

Sha256Digest sha256(std::string_view data);

// Two lower-case hexadecimal digits per byte, no separators.
std::string to_hex(std::span<const std::uint8_t> bytes);
std::string to_hex(std::string_view bytes);

// Bytes from the operating system's random source.
Result<std::string> random_bytes(std::size_t count);

// Base64 with "+/" and "=" padding.
std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);
// Base64 with "-_" and no padding (PKCE, tokens in URLs).
std::string base64url_encode(std::string_view bytes);
Result<std::string> base64url_decode(std::string_view text);

} // namespace util
