// The HTTP client's trust store against a TLS server on loopback whose certificate the test's own
// authority signed: that authority counts when SSL_CERT_FILE or SSL_CERT_DIR names it, as it does
// for the push channel, and not otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "fakes/push_server.hpp"
#include "net/failure.hpp"
#include "net/http.hpp"
#include "support/certificates.hpp"
#include "support/test_support.hpp"

namespace {

using namespace std::chrono_literals;

TEST(HttpTrust, AnAuthorityNamedBySslCertFileOrDirIsTrusted)
{
    test::TempDir dir;
    const test::Pem studio = test::make_certificate("Studio Roots", std::nullopt, nullptr, 1);
    const test::Pem other = test::make_certificate("Other Roots", std::nullopt, nullptr, 2);
    const test::Pem server = test::make_certificate("127.0.0.1", "IP:127.0.0.1", &studio, 3);
    test::write_text(dir / "studio.pem", studio.certificate);
    test::write_text(dir / "other.pem", other.certificate);
    std::filesystem::create_directories(dir / "hashed");
    std::filesystem::create_directories(dir / "other-hashed");
    test::write_text(dir / "hashed" / test::hashed_name(studio), studio.certificate);
    test::write_text(dir / "other-hashed" / test::hashed_name(other), other.certificate);
    test::write_text(dir / "server.pem", server.certificate);
    test::write_text(dir / "server.key", server.key);
    fakes::PushServer tls(0, std::nullopt, fakes::PushServer::Tls{dir / "server.pem", dir / "server.key"});

    const std::string hashed = (dir / "hashed").string();
    struct Case {
        const char* name;
        std::optional<std::string> file; // SSL_CERT_FILE; none: unset
        std::optional<std::string> folder;
        bool trusted;
    };
    const Case cases[] = {
        {"neither set: the system's authorities alone", std::nullopt, std::nullopt, false},
        {"SSL_CERT_FILE names the authority", (dir / "studio.pem").string(), std::nullopt, true},
        {"SSL_CERT_DIR holds it under its hashed name", std::nullopt, hashed, true},
        {"SSL_CERT_DIR lists its folder after a missing one", std::nullopt, (dir / "missing").string() + ":" + hashed,
         true},
        {"both name another authority", (dir / "other.pem").string(), (dir / "other-hashed").string(), false},
        {"a file that isn't there", (dir / "missing.pem").string(), std::nullopt, false},
        {"empty values count as unset", "", "", false},
    };
    for (const auto& c : cases) {
        test::ScopedEnv file("SSL_CERT_FILE", c.file);
        test::ScopedEnv folder("SSL_CERT_DIR", c.folder);
        // A client of its own per case: no connection made under another case's store is reused.
        auto reply = net::HttpClient({.timeout = 10s}).send(net::Request::get(tls.url() + "/v1/info"));
        if (c.trusted) {
            ASSERT_TRUE(reply) << c.name << ": " << reply.error().to_string();
            // The fake's answer to anything but an upgrade: it came over the verified connection.
            EXPECT_EQ(reply->status(), 404) << c.name;
        } else {
            ASSERT_FALSE(reply) << c.name;
            const auto failure = net::read_failure(reply.error().to_string());
            ASSERT_TRUE(failure) << c.name << ": " << reply.error().to_string();
            EXPECT_EQ(failure->kind, net::FailureKind::Tls) << c.name << ": " << reply.error().to_string();
            EXPECT_EQ(failure->host, "127.0.0.1") << c.name;
        }
    }
}

} // namespace
