/*
 * Reads one kind of art from an app's repository, trying the file extensions one after another.
 */
#include "main/repo_art.hpp"

#include <fmt/format.h>

#include "gitlab/client.hpp"

namespace launcher {

util::Result<std::string> fetch_repo_art(const gitlab::GitlabClient* client, const CatalogApp& app, art::ArtKind kind)
{
    if (!client) return util::fail("not signed in");
    for (const char* ext : {"png", "jpg", "jpeg"}) {
        auto bytes = client->raw_file(app.project, app.ref, fmt::format(".ovra/{}.{}", art::kind_word(kind), ext));
        // The answer has two layers: an outer error ends the search, while an empty optional
        // inside moves on to the next extension.
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        if (*bytes) return std::move(**bytes);
    }
    return util::failf("this app has no {} in its repo", art::kind_word(kind));
}

} // namespace launcher
