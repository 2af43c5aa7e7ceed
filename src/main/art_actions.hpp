#pragma once
// The core's side of an app's art: the loader threads, the staged slots with what they put
// aside, the art actions of the maintainer's tools, the staging worker's results and the art
// commit job. Everything but the workers runs on the UI thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "art/records.hpp"
#include "main/art_action.hpp"
#include "records/jobs.hpp"

namespace gitlab {
class GitlabClient;
}

namespace launcher {

class LauncherApp;

// A loader thread's body: ArtLoaded per image found (cover, hero, icon), DepthMapLoaded for the
// cover then the hero, HeroLayersLoaded, then one repaint. Sends to a closed channel are dropped.
void load_app_art(CatalogApp app, gitlab::GitlabClient client, JobChannel sender, util::Repaint gui);
// One loader for the app at `index` (with a GitLab client only), in the server's lane of fetches.
void reload_art(LauncherApp& app, std::size_t index);

// The only two changes of LibraryEntry::staged. Putting sets aside the shown art (and, for a
// cover or hero, its depth map) unless something is aside already, shows the preview and resets
// the kind's depth preview; taking restores what was aside.
void put_staged(LibraryEntry& entry, art::ArtKind kind, art::StagedArt image);
std::optional<art::StagedArt> take_staged(LibraryEntry& entry, art::ArtKind kind);

// Stages dropped picture files on a worker, each in its slot by shape; results come back as
// JobEvent::ArtStaged in drop order.
void stage_dropped_art(LauncherApp& app, std::size_t index, std::vector<std::filesystem::path> paths);
void apply_staging_action(LauncherApp& app, std::size_t index, ArtStaging staging);
// Puts a staging worker's result into its slot, or shows its failure in the app's job line.
void apply_art_staged(LauncherApp& app, JobEvent::ArtStaged event);

// The commit's inputs: the staged upload files of these kinds in order, and the files of a
// kind's ready depth preview (none in any other state).
std::vector<std::pair<art::ArtKind, art::StagedArt>> collect_staged(const LibraryEntry& entry,
                                                                    const std::vector<art::ArtKind>& kinds);
std::optional<std::vector<art::DepthFile>> depth_files_of(const LibraryEntry& entry, art::ArtKind kind);

// The art commit worker: commit_art, then ArtCommitted with the short id or the error's text.
void art_commit_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                    art::ArtPayload payload);

} // namespace launcher
