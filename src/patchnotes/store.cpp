/*
 * Holds what is known of each app's notes and finds it step by step: remembered answers, the cache
 * file, then GitLab data and CHANGELOG.md fetched by background jobs. A call to notes_for never
 * waits for a request; it marks the fetch as loading, starts a job and returns the cached copy or
 * a loading state. The job stores its result under the shared mutex and asks for a repaint, so
 * that a later call can go on from there. known_data and known_notes give the same answers without
 * touching the disk or starting jobs, and report whether work is due. Typed upload notes are kept
 * separately under their own mutex.
 */
#include "patchnotes/store.hpp"

#include <cstdio>
#include <exception>

#include "util/text.hpp"
#include "util/job.hpp"

namespace patchnotes {

// The shared part is held by shared_ptr because each job keeps its own reference and may finish
// after the store is gone. The clock is passed in, and all retry times are measured with it.
PatchNotes::PatchNotes(const std::filesystem::path& data_folder, Now now)
    : dir(data_folder / "patch-notes"), shared(std::make_shared<PatchNotesShared>()),
      upload_notes(std::make_shared<UploadNotes>())
{
    shared->now = std::move(now);
}

// Callers must expect an empty result; notes_for then neither reads nor writes a file for that
// version.
std::optional<std::filesystem::path> cache_path(const PatchNotes& store, std::string_view app, std::string_view version)
{
    return cache_path(store.dir, app, version);
}

namespace {

// Runs a worker body as a job; whatever escapes it ends as one line.
template <class Body>
void start_worker(const char* what, const std::string& app, Body body)
{
    // `what` is captured as a bare pointer and must outlive the job, so pass a string literal.
    // `app` is copied.
    util::JobOptions options;
    options.on_failure = [what, app](const std::string& sentence) {
        std::fprintf(stderr, "warning: %s for %s: %s\n", what, app.c_str(), sentence.c_str());
    };
    util::start_job(std::string(what) + " for " + app, std::move(body), std::move(options));
}

// The fetch to start for an entry: none yet, or a failure whose wait is over.
template <class T>
bool start_due(const std::map<std::string, StoreFetch<T>>& fetches, const std::string& app, Clock::time_point now)
{
    // The caller must hold the shared mutex, since the map is read here and changed by the jobs.
    auto found = fetches.find(app);
    return found == fetches.end() || found->second.retry_due(now);
}

} // namespace

// ---- what is known without the disk -------------------------------------------------------

KnownData known_data(const PatchNotes& store, bool with_client, const std::string& app)
{
    auto& shared = *store.shared;
    std::lock_guard lock(shared.mutex);
    auto found = shared.fetches.find(app);
    // Returns a copy, because a job or invalidate may replace the entry as soon as the lock is
    // released.
    if (found != shared.fetches.end() && found->second.fetch.ready()) return {*found->second.fetch.value(), false};
    return {std::nullopt, with_client && start_due(shared.fetches, app, shared.now())};
}

KnownNotes known_notes(const PatchNotes& store, bool with_client, const std::string& app, std::string_view version)
{
    // Everything needed is copied out under one lock, and the Markdown and CHANGELOG text are
    // parsed after it is released, so jobs are not held up meanwhile.
    auto& shared = *store.shared;
    const NotesKey key{app, std::string(version)};
    std::optional<VersionNotes> disk;
    bool read_due = true;
    std::optional<GitlabData> data;
    bool fetch_due = false;
    bool fetch_loading = false;
    std::optional<ChangelogFile> changelog;
    Clock::time_point now;
    {
        std::lock_guard lock(shared.mutex);
        if (auto found = shared.notes.find(key); found != shared.notes.end()) return {NotesState::ready(found->second)};
        if (auto found = shared.on_disk.find(key); found != shared.on_disk.end()) {
            // The stored value may itself be empty, meaning that the file was looked for and gave
            // nothing. Only a missing entry makes a read due.
            disk = found->second;
            read_due = false;
        }
        now = shared.now();
        if (auto fetch = shared.fetches.find(app); fetch != shared.fetches.end() && fetch->second.fetch.ready())
            data = *fetch->second.fetch.value();
        else if (fetch != shared.fetches.end() && fetch->second.fetch.loading())
            fetch_loading = true;
        else
            fetch_due = with_client && start_due(shared.fetches, app, now);
        if (auto found = shared.changelogs.find(app); found != shared.changelogs.end()) changelog = found->second;
    }
    // A cached copy is preferred to any loading, failed or empty answer that is not final yet.
    auto cached_or = [&](NotesState otherwise) { return disk ? NotesState::ready(disk) : otherwise; };

    // The same answers as notes_for, which is what the handler of the due work runs.
    if (!data)
        return {cached_or(fetch_due || fetch_loading ? NotesState::loading() : NotesState::failed()),
                read_due || fetch_due};
    std::optional<VersionNotes> fresh = notes_for_version(version, data->releases, std::nullopt);
    // Reported as due even though the answer is known: notes_for still has to remember it and
    // perhaps write the cache file.
    if (fresh) return {NotesState::ready(std::move(fresh)), true};
    // Reached only when no release has notes for this version. Without a client no fetch can
    // start, so the answer is the cached copy or none.
    if (!changelog || changelog->retry_due(now)) {
        if (with_client) return {cached_or(NotesState::loading()), true};
        return {cached_or(NotesState::ready(std::nullopt)), read_due};
    }
    if (changelog->fetch.loading()) return {cached_or(NotesState::loading()), read_due};
    if (changelog->fetch.failed()) return {cached_or(NotesState::ready(std::nullopt)), read_due};
    // An empty optional here means that the branch has no CHANGELOG.md, which is a final answer
    // and not a failure.
    if (const auto& text = *changelog->fetch.value()) {
        // The releases are left out because they were already tried above; release_date then puts
        // the release's date on the notes.
        fresh = notes_for_version(version, {}, *text);
        if (fresh) fresh = release_date(std::move(*fresh), version, data->releases);
    }
    // The cached copy is not used here: once releases and CHANGELOG have both been read, their
    // answer counts, even when it is "no notes".
    return {NotesState::ready(std::move(fresh)), true}; // remembered (and written) by notes_for
}

// ---- the GitLab data ----------------------------------------------------------------------

std::optional<GitlabData> fetch(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                                const CatalogApp& app)
{
    auto& shared = *store.shared;
    {
        std::lock_guard lock(shared.mutex);
        auto found = shared.fetches.find(app.id);
        if (found != shared.fetches.end() && found->second.fetch.ready()) return *found->second.fetch.value();
        if (!client || !start_due(shared.fetches, app.id, shared.now())) return std::nullopt;
        // Marked as loading under the same lock as the check, so that a second caller cannot start
        // another job for this app.
        shared.fetches.insert_or_assign(app.id, NotesFetch::loading());
    }
    // The job gets copies of the client, the app and the shared pointer, as it outlives this call
    // and its references.
    start_worker("notes fetch", app.id, [client = *client, app, shared = store.shared, context] {
        fetch_job(client, app, shared, context);
    });
    return std::nullopt;
}

void fetch_job(gitlab::GitlabClient client, CatalogApp app, std::shared_ptr<PatchNotesShared> shared,
               util::Repaint context)
{
    // The requests run without the lock; it is taken only to store the outcome.
    auto data = fetch_gitlab(client, app);
    {
        std::lock_guard lock(shared->mutex);
        // A failure is stored with the current time, from which the wait before the next try is
        // counted.
        if (data) shared->fetches.insert_or_assign(app.id, NotesFetch::ready(std::move(*data)));
        else shared->fetches.insert_or_assign(app.id, NotesFetch::failed(data.error().to_string(), shared->now()));
    }
    // Asked for only after the result is stored, so the frame it causes finds the new state.
    context.request_repaint();
}

void changelog_job(gitlab::GitlabClient client, CatalogApp app, std::shared_ptr<PatchNotesShared> shared,
                   util::Repaint context)
{
    auto file = client.raw_file(app.project, app.ref, "CHANGELOG.md");
    // Three outcomes are kept apart: a text, a file that does not exist (ready but empty, not
    // fetched again until invalidate), and a failed request, which is tried again after its wait.
    ChangelogFile result;
    if (file && *file) result = ChangelogFile::ready(util::to_valid_utf8(**file));
    else if (file) result = ChangelogFile::ready(std::nullopt);
    else result = ChangelogFile::failed(file.error().to_string(), shared->now());
    {
        std::lock_guard lock(shared->mutex);
        shared->changelogs.insert_or_assign(app.id, std::move(result));
    }
    context.request_repaint();
}

// ---- notes of one version -----------------------------------------------------------------

NotesState notes_for(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                     const CatalogApp& app, std::string_view version)
{
    // Comes before the look at remembered notes, so a due fetch starts on any call. It takes and
    // releases the mutex itself and must not be called with the lock held.
    auto data = fetch(store, context, client, app);
    auto& shared = *store.shared;
    const NotesKey key{app.id, std::string(version)};

    std::optional<VersionNotes> disk;
    bool disk_known = false;
    {
        std::lock_guard lock(shared.mutex);
        if (auto found = shared.notes.find(key); found != shared.notes.end()) return NotesState::ready(found->second);
        if (auto found = shared.on_disk.find(key); found != shared.on_disk.end()) {
            disk = found->second;
            disk_known = true;
        }
    }
    if (!disk_known) {
        // Read once per run, outside the lock; the absence is remembered too.
        auto path = cache_path(store, app.id, version);
        // A path that cannot be formed is remembered as "nothing on disk", just like a file
        // without usable notes.
        disk = path ? read_cache_file(*path) : std::nullopt;
        std::lock_guard lock(shared.mutex);
        shared.on_disk.insert_or_assign(key, disk);
    }
    auto cached_or = [&](NotesState otherwise) { return disk ? NotesState::ready(disk) : otherwise; };

    if (!data) {
        std::lock_guard lock(shared.mutex);
        if (disk) return NotesState::ready(disk);
        auto found = shared.fetches.find(app.id);
        // No entry means that no fetch was started, as happens without a client, so there is
        // nothing to wait for.
        if (found == shared.fetches.end() || found->second.fetch.failed()) return NotesState::failed();
        return NotesState::loading();
    }

    // Only the releases are asked at first; CHANGELOG.md is not fetched while a release has notes
    // for the version.
    std::optional<VersionNotes> fresh = notes_for_version(version, data->releases, std::nullopt);
    if (!fresh) {
        std::optional<std::string> text;
        bool start_changelog = false;
        {
            std::lock_guard lock(shared.mutex);
            auto found = shared.changelogs.find(app.id);
            if (found == shared.changelogs.end() || found->second.retry_due(shared.now())) {
                // Not stored in `notes`, so a later call that has a client can still fetch the
                // CHANGELOG. The failed case below is left unstored for the same reason, to allow
                // the retry.
                if (!client) return cached_or(NotesState::ready(std::nullopt));
                start_changelog = true;
            } else if (found->second.fetch.loading()) {
                return cached_or(NotesState::loading());
            } else if (found->second.fetch.failed()) {
                return cached_or(NotesState::ready(std::nullopt));
            } else {
                text = *found->second.fetch.value();
            }
            // Set before the lock is released, so that calls for other versions of the app see it
            // loading and share the one fetch.
            if (start_changelog) shared.changelogs.insert_or_assign(app.id, ChangelogFile::loading());
        }
        // The job is started after the lock is released, because its body takes the same mutex.
        if (start_changelog) {
            start_worker("CHANGELOG.md fetch", app.id, [client = *client, app, shared = store.shared, context] {
                changelog_job(client, app, shared, context);
            });
            return cached_or(NotesState::loading());
        }
        if (text) {
            fresh = notes_for_version(version, {}, text);
            if (fresh) fresh = release_date(std::move(*fresh), version, data->releases);
        }
    }

    if (!fresh) {
        // No notes: an existing cache file is neither read again nor changed.
        std::lock_guard lock(shared.mutex);
        // Remembering the absence saves scanning the releases and the CHANGELOG on each later
        // call, until invalidate removes the entry.
        shared.notes.insert_or_assign(key, std::nullopt);
        return NotesState::ready(std::nullopt);
    }
    // True when there was no cached copy or when its content differs, for instance after the
    // release description was edited. Equal notes cause no write.
    bool write = disk != fresh;
    {
        std::lock_guard lock(shared.mutex);
        if (write) shared.on_disk.insert_or_assign(key, fresh);
        shared.notes.insert_or_assign(key, fresh);
    }
    // The file is written outside the lock; `on_disk` already holds the new notes by then.
    if (write)
        if (auto path = cache_path(store, app.id, version)) write_cache_file(*path, *fresh);
    return NotesState::ready(std::move(fresh));
}

// Drops what came from GitLab, so the next notes_for starts over. `on_disk` is kept on purpose: it
// mirrors the cache files and fills the gap while the new fetch runs.
void invalidate(PatchNotes& store, const std::string& app)
{
    auto& shared = *store.shared;
    std::lock_guard lock(shared.mutex);
    shared.fetches.erase(app);
    shared.changelogs.erase(app);
    std::erase_if(shared.notes, [&](const auto& entry) { return entry.first.first == app; });
}

// ---- rows and typed notes -----------------------------------------------------------------

std::vector<VersionRow> version_rows(std::vector<VersionRow> rows, const std::optional<std::string>& newest,
                                     const std::optional<std::string>& installed)
{
    // Reads `rows` by reference, so the second check sees a newest version just inserted. An
    // unlisted version that is both newest and installed therefore gets one row.
    auto listed = [&](const std::string& version) {
        for (const auto& r : rows)
            if (versions_equal(r.version, version)) return true;
        return false;
    };
    // Rows 1.2 and 1.1 with newest 1.3 and installed 1.0 become 1.3, 1.2, 1.1, 1.0. The added rows
    // have no date, and the list is not sorted again.
    if (newest && !listed(*newest)) rows.insert(rows.begin(), VersionRow{*newest, std::nullopt});
    if (installed && !listed(*installed)) rows.push_back(VersionRow{*installed, std::nullopt});
    return rows;
}

// Hands the typed notes out once: the entry is removed even if the text is blank, and a second
// call returns nothing.
std::optional<std::string> take_upload_notes(PatchNotes& store, const std::string& app)
{
    std::string text;
    {
        std::lock_guard lock(store.upload_notes->mutex);
        auto found = store.upload_notes->by_app.find(app);
        if (found == store.upload_notes->by_app.end()) return std::nullopt;
        text = std::move(found->second);
        store.upload_notes->by_app.erase(found);
    }
    // A view into the local `text`, hence the copy on return.
    std::string_view trimmed = util::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Leaves the entry in place and returns the text untrimmed, as a copy made under the lock.
std::string upload_notes_text(const PatchNotes& store, const std::string& app)
{
    std::lock_guard lock(store.upload_notes->mutex);
    auto found = store.upload_notes->by_app.find(app);
    return found == store.upload_notes->by_app.end() ? std::string() : found->second;
}

void set_upload_notes(PatchNotes& store, const std::string& app, std::string text)
{
    std::lock_guard lock(store.upload_notes->mutex);
    // An empty text removes the entry, so the map holds no empty ones. White space alone is stored
    // as typed and dropped later by take_upload_notes.
    if (text.empty()) store.upload_notes->by_app.erase(app);
    else store.upload_notes->by_app.insert_or_assign(app, std::move(text));
}

} // namespace patchnotes
