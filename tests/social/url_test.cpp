/*
 * Checks which server URLs may be given a token: https to any host, and plain http only when the
 * host is this machine. The table runs is_secure_url and is_loopback_url side by side; the other
 * tests look at the parsed URL beneath them.
 */
#include <gtest/gtest.h>

#include "social/url.hpp"

namespace {

struct UrlCase {
    const char* url;
    bool secure;
    bool loopback;
};

TEST(UrlSafety, WhereATokenMayGo)
{
    const UrlCase cases[] = {
        {"https://server.ovra.gg", true, false},
        {"HTTPS://server.ovra.gg/v1", true, false},
        {"https://localhost:8443", true, true},
        {"http://localhost:8080", true, true},
        {"http://LocalHost", true, true},
        {"http://127.0.0.1", true, true},
        {"http://127.0.0.2", true, true},
        {"http://127.255.255.254:9", true, true},
        {"http://[::1]:9000", true, true},
        {"http://192.168.1.5", false, false},
        {"http://128.0.0.1", false, false},
        {"http://[::ffff:127.0.0.1]", false, false},
        {"http://localhost.example.com", false, false},
        {"http://127.0.0.1.example.com", false, false},
        {"ftp://127.0.0.1", false, false},
        {"ws://localhost", false, false},
        {"https://", false, false},
        {"server.ovra.gg", false, false},
        {"", false, false},
        {"not a url", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(social::is_secure_url(c.url), c.secure) << c.url;
        EXPECT_EQ(social::is_loopback_url(c.url), c.loopback) << c.url;
    }
}

TEST(UrlSafety, LoopbackHostTakesTheParsedHost)
{
    auto v6 = social::parse_url("http://[::1]:9000/x?y=1");
    ASSERT_TRUE(v6);
    // The brackets of an IPv6 host stay on after parsing, so the loopback check must expect them.
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->query, "y=1");
    EXPECT_TRUE(social::is_loopback_host(*v6));

    social::ParsedUrl no_host{"http", std::nullopt, std::nullopt};
    EXPECT_FALSE(social::is_loopback_host(no_host));
}

TEST(UrlSafety, ParseFailureGivesTheParsersWords)
{
    auto bad = social::parse_url("http://x/?a=\x01");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().message().empty());
    auto none = social::parse_url("http://x/");
    // A URL without '?' has no query at all, which differs from an empty one.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->query.has_value());
}

} // namespace
