/*
 * Starts the making of a depth preview for one app and one kind of art. The calling thread picks
 * the source and marks the slot Pending; a worker job then makes the picture and sends the result,
 * or the error, back as an event.
 */
#include "main/depth_preview.hpp"

#include "assets/art/commit.hpp"
#include "depthgen/preview.hpp"
#include "main/app.hpp"
#include "util/job.hpp"

namespace launcher {

void start_depth_preview(LauncherApp& app, std::size_t index, art::ArtKind kind)
{
    if (index >= app.apps.size()) return;
    LibraryEntry& entry = app.apps[index];
    const std::size_t slot = art::index(kind);
    std::optional<std::string> staged;
    if (entry.staged[slot]) staged = entry.staged[slot]->upload_bytes;
    else if (!entry.art_images[slot]) return;

    // The answer applies while the preview still runs for the same picture: a slot that
    // changes meanwhile raises its generation.
    entry.previews[slot] = DepthPreviewState{DepthPreviewState::Pending{}};
    const std::uint64_t request = entry.preview_requests[slot];

    // The job gets copies of what it needs, so it never touches app or entry, which can change
    // while it runs.
    util::start_job("depth preview", [app_id = entry.app.id, catalogue = entry.app, client = app.gitlab, kind, request,
                                      staged = std::move(staged), jobs = app.jobs, gui = app.window.repaint] {
        auto made = depthgen::depth_preview(kind, staged, [&] {
            return assets::fetch_repo_art(client ? &*client : nullptr, catalogue, kind);
        });
        // The event names the app by id rather than by index, which could be stale by then.
        JobEvent::DepthPreview done{app_id, JobResult<art::DepthArt>{}, request, kind};
        if (made) done.result = std::move(*made);
        else done.result = std::unexpected(job_error(made.error()));
        send_job_event(jobs, gui, std::move(done));
    });
}

} // namespace launcher
