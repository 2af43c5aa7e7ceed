/*
 * Takes pictures through staging, from a chosen file to a commit. start_staging hands files or
 * bytes to a worker, which decodes them and sends ArtStaged events; apply_art_staged then fills
 * the slots of the library entry. Tickets from one counter per entry tell results that still apply
 * from those overtaken by a later change of the slot. put_staged and take_staged form a pair: the
 * first sets the shown art and depth aside, the second brings them back. Publishing gathers copies
 * of the staged images and the ready depth files for a job that commits them.
 */
#include "main/art_actions.hpp"

#include <exception>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "assets/art/commit.hpp"
#include "assets/art/image_ops.hpp"
#include "assets/art/load.hpp"
#include "assets/art/stage.hpp"
#include "depthgen/tools.hpp"
#include "gitlab/client.hpp"
#include "main/app.hpp"
#include "main/depth_preview.hpp"
#include "net/server_lane.hpp"
#include "util/fs.hpp"
#include "util/job.hpp"
#include "util/overload.hpp"

namespace launcher {

// Each visits every alternative of the staging variant: compiled here once.
ArtStaging::ArtStaging(const ArtStaging&) = default;
ArtStaging::ArtStaging(ArtStaging&&) noexcept = default;
ArtStaging& ArtStaging::operator=(const ArtStaging&) = default;
ArtStaging& ArtStaging::operator=(ArtStaging&&) noexcept = default;
ArtStaging::~ArtStaging() = default;

namespace fs = std::filesystem;
using art::ArtKind;

namespace {

// A file bigger than this is not a picture a maintainer means to stage.
constexpr std::uintmax_t max_art_file = 256u << 20;

// The icon has no depth, so put_staged and take_staged leave the depth fields alone for it.
bool has_depth(ArtKind kind) { return kind == ArtKind::Cover || kind == ArtKind::Hero; }

// One picture for the staging worker.
struct StageItem {
    // Decides which of the fields below stage_one reads: a move uses the name and bytes, a drop or
    // pick uses the path.
    JobEvent::ArtStaged::Origin origin = JobEvent::ArtStaged::Origin::Drop;
    fs::path path;                // drops and picks: the file to read
    std::optional<ArtKind> kind;  // none: by the picture's shape (drops)
    std::string name;             // moves: the source file name
    std::string bytes;            // moves: the source bytes
    // Stays 0 until start_staging numbers the item.
    std::uint64_t ticket = 0;
};

util::Result<std::string> read_art_file(const fs::path& path)
{
    // The size is asked for first so that the message can state it: 300 MiB is 314572800 bytes,
    // and shifting right by 20 gives 300 again. When the size can't be had, the error is passed
    // over here and read_file gets to report what is wrong. The limit is handed to read_file as
    // well, because the file can grow between the two calls.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > max_art_file)
        return util::failf("reading {}: the file is too big to be a picture ({} MiB)", path.string(), size >> 20);
    auto bytes = util::read_file(path, max_art_file);
    if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", path.string())));
    return bytes;
}

std::string file_name_of(const fs::path& path) { return path.filename().string(); }

// A worker's result as the job channel carries it: the error as its text.
template <class T>
JobResult<T> job_result(util::Result<T> result)
{
    // The value is moved out, not copied, since it can hold a whole picture.
    if (result) return std::move(*result);
    return std::unexpected(job_error(result.error()));
}

JobEvent::ArtStaged stage_one(const std::string& app, StageItem item)
{
    using Origin = JobEvent::ArtStaged::Origin;
    // The empty error is only a placeholder, because the result must hold something from the
    // start; each path below replaces it before returning.
    JobEvent::ArtStaged out{app, item.origin, item.kind, std::unexpected(std::string()), item.ticket};
    if (item.origin == Origin::Move) {
        out.result = job_result(assets::decode_art_file(*item.kind, std::move(item.name), std::move(item.bytes)));
        return out;
    }
    // Picks and drops both read their file here, on the worker. A pick already knows its kind; a
    // drop gets one only after decoding, so a drop that fails goes back without a kind.
    auto bytes = read_art_file(item.path);
    if (!bytes) {
        out.result = std::unexpected(job_error(bytes.error()));
        return out;
    }
    std::string name = file_name_of(item.path);
    if (item.origin == Origin::Stage) {
        out.result = job_result(assets::decode_art_file(*item.kind, std::move(name), std::move(*bytes)));
        return out;
    }
    // A drop names no cause: the sentence says what the maintainer can act on.
    auto decoded = assets::decode(*bytes, assets::staged_art_max_pixels);
    if (!decoded) {
        out.result = std::unexpected(fmt::format("{} isn't a PNG or JPEG we can read", name));
        return out;
    }
    // The decoded width and height choose the slot, and the same decoded picture is passed on to
    // the staging step along with the file's bytes.
    const ArtKind kind = assets::slot_for_shape(decoded->width, decoded->height);
    out.kind = kind;
    out.result = job_result(assets::stage_art_image(kind, std::move(name), std::move(*bytes), *decoded));
    return out;
}

// Reads, decodes and re-encodes off the UI thread; results go back in the items' order.
void staging_job(JobChannel channel, util::Repaint gui, std::string app, std::vector<StageItem> items)
{
    // Items are handled one after another, each result sent as soon as it is done, while the
    // single repaint request comes after the last one.
    for (StageItem& item : items) (void)channel.send(stage_one(app, std::move(item)));
    gui.request_repaint();
}

// A slot changed on the UI thread: results asked for before it no longer apply.
void touch_slot(LibraryEntry& entry, ArtKind kind) { entry.slot_tickets[art::index(kind)] = ++entry.staging_ticket; }

void start_staging(LauncherApp& app, const std::string& id, std::vector<StageItem> items)
{
    if (items.empty()) return;
    // Each item gets its own, higher ticket before the job starts. With the counter at 4, two
    // dropped files get 5 and 6; if both land in the same slot, 6 is applied after 5 and stays.
    if (auto index = app.index_of(id))
        for (StageItem& item : items) item.ticket = ++app.apps[*index].staging_ticket;
    util::start_job("staging art for " + id, std::bind_front(staging_job, app.jobs, app.window.repaint, id, std::move(items)));
}

// A staged cover or hero gets a depth preview of its own while the depth tools are installed.
void maybe_start_depth_preview(LauncherApp& app, std::size_t index, ArtKind kind)
{
    // Also leaves out the icon, whatever the state of the tools.
    if (!has_depth(kind) || !app.depth_tools.status().is<depthgen::DepthStatus::Installed>()) return;
    start_depth_preview(app, index, kind);
}

void put_and_preview(LauncherApp& app, std::size_t index, ArtKind kind, art::StagedArt image)
{
    // Taking the old picture out first puts back the art and depth that were set aside, so
    // put_staged sets aside those and not an earlier staged preview.
    LibraryEntry& entry = app.apps[index];
    (void)take_staged(entry, kind);
    put_staged(entry, kind, std::move(image));
    maybe_start_depth_preview(app, index, kind);
}

} // namespace

// ---- Loaders ------------------------------------------------------------------------------

void load_app_art(CatalogApp app, gitlab::GitlabClient client, JobChannel sender, util::Repaint gui)
{
    // A failed send means the window has gone; the loader just runs to its end.
    for (auto& [kind, image] : assets::fetch_art(client, app))
        (void)sender.send(JobEvent::ArtLoaded{app.id, std::move(image), kind});
    // Depth maps and hero layers are optional: an app without them simply sends no event for them.
    // They come after the flat pictures, which are therefore queued first.
    for (ArtKind kind : {ArtKind::Cover, ArtKind::Hero})
        if (auto depth = assets::load_depth_map(client, app, kind))
            (void)sender.send(JobEvent::DepthMapLoaded{app.id, std::move(*depth), kind});
    if (auto layers = assets::load_hero_layers(client, app))
        (void)sender.send(JobEvent::HeroLayersLoaded{app.id, std::move(*layers)});
    gui.request_repaint();
}

void reload_art(LauncherApp& app, std::size_t index)
{
    // Does nothing without a GitLab client or for an index past the end of the list.
    if (!app.gitlab || index >= app.apps.size()) return;
    // Only a reference, but bind_front stores copies of its arguments, so the job doesn't depend
    // on the entry staying where it is.
    const CatalogApp& entry = app.apps[index].app;
    util::JobOptions options;
    options.lane = net::server_lane(app.gitlab->api_base());
    util::start_job("loading the art of " + entry.id,
                    std::bind_front(load_app_art, entry, *app.gitlab, app.jobs, app.window.repaint), std::move(options));
}

// ---- Slots --------------------------------------------------------------------------------

void put_staged(LibraryEntry& entry, ArtKind kind, art::StagedArt image)
{
    const std::size_t k = art::index(kind);
    // Set aside only when nothing is there yet, so staging twice in a row can't replace the
    // original with the first preview. An empty image set aside still counts as filled, which lets
    // a slot that had no art go back to having none.
    if (!entry.aside_images[k]) entry.aside_images[k] = std::move(entry.art_images[k]);
    if (has_depth(kind)) {
        if (!entry.aside_depth[k]) entry.aside_depth[k] = std::move(entry.depth[k]);
        // The old depth belongs to the old picture and must not be shown with the new one. Raising
        // the request count lets a preview asked for earlier be told from one asked for now.
        entry.depth[k].reset();
        entry.previews[k] = DepthPreviewState{};
        ++entry.preview_requests[k];
    }
    // The preview moves into the shown art; the slot keeps the rest of the image.
    entry.art_images[k] = std::make_shared<const util::RgbaImage>(std::move(image.preview));
    // A moved-from image has no promised content, so it is cleared before the rest goes into the
    // slot.
    image.preview = {};
    entry.staged[k] = std::move(image);
}

std::optional<art::StagedArt> take_staged(LibraryEntry& entry, ArtKind kind)
{
    const std::size_t k = art::index(kind);
    // With nothing staged the slot is left fully untouched, including any depth preview it has.
    if (!entry.staged[k]) return std::nullopt;
    std::optional<art::StagedArt> image = std::move(entry.staged[k]);
    // Moving from an optional leaves it engaged, so without this reset the slot would still count
    // as filled.
    entry.staged[k].reset();
    entry.art_images[k] = entry.aside_images[k] ? std::move(*entry.aside_images[k]) : ArtImage{};
    entry.aside_images[k].reset();
    if (has_depth(kind)) {
        // The depth set aside returns together with its picture, and the preview made for the
        // staged one is cleared.
        entry.depth[k] = entry.aside_depth[k] ? std::move(*entry.aside_depth[k]) : std::nullopt;
        entry.aside_depth[k].reset();
        entry.previews[k] = DepthPreviewState{};
        ++entry.preview_requests[k];
    }
    return image;
}

// ---- Actions ------------------------------------------------------------------------------

void stage_dropped_art(LauncherApp& app, std::size_t index, std::vector<fs::path> paths)
{
    if (index >= app.apps.size()) return;
    std::vector<StageItem> items;
    // No kind is given, which leaves the choice of slot to the picture's shape.
    for (fs::path& path : paths)
        items.push_back(StageItem{JobEvent::ArtStaged::Origin::Drop, std::move(path), std::nullopt, {}, {}});
    start_staging(app, app.apps[index].app.id, std::move(items));
}

void apply_staging_action(LauncherApp& app, std::size_t index, ArtStaging staging)
{
    if (index >= app.apps.size()) return;
    LibraryEntry& entry = app.apps[index];
    const std::string id = entry.app.id;
    std::visit(util::Overload{
                   [&](ArtStaging::ClosePick&) { entry.art_pick.reset(); },
                   [&](ArtStaging::Stage& a) {
                       // Choosing a slot also ends the hand-over of the picked file.
                       entry.art_pick.reset();
                       std::vector<StageItem> items;
                       items.push_back(StageItem{JobEvent::ArtStaged::Origin::Stage, std::move(a.path), a.kind, {}, {}});
                       start_staging(app, id, std::move(items));
                   },
                   [&](ArtStaging::Move& a) {
                       // Moving a slot onto itself would only empty and refill it, and an empty
                       // source has nothing to move.
                       if (a.from == a.to || !entry.staged[art::index(a.from)]) return;
                       std::optional<art::StagedArt> image = take_staged(entry, a.from);
                       (void)take_staged(entry, a.to);
                       // Both slots are marked before the new job gets its ticket. With the
                       // counter at 4 the touches give 5 and 6 and the moved picture gets 7, so
                       // its result is accepted while anything asked for earlier is refused.
                       // Starting the job first would make its own result look outdated.
                       touch_slot(entry, a.from);
                       touch_slot(entry, a.to);
                       std::vector<StageItem> items;
                       // The kept source bytes are staged anew for the other kind, so the original
                       // file is not read again and may be gone by now.
                       items.push_back(StageItem{JobEvent::ArtStaged::Origin::Move, {}, a.to, std::move(image->source_name),
                                                 std::move(image->source_bytes)});
                       start_staging(app, id, std::move(items));
                   },
                   [&](ArtStaging::Unstage& a) {
                       (void)take_staged(entry, a.kind);
                       // Marked even when the slot was empty, so a picture still being decoded for
                       // it doesn't turn up afterwards.
                       touch_slot(entry, a.kind);
                   },
                   [&](ArtStaging::DiscardAll&) {
                       for (ArtKind kind : art::art_kinds) {
                           (void)take_staged(entry, kind);
                           touch_slot(entry, kind);
                       }
                       // Needed besides take_staged, which returns early for a slot with nothing
                       // staged and so leaves its preview in place.
                       for (DepthPreviewState& preview : entry.previews) preview = DepthPreviewState{};
                   },
                   [&](ArtStaging::Publish&) {
                       art::ArtPayload payload;
                       // Images and depth are collected independently: a ready depth preview is
                       // published even when its kind has no staged image. Both are copies, so the
                       // slots keep their content while the job runs.
                       payload.staged = collect_staged(entry, {ArtKind::Cover, ArtKind::Hero, ArtKind::Icon});
                       for (ArtKind kind : {ArtKind::Cover, ArtKind::Hero})
                           if (auto files = depth_files_of(entry, kind)) payload.depth.emplace_back(kind, std::move(*files));
                       if (payload.staged.empty() && payload.depth.empty()) return;
                       app.run_publish_job(PublishRequest{PublishRequest::CommitArt{id, std::move(payload)}});
                   },
                   [&](ArtStaging::MakeDepth& a) { start_depth_preview(app, index, a.kind); },
                   [&](ArtStaging::DropDepth& a) { entry.previews[art::index(a.kind)] = DepthPreviewState{}; },
               },
               staging.op);
}

void apply_art_staged(LauncherApp& app, JobEvent::ArtStaged event)
{
    auto index = app.index_of(event.app);
    if (!index) return;
    LibraryEntry& entry = app.apps[*index];
    // A failure is shown through the publish status and changes no slot.
    if (!event.result) {
        entry.publish.state = PublishStatus::Failed{std::move(event.result.error())};
        return;
    }
    if (!event.kind) return;
    std::uint64_t& slot = entry.slot_tickets[art::index(*event.kind)];
    // If a pick got ticket 5 and the slot was then unstaged, the slot stands at 6 and the late
    // result is dropped. An equal ticket passes.
    if (event.ticket < slot) return; // the slot changed since this was asked for
    slot = event.ticket;
    // A newly dropped picture clears the outcome of an earlier publish; other publish states are
    // left alone.
    if (event.origin == JobEvent::ArtStaged::Origin::Drop &&
        (entry.publish.is<PublishStatus::Done>() || entry.publish.is<PublishStatus::Failed>()))
        entry.publish.state = PublishStatus::Idle{};
    put_and_preview(app, *index, *event.kind, std::move(*event.result));
}

// ---- The commit ---------------------------------------------------------------------------

std::vector<std::pair<ArtKind, art::StagedArt>> collect_staged(const LibraryEntry& entry, const std::vector<ArtKind>& kinds)
{
    std::vector<std::pair<ArtKind, art::StagedArt>> images;
    for (ArtKind kind : kinds) {
        const auto& slot = entry.staged[art::index(kind)];
        if (!slot) continue;
        // Only the fields listed here are copied; the source bytes, which serve moves between
        // slots, stay behind.
        art::StagedArt upload;
        upload.upload_bytes = slot->upload_bytes;
        upload.extension = slot->extension;
        upload.upload_size = slot->upload_size;
        upload.source_name = slot->source_name;
        images.emplace_back(kind, std::move(upload));
    }
    return images;
}

std::optional<std::vector<art::DepthFile>> depth_files_of(const LibraryEntry& entry, ArtKind kind)
{
    // A preview in a state other than Ready yields nothing, so unfinished depth is left out of the
    // commit.
    const auto* ready = std::get_if<DepthPreviewState::Ready>(&entry.previews[art::index(kind)].state);
    if (!ready) return std::nullopt;
    return ready->preview.files;
}

void art_commit_job(JobChannel channel, util::Repaint gui, gitlab::GitlabClient client, CatalogApp app,
                    art::ArtPayload payload)
{
    JobResult<std::string> result = std::unexpected(std::string());
    // An exception becomes a failed result, so the ArtCommitted event is still sent and the
    // interface learns that the commit has ended.
    try {
        result = job_result(assets::commit_art(client, app, payload));
    } catch (const std::exception& e) {
        result = std::unexpected(fmt::format("committing art: {}", e.what()));
    }
    send_job_event(channel, gui, JobEvent::ArtCommitted{std::move(result), app.id});
}

} // namespace launcher
