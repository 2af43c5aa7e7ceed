/*
 * Turns a SocialError into text in two forms: a sentence for people and a compact form for logs.
 * Both visit the variant with one lambda per kind, so a kind added to the variant without its
 * lambda here stops compiling. For people, the server's own words win when they aren't blank, and
 * fixed sentences fill in otherwise.
 */
#include "social/error.hpp"

#include <fmt/format.h>

#include "json/cursor.hpp"
#include "net/http.hpp"

namespace social {

namespace {

// Empty text counts as blank too, since the search then finds nothing.
bool is_blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Puts the call operators of several lambdas into one overload set, from which std::visit picks by
// the type held.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

std::string option_text(const std::optional<std::string>& text)
{
    return text ? fmt::format("Some({})", json::quote_debug(*text)) : "None";
}

template <class N>
std::string option_number(const std::optional<N>& number)
{
    // Tests presence, not value: a retry_after of 0 prints Some(0), not None.
    return number ? fmt::format("Some({})", *number) : "None";
}

} // namespace

std::optional<std::uint16_t> SocialError::refused_status() const
{
    if (const auto* refused = get<Refused>()) return refused->status;
    return std::nullopt;
}

std::string SocialError::user_text() const
{
    // The return types are spelled out because std::visit needs one common type, and a bare
    // literal would give const char*.
    return std::visit(
        Visitor{
            [](const Offline&) -> std::string { return "Couldn't reach the server."; },
            [](const Unauthorized&) -> std::string { return "Not signed in to the server."; },
            [](const Forbidden& e) -> std::string {
                // The blank check keeps the sentence from being empty when the server sends "" or
                // only spaces.
                if (e.message && !is_blank(*e.message)) return *e.message;
                return "Not allowed.";
            },
            [](const RateLimited&) -> std::string { return "Slow down a little and try again."; },
            [](const Refused& e) -> std::string {
                if (e.message && !is_blank(*e.message)) return *e.message;
                std::string code = e.code;
                for (char& c : code)
                    if (c == '_') c = ' ';
                // Checked after the underscores are replaced, so "not_found" gives "not found",
                // while "__" turns blank and falls through to the status.
                if (!is_blank(code)) return code;
                // Neither a message nor a code: the status is all there is to say.
                auto phrase = net::reason_phrase(e.status);
                if (phrase) return fmt::format("The server refused the request (HTTP {} {}).", e.status, *phrase);
                return fmt::format("The server refused the request (HTTP {}).", e.status);
            },
            [](const Banned&) -> std::string { return "Your account is suspended."; },
        },
        kind);
}

std::string SocialError::debug_text() const
{
    return std::visit(Visitor{
                          [](const Offline&) -> std::string { return "Offline"; },
                          [](const Unauthorized&) -> std::string { return "Unauthorized"; },
                          [](const Forbidden& e) { return fmt::format("Forbidden({})", option_text(e.message)); },
                          [](const RateLimited& e) {
                              return fmt::format("RateLimited({})", option_number(e.retry_after));
                          },
                          [](const Refused& e) {
                              // Doubled braces are fmt's escape for one literal brace.
                              return fmt::format("Refused {{ status: {}, code: {}, message: {} }}", e.status,
                                                 json::quote_debug(e.code), option_text(e.message));
                          },
                          [](const Banned& e) { return fmt::format("Banned({})", option_number(e.until)); },
                      },
                      kind);
}

} // namespace social
