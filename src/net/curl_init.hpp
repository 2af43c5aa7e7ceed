#pragma once
// Internal to src/net: libcurl's process-wide set-up, done once before the first use of any of
// its functions, and the check for texts that go into a request line or header.

#include <optional>
#include <string>
#include <string_view>

namespace net {

void curl_init_once();
// libcurl's own words when its set-up failed; none once it succeeded.
std::optional<std::string> curl_init_failure();
// No CR, LF or NUL.
bool header_text_ok(std::string_view text);

} // namespace net
