#pragma once
// Certificates a test makes for itself: an authority of its own and servers it signs, in PEM.

#include <optional>
#include <string>

namespace test {

struct Pem {
    std::string certificate;
    std::string key;
};

// A certificate for `common_name` with `alt_name` ("IP:127.0.0.1", "DNS:x"), signed by `issuer`;
// without an issuer, an authority of its own.
Pem make_certificate(const std::string& common_name, const std::optional<std::string>& alt_name, const Pem* issuer,
                     long serial);

// The file name an authority takes in a hashed folder (SSL_CERT_DIR, c_rehash): "1a2b3c4d.0".
std::string hashed_name(const Pem& authority);

} // namespace test
