/*
 * Works out the identity that goes into beacons by trying sources in turn and falling back to a
 * fixed text when none helps. Names come from external programs or the environment and are cleaned
 * before use; the instance id is a truncated SHA-256 over a per-process key, the pid and the
 * clock.
 */
#include "presence/names.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "platform/process.hpp"
#include "presence/beacon.hpp"
#include "util/crypto.hpp"
#include "util/env.hpp"
#include "util/text.hpp"

namespace presence {

namespace {

// Drawn once per process; without a random source the address of a local and the start
// time still differ between processes.
const std::string& hash_key()
{
    // The string is never deleted, so no destructor at exit can pull it from under a running
    // thread.
    static const std::string& key = *new std::string([] {
        if (auto bytes = util::random_bytes(16)) return *bytes;
        std::string fallback(16, '\0');
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto where = reinterpret_cast<std::uintptr_t>(&fallback);
        std::memcpy(fallback.data(), &now, sizeof now);
        std::memcpy(fallback.data() + 8, &where, sizeof where);
        return fallback;
    }());
    return key;
}

void append_le(std::string& out, unsigned __int128 value, std::size_t bytes)
{
    // Least significant byte first: 0x1234 in 4 bytes becomes 34 12 00 00.
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string instance_id()
{
    std::string input = hash_key();
    append_le(input, static_cast<std::uint32_t>(::getpid()), 4);
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock before 1970 would give a negative count, so the time is then left out of the hash
    // input.
    if (since.count() > 0) {
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        append_le(input, static_cast<unsigned __int128>(nanos), 16);
    }
    const auto digest = util::sha256(input);
    // The first 8 digest bytes make the 16 hex digits.
    return util::to_hex(std::span<const std::uint8_t>(digest.data(), 8));
}

std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args)
{
    auto output = platform::command(program).args(args).stdin_null().stderr_null().output();
    if (!output || output->status != 0) return std::nullopt;
    std::string text(util::trim(util::to_valid_utf8(output->out)));
    if (text.empty()) return std::nullopt;
    return text;
}

std::string local_user_name()
{
    std::optional<std::string> found = command_output("id", {"-F"});
    if (!found) found = util::env_text("USER");
    if (!found) found = util::env_text("USERNAME");
    if (!found) return "Someone";
    // Only the first source found is cleaned; when nothing usable remains of it, the later ones
    // are not tried.
    return clean_text(*found, max_name_chars).value_or("Someone");
}

std::string host_name()
{
    std::optional<std::string> found = command_output("scutil", {"--get", "LocalHostName"});
    if (!found) found = command_output("hostname", {});
    if (!found) return "";
    // The suffix is 6 characters long and may repeat: "mac.local.local" becomes "mac".
    std::string name = std::move(*found);
    while (name.ends_with(".local")) name.resize(name.size() - 6);
    return clean_text(name, max_name_chars).value_or("");
}

} // namespace presence
