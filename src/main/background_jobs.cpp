#include "main/background_jobs.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "gitlab/builds.hpp"
#include "gitlab/download.hpp"
#include "install/worker.hpp"
#include "main/check.hpp"
#include "main/self_update.hpp"
#include "net/server_lane.hpp"
#include "util/job.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// The text a thrown error leaves for the event: the job still ends with its one final event.
std::string thrown_text(const char* what_job)
{
    try {
        throw;
    } catch (const std::exception& e) {
        return fmt::format("{}: {}", what_job, e.what());
    } catch (...) {
        return fmt::format("{} failed", what_job);
    }
}

// Set while a self-update runs in this process.
std::atomic<bool> self_update_running{false};

} // namespace

void load_catalogue_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, std::string group,
                        Config config)
{
    JobResult<JobEvent::CatalogueLoaded> result;
    try {
        auto projects = client.group_projects(group);
        if (!projects) {
            result = std::unexpected(job_error(projects.error()));
        } else {
            std::set<std::string> maintained;
            // Through the social server's proxy the query is not made: the proxy answers as its own account.
            if (!client.web_url()) {
                if (auto got = client.maintained_projects(group)) maintained = std::move(*got);
            }
            result = JobEvent::CatalogueLoaded{config::merge_overrides(std::move(*projects), config),
                                               std::move(maintained)};
        }
    } catch (...) {
        result = std::unexpected(thrown_text("loading the catalogue"));
    }
    send_job_event(channel, gui, JobEvent::Catalogue{std::move(result)});
}

void app_update_check_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                          bool quiet)
{
    JobResult<std::vector<gitlab::Build>> result;
    try {
        auto builds = gitlab::builds(client, app);
        if (builds) result = std::move(*builds);
        else result = std::unexpected(job_error(builds.error()));
    } catch (...) {
        result = std::unexpected(thrown_text("checking for updates"));
    }
    send_job_event(channel, gui, JobEvent::Builds{std::move(result), app.id, quiet});
}

void start_app_update_check(JobChannel channel, util::Repaint gui, const gitlab::GitlabClient& client, CatalogApp app,
                            bool quiet)
{
    util::JobOptions options;
    options.lane = net::server_lane(client.api_base());
    std::string name = "checking for an update of " + app.id;
    util::start_job(std::move(name),
                    std::bind_front(app_update_check_job, std::move(channel), std::move(gui), client, std::move(app), quiet),
                    std::move(options));
}

void launcher_update_check_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client,
                               CatalogApp launcher, bool quiet)
{
    util::Result<std::optional<gitlab::Build>> found = std::nullopt;
    try {
        found = gitlab::launcher_update(client, launcher);
    } catch (...) {
        found = util::fail(thrown_text("checking for a launcher update"));
    }
    if (!found) {
        if (!quiet) send_job_event(channel, gui, JobEvent::LauncherUpdateResult{std::unexpected(job_error(found.error()))});
        return;
    }
    if (!*found || (*found)->version == LAUNCHER_VERSION) {
        // The server answered: a failure shown from an earlier check is over.
        send_job_event(channel, gui, JobEvent::LauncherUpToDate{});
        return;
    }
    send_job_event(channel, gui, JobEvent::LauncherUpdateFound{std::move(**found), quiet});
}

void install_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, InstallOrder order,
                 InstallHandle cancel)
{
    if (!cancel) cancel = new_install_handle();
    const std::string app = order.app;
    auto finished = [&](util::Result<fs::path> outcome) {
        JobResult<Installed> result;
        if (outcome) result = Installed{order.build.version, std::move(*outcome)};
        else result = std::unexpected(job_error(outcome.error()));
        send_job_event(channel, gui, JobEvent::InstallFinished{order.newest, app, std::move(result), cancel});
    };
    try {
        // The worker owns the temporary folder, the app's lock and the rule that a cancel before
        // the swap sends nothing while a begun swap is always reported.
        const install::InstallRequest request{order.install_dir, app, order.build.file_name, order.build.version};
        auto progress = [&](float fraction) {
            send_job_event(channel, gui, JobEvent::DownloadProgress{app, cancel, fraction});
        };
        auto download = [&](const fs::path& file) {
            return gitlab::download_build(client, order.build.url, file, order.build.sha256, *cancel, progress);
        };
        // A .tar.gz is unpacked as it arrives instead.
        auto open = [&] {
            return gitlab::open_build(client, order.build.url, order.build.file_name, order.build.sha256, *cancel,
                                      progress);
        };
        install::InstallReports reports{
            [&] { send_job_event(channel, gui, JobEvent::Installing{app, cancel}); },
            finished,
            [&] { send_job_event(channel, gui, JobEvent::InstallCancelled{app, cancel}); },
        };
        install::run_install_job(request, download, *cancel, reports, open);
    } catch (...) {
        // run_install_job catches its own; only building the request could get here.
        if (!cancel->load()) finished(util::fail(thrown_text("the install")));
    }
}

void uninstall_job(JobChannel channel, util::Repaint gui, std::string app, fs::path installed, fs::path install_dir)
{
    bool sent = false;
    try {
        install::run_uninstall_job(install_dir, app, installed, [&](util::Status status) {
            JobResult<void> result;
            if (!status) result = std::unexpected(job_error(status.error()));
            sent = true;
            send_job_event(channel, gui, JobEvent::Uninstalled{app, std::move(result)});
        });
    } catch (...) {
        if (!sent) send_job_event(channel, gui, JobEvent::Uninstalled{app, std::unexpected(thrown_text("the uninstall"))});
    }
}

void self_update_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, gitlab::Build build,
                     fs::path program, std::shared_ptr<std::atomic<bool>> cancel)
{
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    // Two updates at once would each move the program aside, and the second would throw away the
    // copy of the version that was running. The first one's events drive the update state alone.
    if (self_update_running.exchange(true)) return;
    struct Running {
        ~Running() { self_update_running.store(false); }
    } running;

    util::Status status;
    try {
        status = download_launcher_update(client, build, program, *cancel, [&](float fraction) {
            send_job_event(channel, gui, JobEvent::SelfUpdateProgress{fraction});
        });
    } catch (...) {
        status = util::fail(thrown_text("updating the launcher"));
    }
    // A program already put in place is always reported, whatever the flag says by now: a
    // restart is pending and the launcher must know it.
    if (status) {
        send_job_event(channel, gui, JobEvent::LauncherUpdateResult{build.version});
        return;
    }
    if (install::is_cancelled(status.error()) || cancel->load()) return;
    send_job_event(channel, gui, JobEvent::LauncherUpdateResult{std::unexpected(job_error(status.error()))});
}

void topics_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                std::string app_id, AppKind kind)
{
    JobResult<std::vector<std::string>> result;
    try {
        auto topics = app.topics_for_kind(kind);
        if (auto saved = client.save_topics(app.project, topics)) result = std::move(topics);
        else result = std::unexpected(job_error(saved.error()));
    } catch (...) {
        result = std::unexpected(thrown_text("saving the category"));
    }
    send_job_event(channel, gui, JobEvent::TopicsSaved{std::move(result), std::move(app_id)});
}

} // namespace launcher
