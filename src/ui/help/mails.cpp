#include "ui/help/mails.hpp"

#include <fmt/format.h>

#include "main/check.hpp"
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
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) util::append_utf8(out, util::decode_utf8(text, pos));
    return out;
}

std::string crlf_line_ends(std::string_view body)
{
    std::string lf;
    lf.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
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
    return fmt::format("mailto:{}?subject={}&body={}", percent_encode_keeping(address, "@."),
                       percent_encode_keeping(subject, ""), percent_encode_keeping(crlf_line_ends(body), ""));
}

std::string percent_encode_keeping(std::string_view text, std::string_view extra)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string_view kept_extra = extra.substr(0, 2);
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved || kept_extra.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

} // namespace help
