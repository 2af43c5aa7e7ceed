#pragma once
// The launcher's own what's new: after an update to a newer build, the notes of every release
// from the running build back to the build the user last acknowledged, fetched from the
// launcher's GitLab project; and the running build's notes whenever the user asks.
//
// The UI thread calls everything but fetch_job and fetch_releases, which run on the fetch
// threads. `result_slot` is the only shared data: a fetch thread locks it to leave its result,
// the window's poll to take it out. Only the result of the latest fetch counts.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gitlab/client.hpp"
#include "gitlab/notes_records.hpp"
#include "markdown/markdown.hpp"
#include "util/repaint.hpp"
#include "util/error.hpp"
#include "util/fetch.hpp"
#include "whatsnew/seen.hpp"

namespace whatsnew {

// One release as the window shows it.
struct WhatsNewEntry {
    std::string version;                 // tag_name with one leading "v" removed
    std::vector<markdown::Block> notes;  // never empty
    std::optional<std::string> date;     // "10 Nov 2026"
    bool operator==(const WhatsNewEntry&) const = default;
};

// What a fetch thread leaves behind.
struct WhatsNewFetch {
    std::uint64_t generation = 0;
    bool asked_by_user = false;
    std::optional<std::vector<WhatsNewEntry>> entries; // none: the fetch failed
};

struct ResultSlot {
    std::mutex mutex;
    std::optional<WhatsNewFetch> result;
};

// One per application object.
struct WhatsNewState {
    // `launcher_version` is the running build's built-in version.
    explicit WhatsNewState(std::string launcher_version);

    // The window: idle while it is closed; loading while a fetch the user asked for runs; failed
    // when there is nothing to show (no client or project, or the asked fetch failed or found
    // nothing); ready with at least one release, newest first.
    util::Fetch<std::vector<WhatsNewEntry>> shown;
    std::shared_ptr<ResultSlot> result_slot;
    std::uint64_t generation = 0; // the latest fetch started; other results are thrown away
    bool checked_at_start = false;
    std::string launcher_version;
};

// The saved mark of the last build the user saw, and how to save it (the launcher state holds the
// mark and is saved whole).
struct SeenStore {
    std::optional<Seen>& seen;
    std::function<void()> save;
};

// After each catalogue load, with a client and a project at hand; acts once per process. A
// first run records the running build as seen and shows nothing.
void check_at_start(WhatsNewState& state, const SeenStore& stored, const gitlab::GitlabClient& client,
                    const std::string& project, const util::Repaint& context);

// Opens the window on the running build's own release.
void show(WhatsNewState& state, const gitlab::GitlabClient* client, const std::optional<std::string>& project,
          const util::Repaint& context);

// At the start of every frame of the window: takes a finished fetch's result.
void poll(WhatsNewState& state, const SeenStore& stored);

// The user dismissed the window: the running build counts as seen.
void mark_seen(WhatsNewState& state, const SeenStore& stored);

void start_fetch(WhatsNewState& state, bool asked_by_user, std::optional<std::string> seen_version,
                 const gitlab::GitlabClient& client, const std::string& project, const util::Repaint& context);

// The body of one fetch thread.
void fetch_job(gitlab::GitlabClient client, std::string project, std::optional<std::string> seen_version,
               std::string launcher_version, std::uint64_t generation, bool asked_by_user,
               std::shared_ptr<ResultSlot> slot, util::Repaint context);

// The HTTP client of the releases fetch: 10 s for the whole exchange, the launcher's user agent.
net::ClientOptions releases_http_options();
// The launcher project's releases, newest first, 20 a page, asked with a client of its own made
// from `options`; with the client's token when one can be had, else without. Pages are read on
// only until the seen version's release (without a seen version, the running build's) is among
// them, or to the last page.
util::Result<std::vector<Release>> fetch_releases(const gitlab::GitlabClient& client, const std::string& project,
                                                  const std::string& launcher_version,
                                                  const std::optional<std::string>& seen_version,
                                                  const net::ClientOptions& options = releases_http_options());

// The releases from the running build's back to the seen one (not included); the running
// build's alone without a seen version; nothing when the running build has no release on the
// page or a newer build was seen.
std::vector<WhatsNewEntry> missed_releases(const std::vector<Release>& releases,
                                           const std::optional<std::string>& seen_version,
                                           const std::string& launcher_version);

// None when the description gives no blocks.
std::optional<WhatsNewEntry> entry_from_release(const Release& release);

} // namespace whatsnew
