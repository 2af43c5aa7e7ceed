#pragma once
// What a test finds of the machine it runs on.

#include <filesystem>

namespace test {

// Whether this run is inside the private test network that scripts/test makes (OVRA_TEST_NETNS=1),
// where LAN broadcasts reach nothing but this machine.
bool in_test_network();
// The permission bits of a file (0 when it cannot be looked at).
unsigned mode_of(const std::filesystem::path& path);

} // namespace test
