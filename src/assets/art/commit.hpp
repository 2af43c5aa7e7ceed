#pragma once
// Committing art into the app's repository folder ".ovra": one GitLab commit that creates or
// updates the staged images and the depth files made for them and deletes the files they make
// stale; and reading an app's current art of one kind back, undecoded.

#include <set>
#include <string>
#include <string_view>

#include "art/records.hpp"
#include "json/value.hpp"
#include "records/catalogue.hpp"
#include "util/error.hpp"

namespace gitlab {
class GitlabClient;
}

namespace assets {

using art::ArtKind;

// "chore(art): update {} via Ovra Launcher" naming the kinds with an image (cover, hero, icon in
// that order) and "3D depth map" (one depth set) or "3D depth maps" (more).
std::string commit_message(const art::ArtPayload& payload);

// GitLab's commit form {"branch", "commit_message", "actions"} for the payload against the names
// the folder holds now: "update" for a name that exists, else "create" (Base64 content), and
// "delete" for the other extensions of an image's kind, for the depth files of a kind given an
// image but no depth set, and for the depth files of a depth set's kind that the set lacks.
json::Value commit_art_files(std::string_view branch, const std::set<std::string>& existing,
                             const art::ArtPayload& payload);

// Lists ".ovra" on the app's branch, then commits; the new commit's short id.
util::Result<std::string> commit_art(const gitlab::GitlabClient& client, const CatalogApp& app,
                                     const art::ArtPayload& payload);

// The app's art of one kind as stored: ".ovra/{kind}.{ext}" for png, jpg, then jpeg; a 404 tries
// the next, any other error is returned at once. "not signed in" without a client; "this app has
// no {kind} in its repo" when all three are missing.
util::Result<std::string> fetch_repo_art(const gitlab::GitlabClient* client, const CatalogApp& app, ArtKind kind);

} // namespace assets
