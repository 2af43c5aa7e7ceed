#pragma once
// The support and bug-report mails as mailto: links. The launcher has no feedback endpoint of its
// own, so both open the user's mail program on a prepared message to the support address.

#include <optional>
#include <string>
#include <string_view>

namespace help {

// "Ovra Launcher {version} · {os} {cpu}" for the running build.
std::string version_line();

std::string bug_report_mail(std::string_view address);
// No subject: "Ovra Launcher support". A detail (trimmed, at most 600 characters, else cut with
// "…") becomes the last line "Error: {detail}"; one that is only white space adds nothing.
std::string support_mail(std::string_view address, const std::optional<std::string>& subject,
                         const std::optional<std::string>& detail);

// Line ends of the body become CRLF; the address keeps "@" and ".", the subject and body keep
// only the unreserved characters.
std::string mailto_url(std::string_view address, std::string_view subject, std::string_view body);

} // namespace help
