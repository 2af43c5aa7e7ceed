#pragma once
// The bodies of the launcher's short-lived worker threads: catalogue load, build checks, install,
// uninstall and the launcher's own update. Each owns copies of what it needs, does its slow work
// off the UI thread and reports only through job events (send_job_event asks for the repaint).
// Every body catches everything: a thrown error becomes the job's error event.

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "gitlab/records.hpp"
#include "records/catalogue.hpp"
#include "records/jobs.hpp"
#include "util/repaint.hpp"

namespace launcher {

// The group's projects merged with the configuration's [[app]] overrides, and the projects the
// user maintains (asked only of GitLab itself, never through the social server's proxy; a failed
// query gives an empty set). Sends one JobEvent::Catalogue.
void load_catalogue_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, std::string group,
                        Config config);

// The app's builds: one JobEvent::Builds with the list or the error, quiet or not.
void app_update_check_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                          bool quiet);
// Starts app_update_check_job in the lane of the client's server (net::server_lane), after what
// that server was asked for before.
void start_app_update_check(JobChannel channel, util::Repaint gui, const gitlab::GitlabClient& client, CatalogApp app,
                            bool quiet);

// The launcher's newest build for this machine. Any version text other than the running one
// counts as an update (JobEvent::LauncherUpdateFound); the same text or no build sends nothing; a
// failure sends JobEvent::LauncherUpdateResult only when not quiet.
void launcher_update_check_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client,
                               CatalogApp launcher, bool quiet);

// What the install job installs, and where.
struct InstallOrder {
    std::string app;
    gitlab::Build build;                 // version, url, file_name and sha256 are used
    std::optional<gitlab::Build> newest; // the entry's newest build when the install started
    std::filesystem::path install_dir;
};

// DownloadProgress (0 or more), Installing, InstallFinished. A cancel before the swap began ends
// without a final event; once the swap has begun its outcome is always reported.
void install_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, InstallOrder order,
                 InstallHandle cancel);

// Removes the app's folder under the app's lock and sends JobEvent::Uninstalled while holding it.
void uninstall_job(JobChannel channel, util::Repaint gui, std::string app, std::filesystem::path installed,
                   std::filesystem::path install_dir);

// Downloads the launcher build and puts it in place of `program`: SelfUpdateProgress (0 or more),
// then LauncherUpdateResult. No final event after a cancel, unless the swap had already begun.
// Only one runs at a time in the process: a second one started meanwhile ends at once without an
// event (the first one's events keep driving the update state).
void self_update_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, gitlab::Build build,
                     std::filesystem::path program, std::shared_ptr<std::atomic<bool>> cancel);

// Files the app under `kind` on GitLab (its other topics kept): one JobEvent::TopicsSaved with the
// new topic list or the error.
void topics_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                std::string app_id, AppKind kind);

} // namespace launcher
