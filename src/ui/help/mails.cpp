/*
 * Builds mailto: links that open a mail already filled in for a given address. Both mail builders
 * place the version line under a "---" rule, and the support mail may add an error after it. They
 * pass plain text to mailto_url, which alone does the line-end conversion and the
 * percent-encoding, so callers must not escape anything themselves.
 */
#include "ui/help/mails.hpp"

#include <fmt/format.h>

#include "main/check.hpp"
#include "net/url.hpp"
#include "platform/platform.hpp"
#include "util/text.hpp"

namespace help {
namespace {

constexpr std::size_t max_detail_chars = 600;

// The first `count` code points of the text.
std::string first_chars(std::string_view text, std::size_t count)
{
    std::string out;
    std::size_t pos = 0;
    // decode_utf8 moves pos past the code point it reads, so the cut can't fall inside a
    // multi-byte character.
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) util::append_utf8(out, util::decode_utf8(text, pos));
    return out;
}

std::string crlf_line_ends(std::string_view body)
{
    std::string lf;
    lf.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Dropping the CR of a CRLF pair first keeps the second pass from writing it twice:
        // "a\r\nb\n" becomes "a\nb\n", then "a\r\nb\r\n". A CR with no LF after it is kept.
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        lf.push_back(body[i]);
    }
    std::string out;
    out.reserve(lf.size() + lf.size() / 8);
    for (char c : lf) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string version_line()
{
    return fmt::format("Ovra Launcher {} · {} {}", launcher::LAUNCHER_VERSION,
                       platform::os_label(platform::this_machine.os), platform::cpu_label(platform::this_machine.cpu));
}

std::string bug_report_mail(std::string_view address)
{
    std::string body = "What happened:\n\n\nWhat you expected to happen:\n\n\nSteps to make it happen again:\n1. \n\n---\n" +
                       version_line() + "\n";
    return mailto_url(address, "Bug report: Ovra Launcher", body);
}

std::string support_mail(std::string_view address, const std::optional<std::string>& subject,
                         const std::optional<std::string>& detail)
{
    std::string body = "Hi,\n\n\n\n---\n" + version_line();
    if (detail) {
        std::string_view trimmed = util::trim(*detail);
        if (!trimmed.empty()) {
            body += "\nError: ";
            // The limit counts code points, not bytes, to match first_chars.
            if (util::char_count(trimmed) <= max_detail_chars)
                body += trimmed;
            else
                body += first_chars(trimmed, max_detail_chars) + "…";
        }
    }
    return mailto_url(address, subject ? std::string_view(*subject) : std::string_view("Ovra Launcher support"), body);
}

std::string mailto_url(std::string_view address, std::string_view subject, std::string_view body)
{
    return fmt::format("mailto:{}?subject={}&body={}", net::percent_encode(address, "@"),
                       net::percent_encode(subject), net::percent_encode(crlf_line_ends(body)));
}

} // namespace help
