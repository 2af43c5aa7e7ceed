#pragma once
// `ovra-launcher art-3d [--dry-run] [app-id …]`: gives the catalogue's apps their depth art.
// For each chosen app (all without ids, in catalogue order) the cover and the hero are read
// from the app's repository, run through the depth tools, and the outputs committed in one
// commit; with --dry-run everything but the commit (and its publishing sign-in) happens.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "art/records.hpp"
#include "records/catalogue.hpp"
#include "util/error.hpp"

struct Config;
namespace account {
class GitlabAuth;
}
namespace gitlab {
class GitlabClient;
}

namespace launcher {

// The depth files made for one app, per kind, in the order cover, hero.
using DepthSets = std::vector<std::pair<art::ArtKind, std::vector<art::DepthFile>>>;

// What the command asks of GitLab beyond reading; the entry passes the real ones.
struct Art3dServices {
    // Publishing access (may ask for approval in the browser).
    std::function<util::Result<std::shared_ptr<account::GitlabAuth>>(const Config&)> sign_in_for_publishing;
    // One commit of the depth files into the app's repository: its short id.
    std::function<util::Result<std::string>(const gitlab::GitlabClient&, const CatalogApp&, const DepthSets&)> commit;
};
Art3dServices art3d_services();

// The arguments after "art-3d". Per-app lines go to `out`; the error comes back for the entry to
// print ("{} app(s) failed" when any app failed).
util::Status art3d_command(const std::vector<std::string>& args, const Art3dServices& services, std::FILE* out);
util::Status art3d_command(const std::vector<std::string>& args);

} // namespace launcher
