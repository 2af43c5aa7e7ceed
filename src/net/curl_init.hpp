#pragma once
// Internal to src/net: libcurl's process-wide set-up, done once before the first use of any of
// its functions, and the check for texts that go into a request line or header.

#include <string_view>

namespace net {

void curl_init_once();
// No CR, LF or NUL.
bool header_text_ok(std::string_view text);

} // namespace net
