#pragma once
// An app's current art of one kind, read undecoded from its repository's ".ovra" folder: for
// the depth previews and the art-3d command.

#include <string>

#include "art/records.hpp"
#include "main/catalogue.hpp"
#include "util/error.hpp"

namespace gitlab {
class GitlabClient;
}

namespace launcher {

// ".ovra/{kind}.png", ".jpg", then ".jpeg" on the app's branch: the first found; a 404 tries the
// next, any other error is the result. "not signed in" without a client; "this app has no {kind}
// in its repo" when none of the three is there.
util::Result<std::string> fetch_repo_art(const gitlab::GitlabClient* client, const CatalogApp& app, art::ArtKind kind);

} // namespace launcher
