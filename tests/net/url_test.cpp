/*
 * Runs the URL helpers over inputs and the results wanted from them: two encoders that leave
 * different bytes bare, the parser, the origin comparison and the lane key that groups requests by
 * server. The table tests loop over a local array and print the row's input on a mismatch, so a
 * new rule usually means one more row. The origin test compares parsed URLs, so it relies on the
 * parser's default ports as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/server_lane.hpp"
#include "net/url.hpp"

namespace {

TEST(UrlEncoding, PercentEncodeKeepsOnlyTheUnreservedAndTheAskedBytes)
{
    struct Case {
        std::string text;
        std::string keep;
        std::string want;
    };
    // Escaping works byte by byte: the ellipsis is three bytes in UTF-8 and gives %E2%80%A6. The
    // row with a NUL passes its length, 5, because a plain literal would end at the NUL. Input is
    // never taken as already encoded; "%41" survives only because its row asks to keep the percent
    // sign.
    const Case cases[] = {
        {"", "", ""},
        {"a-b_c.d~e", "", "a-b_c.d~e"},
        {"AZaz09", "", "AZaz09"},
        {"group/sub group/app", "", "group%2Fsub%20group%2Fapp"},
        {"100% …", "", "100%25%20%E2%80%A6"},
        {"a+b&c=d?e#f", "", "a%2Bb%26c%3Dd%3Fe%23f"},
        {"*'()!", "", "%2A%27%28%29%21"},
        {std::string("n\0l\r\n", 5), "", "n%00l%0D%0A"},
        {"\xff\x80", "", "%FF%80"},
        {"first.last+launcher@mail.ovra.gg", "@", "first.last%2Blauncher@mail.ovra.gg"},
        {"a@b/c:d", "@/:", "a@b/c:d"},
        {"A+z", "+", "A+z"},
        {"%41", "A%", "%41"},
        {"é", "\xc3", "\xc3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::percent_encode(c.text, c.keep), c.want) << c.text;
}

TEST(UrlEncoding, FormEncodeUsesTheFormAlphabet)
{
    struct Case {
        const char* text;
        const char* want;
    };
    // A space turns into a plus, so a real plus has to become %2B to stay distinct: "a+b %20"
    // gives "a%2Bb+%2520". The star stays bare and the tilde is escaped, the reverse of
    // percent_encode.
    const Case cases[] = {
        {"", ""},
        {"http://127.0.0.1:47613/callback", "http%3A%2F%2F127.0.0.1%3A47613%2Fcallback"},
        {"Ovra Launcher on linux", "Ovra+Launcher+on+linux"},
        {"a*b-c.d_e~f", "a*b-c.d_e%7Ef"},
        {"a+b %20", "a%2Bb+%2520"},
        {"  ", "++"},
        {"read_user openid", "read_user+openid"},
        {"ü", "%C3%BC"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::form_encode(c.text), c.want) << c.text;
}

TEST(UrlEncoding, LongTextsEncodeWhole)
{
    // Each space grows to three bytes, so 300000 of them must give exactly 900000.
    std::string text(300000, ' ');
    std::string encoded = net::percent_encode(text);
    ASSERT_EQ(encoded.size(), 900000u);
    EXPECT_EQ(encoded.substr(0, 6), "%20%20");
}

TEST(UrlParsing, PartsOfAUrl)
{
    // The scheme is lowercased while the host keeps its spelling, and the fragment ends up in
    // neither path nor query.
    auto u = net::parse_url("HTTPS://Git.Example:8443/api/v4?x=1&y=a%20b#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "Git.Example");
    EXPECT_EQ(u->port, "8443");
    EXPECT_EQ(u->path, "/api/v4");
    EXPECT_EQ(u->query, "x=1&y=a%20b");

    auto plain = net::parse_url("http://localhost");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, "80");
    EXPECT_EQ(plain->path, "/");
    EXPECT_FALSE(plain->query);

    // Parsing succeeds without a host, yet both checks below refuse the URL, even though its path
    // lies under the given base.
    auto file = net::parse_url("file:///tmp/x");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->host);
    EXPECT_FALSE(net::is_allowed_url("file:///tmp/x"));
    EXPECT_FALSE(net::url_within("file:///tmp/x", "file:///tmp"));

    auto bad = net::parse_url("not a url");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().message().empty());
}

TEST(UrlParsing, GivenPortsAndSchemesLibcurlCannotFetch)
{
    using enum net::UrlSchemes;
    struct Case {
        const char* url;
        net::UrlSchemes schemes;
        bool parses;
        const char* scheme = "";
        const char* port = "";
        bool port_given = false;
    };
    // Port 443 reads the same whether written or filled in; only port_given tells the two apart.
    const Case cases[] = {
        {"https://g.example/x", Known, true, "https", "443", false},
        {"https://g.example:443/x", Known, true, "https", "443", true},
        {"http://[::1]:9000/", Known, true, "http", "9000", true},
        {"x-ovra://g.example:81/x", Known, false},
        {"x-ovra://g.example:81/x", Any, true, "x-ovra", "81", true},
        {"X-Ovra://g.example/x", Any, true, "x-ovra", "", false}, // no default port known
        {"not a url", Any, false},
    };
    for (const auto& c : cases) {
        const auto u = net::parse_url(c.url, c.schemes);
        ASSERT_EQ(u.has_value(), c.parses) << c.url;
        if (!u) continue;
        EXPECT_EQ(u->scheme, c.scheme) << c.url;
        EXPECT_EQ(u->port, c.port) << c.url;
        EXPECT_EQ(u->port_given, c.port_given) << c.url;
    }
}

TEST(ServerLane, OneLanePerServer)
{
    struct Case {
        std::string a, b;
        bool same;
    };
    // Host case and a written default port don't split a lane, but another port, scheme or host
    // does.
    const Case cases[] = {
        {"https://gitlab.example/api/v4/projects/1", "https://gitlab.example/uploads/x.png", true},
        {"https://GitLab.Example/a", "https://gitlab.example:443/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
        {"http://gitlab.example/a", "https://gitlab.example/a", false},
        {"https://gitlab.example/a", "https://storage.example/a", false},
    };
    for (const auto& c : cases) {
        const util::JobLane a = net::server_lane(c.a), b = net::server_lane(c.b);
        EXPECT_EQ(a.key == b.key, c.same) << a.key << " / " << b.key;
        EXPECT_EQ(a.width, net::fetches_per_server);
    }
}

TEST(UrlParsing, SameOrigin)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://g.example/x", "https://G.EXAMPLE/y?z", true},
        {"https://g.example/", "https://g.example:443/", true},
        {"https://g.example/", "http://g.example/", false},
        {"https://g.example/", "https://g.example:8443/", false},
        {"https://g.example/", "https://h.example/", false},
    };
    for (const auto& c : cases) {
        auto a = net::parse_url(c.a);
        auto b = net::parse_url(c.b);
        // Both must have parsed before they are dereferenced below.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(net::same_origin(*a, *b), c.same) << c.a << " " << c.b;
    }
}

} // namespace
