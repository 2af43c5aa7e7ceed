#pragma once
// PatchNotes: the launcher's one store of release notes.
//
// The pages read it every frame (known_notes, known_data: memory only) and get an answer at
// once: notes, no notes, loading or failed; when the answer says work is due they ask for it
// with an action, and the action's handler calls notes_for or fetch. Behind that answer worker threads fetch the app's GitLab
// releases and packages and, only when a version's release has no notes, its CHANGELOG.md; the
// results live in memory and in the cache files. One fetch of each kind per app at a time, and
// a failure is retried 300 s later at the earliest.
//
// Threads: the UI thread calls every function here (drawing code only the known_ ones); workers lock `shared` only to store one
// result, then ask for a repaint. Cache files are read and written by the UI thread outside the
// lock, so that a worker storing its result never waits for the disk.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gitlab/client.hpp"
#include "records/catalogue.hpp"
#include "patchnotes/notes.hpp"
#include "patchnotes/sources.hpp"
#include "util/fetch.hpp"
#include "util/repaint.hpp"

namespace patchnotes {

using Clock = std::chrono::steady_clock;
using Now = std::function<Clock::time_point()>;

inline constexpr std::chrono::seconds kRetryAfter{300};

// One of the store's fetches: loading, failed with its sentence at a time (asked again
// kRetryAfter later at the earliest), or ready.
template <class T>
struct StoreFetch {
    util::Fetch<T> fetch;
    Clock::time_point failed_at{};

    static StoreFetch loading()
    {
        StoreFetch f;
        f.fetch.begin();
        return f;
    }
    static StoreFetch ready(T value)
    {
        StoreFetch f;
        f.fetch.succeed(std::move(value));
        return f;
    }
    static StoreFetch failed(std::string sentence, Clock::time_point at)
    {
        StoreFetch f;
        f.fetch.fail(std::move(sentence));
        f.failed_at = at;
        return f;
    }
    bool retry_due(Clock::time_point now) const { return fetch.failed() && now - failed_at >= kRetryAfter; }
    bool operator==(const StoreFetch&) const = default;
};

// An app's GitLab data.
using NotesFetch = StoreFetch<GitlabData>;
// An app's CHANGELOG.md: its text, or none when the project has none.
using ChangelogFile = StoreFetch<std::optional<std::string>>;

// (app id, version)
using NotesKey = std::pair<std::string, std::string>;

// What the workers fill in, behind one mutex.
struct PatchNotesShared {
    Now now; // the monotonic clock; set once, read by every thread
    std::mutex mutex;
    std::map<std::string, NotesFetch> fetches;
    std::map<std::string, ChangelogFile> changelogs;
    std::map<NotesKey, std::optional<VersionNotes>> notes;   // computed from fresh data in this run; none: no notes
    std::map<NotesKey, std::optional<VersionNotes>> on_disk; // what the cache file held or was last written with
};

// The store's answer for one version.
struct NotesState {
    enum class Kind { Loading, Ready, Failed };
    Kind kind = Kind::Loading;
    std::optional<VersionNotes> notes; // Ready only; none: the version has no notes

    static NotesState loading() { return {Kind::Loading, std::nullopt}; }
    static NotesState ready(std::optional<VersionNotes> notes) { return {Kind::Ready, std::move(notes)}; }
    static NotesState failed() { return {Kind::Failed, std::nullopt}; }
    bool operator==(const NotesState&) const = default;
};

// The update popup on screen.
struct NotesPopup {
    std::string app;  // app id
    std::string name; // the app's display name
    VersionNotes notes;
    bool operator==(const NotesPopup&) const = default;
};

// Release notes typed in the upload editor for the next upload of each app.
struct UploadNotes {
    std::mutex mutex;
    std::map<std::string, std::string> by_app;
};

struct PatchNotes {
    // The cache folder is "patch-notes" inside `data_folder`.
    explicit PatchNotes(const std::filesystem::path& data_folder, Now now = Clock::now);

    std::deque<NotesKey> queue;          // update popups waiting, oldest first, no duplicates
    std::filesystem::path dir;           // the cache folder
    std::optional<NotesPopup> popup;     // the update popup on screen
    std::shared_ptr<PatchNotesShared> shared;
    std::set<NotesKey> shown;            // popups handled in this run
    std::shared_ptr<UploadNotes> upload_notes;
};

// The cache file of (app, version) in the store's folder.
std::optional<std::filesystem::path> cache_path(const PatchNotes& store, std::string_view app, std::string_view version);

// What drawing code may show, read from memory only: no file, no worker. `due` says that
// asking fetch (or notes_for) would do something now: start a worker, read or write the cache,
// or remember an answer. Once that ran, the same question is no longer due.
struct KnownData {
    std::optional<GitlabData> data;
    bool due = false;
    bool operator==(const KnownData&) const = default;
};
KnownData known_data(const PatchNotes& store, bool with_client, const std::string& app);
struct KnownNotes {
    NotesState state;
    bool due = false;
    bool operator==(const KnownNotes&) const = default;
};
KnownNotes known_notes(const PatchNotes& store, bool with_client, const std::string& app, std::string_view version);

// The app's ready GitLab data, or none; starts the GitLab worker when a fetch is due (no entry,
// or a failure kRetryAfter old). Without a client nothing starts.
std::optional<GitlabData> fetch(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                                const CatalogApp& app);

// The notes of one version as far as known. Never waits for the network; may start workers and
// read or write one cache file.
NotesState notes_for(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                     const CatalogApp& app, std::string_view version);

// Forgets the app's GitLab data, its CHANGELOG.md and its computed notes (not what is on disk).
void invalidate(PatchNotes& store, const std::string& app);

// The rows the patch-notes section lists: the newest version first and the installed version
// last when no row names them.
std::vector<VersionRow> version_rows(std::vector<VersionRow> rows, const std::optional<std::string>& newest,
                                     const std::optional<std::string>& installed);

// The app's typed release notes, trimmed; none when there are none or they are blank. The
// entry is removed either way.
std::optional<std::string> take_upload_notes(PatchNotes& store, const std::string& app);
// The app's typed release notes as typed; empty when it has none.
std::string upload_notes_text(const PatchNotes& store, const std::string& app);
// The editor's text for the app: a text replaces the app's notes, an empty one removes them (a
// text of only spaces is kept, and counts as no notes when the upload takes them).
void set_upload_notes(PatchNotes& store, const std::string& app, std::string text);

// ---- workers ------------------------------------------------------------------------------

// Fetches the app's GitLab data and stores Ready or Failed.
void fetch_job(gitlab::GitlabClient client, CatalogApp app, std::shared_ptr<PatchNotesShared> shared,
               util::Repaint context);
// Reads CHANGELOG.md at the app's branch and stores its text, Missing (404) or Failed.
void changelog_job(gitlab::GitlabClient client, CatalogApp app, std::shared_ptr<PatchNotesShared> shared,
                   util::Repaint context);

} // namespace patchnotes
