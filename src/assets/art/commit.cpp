/*
 * Turns a set of staged images and depth files into one GitLab commit request, and reads stored
 * art back. commit_art lists the folder first, because that set of names decides between create,
 * update and delete for each file. commit_art_files builds the actions from the names and the
 * payload alone, without network access, and takes its message from commit_message.
 */
#include "assets/art/commit.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "assets/art/files.hpp"
#include "gitlab/client.hpp"
#include "util/crypto.hpp"

namespace assets {

namespace {

// The existing set holds bare names such as "cover.png", while the request needs the path with its
// ".ovra/" prefix, so the lookup uses name and the action uses repo_path. Base64 lets raw image
// bytes travel inside JSON text.
json::Value write_action(const std::set<std::string>& existing, std::string_view name, std::string_view bytes)
{
    return json::Value(json::Value::Object{
        {"action", json::Value(existing.contains(std::string(name)) ? "update" : "create")},
        {"file_path", json::Value(repo_path(name))},
        {"content", json::Value(util::base64_encode(bytes))},
        {"encoding", json::Value("base64")},
    });
}

json::Value delete_action(std::string_view name)
{
    return json::Value(json::Value::Object{
        {"action", json::Value("delete")},
        {"file_path", json::Value(repo_path(name))},
    });
}

// Decides which loop of commit_art_files clears a kind's depth files, so that one path does not
// get a delete action from both.
bool has_depth_set(const art::ArtPayload& payload, ArtKind kind)
{
    return std::any_of(payload.depth.begin(), payload.depth.end(), [&](const auto& set) { return set.first == kind; });
}

} // namespace

std::string commit_message(const art::ArtPayload& payload)
{
    std::vector<std::string> parts;
    for (ArtKind kind : art::art_kinds)
        if (std::any_of(payload.staged.begin(), payload.staged.end(), [&](const auto& image) { return image.first == kind; }))
            parts.emplace_back(art::kind_word(kind));
    // Depth sets are counted and not named: a cover set and a hero set together add the single
    // part "3D depth maps".
    if (payload.depth.size() == 1) parts.emplace_back("3D depth map");
    if (payload.depth.size() > 1) parts.emplace_back("3D depth maps");
    std::string summary;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only the last part is joined with " and ". Cover, hero and one depth set give "cover,
        // hero and 3D depth map".
        if (i > 0) summary += i + 1 == parts.size() ? " and " : ", ";
        summary += parts[i];
    }
    return fmt::format("chore(art): update {} via Ovra Launcher", summary);
}

json::Value commit_art_files(std::string_view branch, const std::set<std::string>& existing,
                             const art::ArtPayload& payload)
{
    json::Value::Array actions;
    // With "cover.png" and "cover-depth.png" in the folder, a staged cover with extension "jpg"
    // and no depth set yields create "cover.jpg", delete "cover.png" and delete "cover-depth.png".
    for (const auto& [kind, image] : payload.staged) {
        const std::string word(art::kind_word(kind));
        const std::string name = word + "." + image.extension;
        actions.push_back(write_action(existing, name, image.upload_bytes));
        // A kind keeps a single art file.
        for (std::string_view ext : art_extensions) {
            if (ext == image.extension) continue;
            const std::string other = word + "." + std::string(ext);
            // GitLab refuses a commit that deletes a file the branch does not have, so each delete
            // is checked against the listing.
            if (existing.contains(other)) actions.push_back(delete_action(other));
        }
        // A new image does not keep the old image's depth files.
        if (!has_depth_set(payload, kind))
            for (std::string_view depth : depth_file_names(kind))
                if (existing.contains(std::string(depth))) actions.push_back(delete_action(depth));
    }
    for (const auto& [kind, files] : payload.depth) {
        for (const art::DepthFile& file : files) actions.push_back(write_action(existing, file.name, file.bytes));
        for (std::string_view depth : depth_file_names(kind)) {
            // A hero set holding only "hero-depth.png" therefore removes old layer files, which
            // would no longer match the new depth map.
            const bool in_set = std::any_of(files.begin(), files.end(), [&](const art::DepthFile& f) { return f.name == depth; });
            if (!in_set && existing.contains(std::string(depth))) actions.push_back(delete_action(depth));
        }
    }
    return json::Value(json::Value::Object{
        {"branch", json::Value(branch)},
        {"commit_message", json::Value(commit_message(payload))},
        {"actions", json::Value(std::move(actions))},
    });
}

util::Result<std::string> commit_art(const gitlab::GitlabClient& client, const CatalogApp& app,
                                     const art::ArtPayload& payload)
{
    // A folder that is not there yet lists as empty.
    auto existing = client.list_tree(app.project, app.ref, ".ovra");
    // A failed listing must end here: treated as empty, it would turn updates of present files
    // into creates.
    if (!existing) return std::unexpected(std::move(existing.error()));
    return client.commit(app.project, app.ref, commit_art_files(app.ref, *existing, payload));
}

util::Result<std::string> fetch_repo_art(const gitlab::GitlabClient* client, const CatalogApp& app, ArtKind kind)
{
    if (!client) return util::fail("not signed in");
    for (std::string_view ext : art_extensions) {
        auto bytes = client->raw_file(app.project, app.ref, repo_art_path(kind, ext));
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // The outer result carries errors and the inner optional is empty for a missing file,
        // hence the double dereference.
        if (*bytes) return std::move(**bytes);
    }
    return util::failf("this app has no {} in its repo", art::kind_word(kind));
}

} // namespace assets
