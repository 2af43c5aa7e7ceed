/*
 * Uploads an app's build files and reports the outcome as job events. publish_job is the worker
 * around publish_files: it turns progress calls into UploadProgress events and a failure or
 * exception into the error of the final Published event. publish_files settles the version and
 * looks after the notes, while upload_all checks, uploads and releases in that order, since the
 * release needs the names of the files sent.
 */
#include "main/publish_job.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/platform.hpp"
#include "publish/publish.hpp"

namespace launcher {

namespace {

// "{package}-{os}-{cpu}{suffix}"; the suffix is empty when the file name has no known one.
std::string upload_name(const CatalogApp& app, const UploadFile& file)
{
    const std::string name = file.path.filename().string();
    const std::string suffix = platform::build_suffix(name).value_or("");
    return platform::asset_file_name(app.package, file.os, file.cpu, suffix);
}

util::Result<JobEvent::PublishedFiles> upload_all(const gitlab::GitlabClient& client, const PublishOrder& order,
                                                  const std::string& version, const PublishProgress& progress)
{
    const std::size_t parts = order.files.size();
    // Every file is checked before the first goes up: an upload never stops half-way on a name.
    for (const UploadFile& file : order.files) {
        if (!platform::build_suffix(file.path.filename().string()))
            return std::unexpected(util::Error(publish::not_a_build_message(file.path.string())));
    }
    std::vector<std::string> names;
    for (std::size_t part = 0; part < parts; ++part) {
        const UploadFile& file = order.files[part];
        const std::string name = upload_name(order.app, file);
        auto sent = client.upload_package(order.app.project, order.app.package, version, file.path, name,
                                          [&](std::uint64_t read, std::uint64_t length) {
                                              // A zero length counts as fully read, which avoids
                                              // dividing by zero. Files weigh the same whatever
                                              // their size: halfway through the second of two, the
                                              // fraction is (0.5 + 1) / 2 = 0.75.
                                              const double done = length ? static_cast<double>(read) / length : 1.0;
                                              if (progress)
                                                  progress(name, static_cast<float>((done + part) / parts));
                                          });
        if (!sent) return std::unexpected(std::move(sent.error()));
        names.push_back(name);
    }
    // Reached only once every file is up. A failed release fails the whole job, although the files
    // stay published.
    if (order.notes) {
        if (auto released = publish::create_release_with_notes(client, order.app.project, order.app.package,
                                                               order.app.ref, version, names, *order.notes);
            !released)
            return std::unexpected(std::move(released.error()));
    }
    return JobEvent::PublishedFiles{parts, version};
}

} // namespace

util::Result<JobEvent::PublishedFiles> publish_files(const gitlab::GitlabClient& client, const PublishOrder& order,
                                                     const PublishProgress& progress)
{
    // Settled once, so all files and the release share one version even if today's changes during
    // the upload.
    const std::string version = order.version.empty() ? publish::today_version() : order.version;
    auto result = upload_all(client, order, version, progress);
    // The notes replace whatever draft the app has by now; the lock guards by_app, which other
    // holders of the store share.
    if (!result && order.notes && order.drafts) {
        std::lock_guard lock(order.drafts->mutex);
        order.drafts->by_app[order.app.id] = *order.notes;
    }
    return result;
}

void publish_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, PublishOrder order)
{
    // A placeholder error: the paths below overwrite it before it is sent.
    JobResult<JobEvent::PublishedFiles> result = std::unexpected(std::string());
    // An exception becomes an error result, so the Published event still goes out and tells that
    // the job ended.
    try {
        auto published = publish_files(client, order, [&](const std::string& label, float fraction) {
            send_job_event(channel, gui, JobEvent::UploadProgress{order.app.id, label, fraction});
        });
        if (published) result = std::move(*published);
        else result = std::unexpected(job_error(published.error()));
    } catch (const std::exception& e) {
        result = std::unexpected(fmt::format("publishing: {}", e.what()));
    } catch (...) {
        result = std::unexpected(std::string("publishing failed"));
    }
    send_job_event(channel, gui, JobEvent::Published{std::move(result), order.app.id});
}

} // namespace launcher
