#include "main/publish_job.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace launcher {

std::string today_version(std::time_t now)
{
    std::tm utc{};
    gmtime_r(&now, &utc);
    return fmt::format("{:04}.{:02}.{:02}-{:02}{:02}{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string today_version() { return today_version(std::time(nullptr)); }

namespace {

// "{package}-{os}-{cpu}{suffix}"; the suffix is empty when the file name has no known one.
std::string upload_name(const CatalogApp& app, const UploadFile& file)
{
    const std::string name = file.path.filename().string();
    const std::string suffix = platform::build_suffix(name).value_or("");
    return platform::asset_file_name(app.package, file.os, file.cpu, suffix);
}

util::Status release_with_notes(const gitlab::GitlabClient& client, const CatalogApp& app, const std::string& version,
                                const std::vector<std::string>& names, const std::string& notes)
{
    auto made = client.create_release(app.project, "v" + version, app.ref, app.package, version, names, notes);
    if (made) return {};
    return util::failf("{} is published, but its release with the notes isn't: {}", version,
                       made.error().to_string());
}

util::Result<JobEvent::PublishedFiles> upload_all(const gitlab::GitlabClient& client, const PublishOrder& order,
                                                  const std::string& version, const PublishProgress& progress)
{
    const std::size_t parts = order.files.size();
    std::vector<std::string> names;
    for (std::size_t part = 0; part < parts; ++part) {
        const UploadFile& file = order.files[part];
        const std::string name = upload_name(order.app, file);
        auto sent = client.upload_package(order.app.project, order.app.package, version, file.path, name,
                                          [&](std::uint64_t read, std::uint64_t length) {
                                              const double done = length ? static_cast<double>(read) / length : 1.0;
                                              if (progress)
                                                  progress(name, static_cast<float>((done + part) / parts));
                                          });
        if (!sent) return std::unexpected(std::move(sent.error()));
        names.push_back(name);
    }
    if (order.notes) {
        if (auto released = release_with_notes(client, order.app, version, names, *order.notes); !released)
            return std::unexpected(std::move(released.error()));
    }
    return JobEvent::PublishedFiles{parts, version};
}

} // namespace

util::Result<JobEvent::PublishedFiles> publish_files(const gitlab::GitlabClient& client, const PublishOrder& order,
                                                     const PublishProgress& progress)
{
    const std::string version = order.version.empty() ? today_version() : order.version;
    auto result = upload_all(client, order, version, progress);
    if (!result && order.notes && order.drafts) {
        std::lock_guard lock(order.drafts->mutex);
        order.drafts->by_app[order.app.id] = *order.notes;
    }
    return result;
}

void publish_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, PublishOrder order)
{
    JobResult<JobEvent::PublishedFiles> result = std::unexpected(std::string());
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
