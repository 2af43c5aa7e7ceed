#pragma once
// What people are told when a request failed. The HTTP client writes each transport failure with
// a lead that names its kind and the server's host ("can't connect to 127.0.0.1: " and then
// libcurl's words), and a refused request ends in a status text ("GET {url}: 503 Service
// Unavailable"); these read an error's text back and give the one sentence for it, saying what
// happened and what to do. The sentence names the host only: a URL with its query is long, runs
// off the window and means nothing to the person reading it. The error's own text stays the
// detail, for a tooltip, the log and support mails.

#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class FailureKind {
    CannotConnect,   // nothing listens, or the network is down
    HostNotFound,    // the name does not resolve
    TimedOut,        // no answer, or not all of it, in time
    Tls,             // the secure connection could not be made (certificate, handshake)
    ConnectionLost,  // the connection broke off before the reply was in
    AccessRefused,   // 401 or 403
    NotFound,        // 404
    TooManyRequests, // 429
    ServerError,     // 500 to 599
    Refused,         // any other 400 to 499
};

struct RequestFailure {
    FailureKind kind = FailureKind::CannotConnect;
    std::string host; // empty when the text names none
    int status = 0;   // for the kinds a status gives

    bool operator==(const RequestFailure&) const = default;
};

// The text of a transport failure: the kind's lead naming the host, then `detail` after ": ".
// Only the transport kinds have a lead.
std::string transport_failure_text(FailureKind kind, std::string_view host, std::string_view detail);

// The first transport lead in an error's text, else a status text that ends it (with the host
// of the last URL before it); none for any other text.
std::optional<RequestFailure> read_failure(std::string_view error_text);

// "Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back."
std::string failure_sentence(const RequestFailure& failure);

// An error's text as the interface shows it: the sentence first, and the text itself as the
// detail when a sentence took its place (empty when the text is shown as it is).
struct ShownFailure {
    std::string sentence;
    std::string detail;
};
ShownFailure shown_failure(std::string_view error_text);

} // namespace net
