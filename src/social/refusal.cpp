/*
 * Turns a refused HTTP reply into a SocialError. refusal_error reads the Retry-After value and the
 * JSON body first, then lets the status choose the kind of error, with the body adding details
 * such as a message or the end of a ban. Neither input can make it fail: an unreadable body or
 * wait time only leaves those details empty.
 */
#include "social/refusal.hpp"

#include <charconv>

#include "json/read.hpp"

namespace social {

namespace {

const json::Record<ErrorBody>& error_body_reader()
{
    static const json::Record<ErrorBody> reader{"struct ErrorBody",
                                                {
                                                    json::defaulted("error", &ErrorBody::error),
                                                    json::optional("message", &ErrorBody::message),
                                                    json::optional("until", &ErrorBody::until),
                                                    json::optional("field", &ErrorBody::field),
                                                }};
    return reader;
}

} // namespace

ErrorBody read_error_body(std::string_view body)
{
    auto read = json::read(body, error_body_reader());
    // The body may not be JSON at all, such as a proxy's HTML page; the empty record still lets
    // the status decide.
    if (!read) return ErrorBody{};
    return std::move(*read);
}

// Accepts only a count of seconds: " +120 " gives 120, while the date form of the header, "-5" and
// "1.5" give none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value)
{
    for (char c : value) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the
        // comparison.
        auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    // std::from_chars takes no plus sign, so one is dropped here. A second one fails the digit
    // check, and a lone "+" leaves nothing and is refused next.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t seconds = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The text is all digits by now, so what fails here is a number above the 64-bit range, such
    // as 18446744073709551616.
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return seconds;
}

// An absent or unlisted field keeps the general "That", so the sentence still reads well when the
// server names a new field.
std::string moderation_sentence(const std::optional<std::string>& field)
{
    std::string_view label = "That";
    if (field) {
        if (*field == "username") label = "That username";
        else if (*field == "display_name") label = "That display name";
        else if (*field == "bio") label = "Your bio";
        else if (*field == "status_message") label = "Your status";
        else if (*field == "showcase_title") label = "The showcase title";
    }
    return fmt::format("{} has language that isn't allowed here. Please reword it.", label);
}

SocialError refusal_error(int status, const std::optional<std::string>& retry_after, std::string_view body)
{
    std::optional<std::uint64_t> seconds;
    if (retry_after) seconds = parse_retry_after(*retry_after);
    ErrorBody error = read_error_body(body);
    // Must come before the returns below, which move the message out. A 403 with "inappropriate"
    // and field "bio" thus becomes Forbidden with a sentence starting "Your bio".
    if (error.error == "inappropriate") error.message = moderation_sentence(error.field);

    if (status == 401) return SocialError::Unauthorized{};
    // Has to precede the plain 403 case, which would otherwise swallow bans and lose their end
    // time.
    if (status == 403 && error.error == "banned") return SocialError::Banned{error.until};
    if (status == 403) return SocialError::Forbidden{std::move(error.message)};
    if (status == 429) return SocialError::RateLimited{seconds};
    if (status >= 500) return SocialError::Offline{};
    // Whatever is left, such as 400, 404 or 409, keeps its status and the server's error code so
    // callers can tell the cases apart.
    return SocialError::Refused{static_cast<std::uint16_t>(status), std::move(error.error), std::move(error.message)};
}

} // namespace social
