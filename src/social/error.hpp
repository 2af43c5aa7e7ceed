#pragma once
// The failure of any request to the social server: one of six kinds, each with the sentence the
// interface shows for it. The hub decides retries and back-off from the kind (and, for Refused,
// the status); nothing here retries.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace social {

struct SocialError {
    // The server did not answer, or gave no usable answer (a transport failure, a status of 500
    // or more, a reply too large or not the expected record).
    struct Offline {
        bool operator==(const Offline&) const = default;
    };
    // The server did not accept the request's credentials (401).
    struct Unauthorized {
        bool operator==(const Unauthorized&) const = default;
    };
    // The request is not allowed (403): the server's message, or the moderation sentence.
    struct Forbidden {
        std::optional<std::string> message;
        bool operator==(const Forbidden&) const = default;
    };
    // Too many requests (429), with the seconds of the retry-after header when it gave a plain
    // number; the server's value as sent, 0 included.
    struct RateLimited {
        std::optional<std::uint64_t> retry_after;
        bool operator==(const RateLimited&) const = default;
    };
    // Any other refusal: the HTTP status, the server's error code ("" without one) and message.
    struct Refused {
        std::uint16_t status = 0;
        std::string code;
        std::optional<std::string> message;
        bool operator==(const Refused&) const = default;
    };
    // The account is suspended (403 with the error "banned"), until this Unix time when known.
    struct Banned {
        std::optional<std::int64_t> until;
        bool operator==(const Banned&) const = default;
    };

    using Kind = std::variant<Offline, Unauthorized, Forbidden, RateLimited, Refused, Banned>;
    Kind kind;

    SocialError(Kind k = Offline{}) : kind(std::move(k)) {}
    SocialError(Offline k) : kind(k) {}
    SocialError(Unauthorized k) : kind(k) {}
    SocialError(Forbidden k) : kind(std::move(k)) {}
    SocialError(RateLimited k) : kind(k) {}
    SocialError(Refused k) : kind(std::move(k)) {}
    SocialError(Banned k) : kind(k) {}

    template <class K>
    bool is() const
    {
        return std::holds_alternative<K>(kind);
    }
    template <class K>
    const K* get() const
    {
        return std::get_if<K>(&kind);
    }
    // The status of a Refused error, else none.
    std::optional<std::uint16_t> refused_status() const;

    // The sentence for people; never empty.
    std::string user_text() const;
    // The kind's name followed by its data, for log lines: Offline, Forbidden(Some("…")),
    // RateLimited(None), Refused { status: 404, code: "not_found", message: None }, Banned(Some(1700000000)).
    std::string debug_text() const;

    bool operator==(const SocialError&) const = default;
};

// What every social request gives: its value or one SocialError.
template <class T>
using SocialResult = std::expected<T, SocialError>;

} // namespace social
