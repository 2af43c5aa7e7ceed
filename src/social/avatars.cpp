/*
 * Reads the catalogue of pictures from JSON through three nested tables: the catalogue lists
 * packs, and a pack lists its pictures. The first call for the catalogue therefore builds the
 * inner tables too, and read_avatar_packs applies the outermost one to a whole body.
 */
#include "social/avatars.hpp"

// The readers are never destroyed: a worker may still read while the program ends.

namespace social {

const json::Record<Gamerpic>& gamerpic_reader()
{
    static const auto& reader = *new json::Record<Gamerpic>{"struct Gamerpic", {
        json::required("id", &Gamerpic::id),
        json::required("url", &Gamerpic::url),
    }};
    return reader;
}

const json::Record<AvatarPack>& avatar_pack_reader()
{
    // Values may also come as a plain array in field order, so keep these entries in the order of
    // the struct: a swap of "id" and "name" would still compile, both being strings.
    static const auto& reader = *new json::Record<AvatarPack>{"struct AvatarPack", {
        json::required("id", &AvatarPack::id),
        json::required("name", &AvatarPack::name),
        json::defaulted("description", &AvatarPack::description),
        json::defaulted("availability", &AvatarPack::availability),
        json::defaulted("available", &AvatarPack::available),
        json::defaulted("avatars", &AvatarPack::avatars, json::list(gamerpic_reader())),
    }};
    return reader;
}

const json::Record<AvatarPacks>& avatar_packs_reader()
{
    static const auto& reader = *new json::Record<AvatarPacks>{"struct AvatarPacks", {
        json::defaulted("packs", &AvatarPacks::packs, json::list(avatar_pack_reader())),
        json::optional_defaulted("current", &AvatarPacks::current),
        json::optional_defaulted("provider_avatar_url", &AvatarPacks::provider_avatar_url),
    }};
    return reader;
}

util::Result<AvatarPacks> read_avatar_packs(std::string_view body) { return json::read(body, avatar_packs_reader()); }

} // namespace social
