#pragma once
// The maintainers' upload job: build files go up as generic-package files of one new version,
// then, when release notes were typed, one release carries the notes and links to the files.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gitlab/client.hpp"
#include "records/catalogue.hpp"
#include "records/jobs.hpp"
#include "patchnotes/store.hpp"
#include "util/repaint.hpp"
#include "util/error.hpp"

namespace launcher {

struct PublishOrder {
    CatalogApp app;
    std::vector<UploadFile> files;
    std::optional<std::string> notes;           // trimmed, none when nothing was typed
    std::shared_ptr<patchnotes::UploadNotes> drafts; // where the notes go back after a failure
    std::string version;                        // publish::today_version() when empty
};

// Told the upload name and the fraction of the whole upload after each piece read.
using PublishProgress = std::function<void(const std::string& label, float fraction)>;

// The upload itself: each file as "{package}-{os}-{cpu}{suffix}" in order, stopping at the first
// failure (earlier files stay published), then the release with the notes. After a failure the
// notes go back to the app's draft so the typed text is not lost.
util::Result<JobEvent::PublishedFiles> publish_files(const gitlab::GitlabClient& client, const PublishOrder& order,
                                                     const PublishProgress& progress);

// The worker: UploadProgress (0 or more), then one Published.
void publish_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, PublishOrder order);

} // namespace launcher
