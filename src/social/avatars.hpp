#pragma once
// The gamerpic catalogue the profile picture page shows: the packs offered to the user, each
// with its pictures. Read only; also read as arrays of their values in field order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "util/error.hpp"

namespace social {

// One picture ("struct Gamerpic"): both required.
struct Gamerpic {
    std::string id;
    std::string url;
    bool operator==(const Gamerpic&) const = default;
};

// One pack ("struct AvatarPack"): id and name required.
struct AvatarPack {
    std::string id;
    std::string name;
    std::string description;
    std::string availability; // how the pack can be had, in the server's words
    bool available = true;    // whether the user may use its pictures now
    std::vector<Gamerpic> avatars;
    bool operator==(const AvatarPack&) const = default;
};

// The reply of the gamerpic catalogue ("struct AvatarPacks"); every key may be absent.
struct AvatarPacks {
    std::vector<AvatarPack> packs;
    std::optional<std::string> current;             // the gamerpic the user has chosen
    std::optional<std::string> provider_avatar_url; // the picture of the account signed in with
    bool operator==(const AvatarPacks&) const = default;
};

const json::Record<Gamerpic>& gamerpic_reader();
const json::Record<AvatarPack>& avatar_pack_reader();
const json::Record<AvatarPacks>& avatar_packs_reader();

util::Result<AvatarPacks> read_avatar_packs(std::string_view body);

} // namespace social
