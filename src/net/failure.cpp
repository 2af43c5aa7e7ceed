/*
 * Writes the text of a failed transfer and reads such texts back into a kind, a host and a status,
 * from which a sentence for people is built. The table of leads serves both directions:
 * transport_failure_text puts a lead in front of the host, and read_failure looks for the same
 * words, also when callers have put their own parts before them. Without a lead, the last part of
 * the text is tried as a status text. shown_failure runs the whole path and falls back to the
 * unchanged text. No state is kept between calls.
 */
#include "net/failure.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "net/http.hpp"
#include "net/url.hpp"

namespace net {

namespace {

// One row for both writing and reading. The words end in a space because the host is taken from
// the very next character.
struct Lead {
    FailureKind kind;
    std::string_view words; // followed by the host
};

// The leads the HTTP client writes, each ending right before the host. A host never holds
// ": " (an IPv6 literal keeps its brackets), so the host ends there or at the end of the text.
constexpr std::array<Lead, 5> leads = {{
    {FailureKind::CannotConnect, "can't connect to "},
    {FailureKind::HostNotFound, "can't find the host "},
    {FailureKind::TimedOut, "timed out waiting for "},
    {FailureKind::Tls, "no secure connection to "},
    {FailureKind::ConnectionLost, "lost the connection to "},
}};

// Joins the parts of an error chain. host_after and last_url_host cut at it too, so writing and
// reading must use the same one.
constexpr std::string_view separator = ": ";

// Where the lead begins a part of the chain: at the start or right after ": ".
std::optional<std::size_t> find_lead(std::string_view text, std::string_view words)
{
    // A match in the middle of a part is passed over and the search goes on one character later.
    // In "update failed: can't connect to h: refused" the match at 15 counts, since ": " stands at
    // 13.
    for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1))
        if (at == 0 || (at >= separator.size() && text.substr(at - separator.size(), separator.size()) == separator))
            return at;
    return std::nullopt;
}

std::string host_after(std::string_view text, std::size_t from)
{
    // Without a separator, find gives npos and substr takes the whole rest, so a text that ends in
    // the host works too.
    std::string_view rest = text.substr(from);
    return std::string(rest.substr(0, rest.find(separator)));
}

// The host of the last http(s) URL in the text; empty without one.
std::string last_url_host(std::string_view text)
{
    // Both schemes are searched from the end and the later hit wins, whichever scheme it has.
    std::size_t at = std::string_view::npos;
    for (std::string_view scheme : {"https://", "http://"}) {
        const std::size_t found = text.rfind(scheme);
        if (found != std::string_view::npos && (at == std::string_view::npos || found > at)) at = found;
    }
    if (at == std::string_view::npos) return {};
    std::string_view url = text.substr(at);
    url = url.substr(0, std::min(url.find(' '), url.find(separator)));
    auto parsed = parse_url(url);
    if (!parsed || !parsed->host) return {};
    return *parsed->host;
}

// "503 Service Unavailable" as net::status_text writes it, 400 to 599 only.
std::optional<int> error_status(std::string_view tail)
{
    // The size check comes first, as it makes reading tail[3] valid.
    if (tail.size() < 5 || tail[3] != ' ') return std::nullopt;
    int status = 0;
    auto [end, ec] = std::from_chars(tail.data(), tail.data() + 3, status);
    if (ec != std::errc() || end != tail.data() + 3 || status < 400 || status > 599) return std::nullopt;
    // The whole tail must match, so "404 files copied" is no status, while "404 Not Found" is.
    if (tail != status_text(status)) return std::nullopt;
    return status;
}

FailureKind status_kind(int status)
{
    // The single codes go before the range. Whatever is left is 400 to 499, because error_status
    // lets nothing outside 400 to 599 through.
    if (status == 401 || status == 403) return FailureKind::AccessRefused;
    if (status == 404) return FailureKind::NotFound;
    if (status == 429) return FailureKind::TooManyRequests;
    if (status >= 500) return FailureKind::ServerError;
    return FailureKind::Refused;
}

} // namespace

std::string transport_failure_text(FailureKind kind, std::string_view host, std::string_view detail)
{
    for (const Lead& lead : leads)
        if (lead.kind == kind) return fmt::format("{}{}{}{}", lead.words, host, separator, detail);
    // Kinds that come from a status have no row in the table, so their detail goes out alone.
    return std::string(detail);
}

std::optional<RequestFailure> read_failure(std::string_view text)
{
    // The lead that stands first in the text wins, not the first in the table: "lost the
    // connection to a: can't connect to b: x" gives ConnectionLost and host a.
    std::optional<std::size_t> first;
    const Lead* found = nullptr;
    for (const Lead& lead : leads) {
        auto at = find_lead(text, lead.words);
        if (at && (!first || *at < *first)) {
            first = at;
            found = &lead;
        }
    }
    if (found) return RequestFailure{found->kind, host_after(text, *first + found->words.size()), 0};

    const std::size_t last = text.rfind(separator);
    if (last == std::string_view::npos) return std::nullopt;
    auto status = error_status(text.substr(last + separator.size()));
    if (!status) return std::nullopt;
    return RequestFailure{status_kind(*status), last_url_host(text.substr(0, last)), *status};
}

std::string failure_sentence(const RequestFailure& failure)
{
    // The space belongs to the name, so without a host the sentence reads "the server" with no gap
    // before the punctuation.
    const std::string name = failure.host.empty() ? std::string() : " " + failure.host;
    const std::string server = "the server" + name; // within the sentence
    const std::string Server = "The server" + name; // at its start
    switch (failure.kind) {
    case FailureKind::CannotConnect:
        return fmt::format("Can't connect to {}; check that you're online, or try again once it's back.", server);
    case FailureKind::HostNotFound:
        return fmt::format("Can't find {}; check that you're online and that its address in your config is right.",
                           server);
    case FailureKind::TimedOut: return fmt::format("{} took too long to answer; try again in a moment.", Server);
    case FailureKind::Tls:
        return fmt::format("Couldn't make a secure connection to {}; check the computer's date and time, or ask the "
                           "server's administrator about its certificate.",
                           server);
    case FailureKind::ConnectionLost:
        return fmt::format("The connection to {} broke off; try again in a moment.", server);
    case FailureKind::AccessRefused:
        return fmt::format("{} refused access; sign in again, or ask the app's maintainers for access.", Server);
    case FailureKind::NotFound:
        return fmt::format("{} doesn't have what the launcher asked for; check the names in your config, or ask the "
                           "app's maintainers.",
                           Server);
    case FailureKind::TooManyRequests:
        return fmt::format("{} is getting too many requests; wait a minute, then try again.", Server);
    case FailureKind::ServerError: return fmt::format("{} has a problem right now; try again in a few minutes.", Server);
    case FailureKind::Refused:
        return fmt::format("{} turned the request down; try again, or contact support if it keeps happening.", Server);
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return fmt::format("Can't reach {}; try again in a moment.", server);
}

ShownFailure shown_failure(std::string_view error_text)
{
    if (auto failure = read_failure(error_text)) return {failure_sentence(*failure), std::string(error_text)};
    return {std::string(error_text), {}};
}

} // namespace net
