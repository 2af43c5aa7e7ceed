#pragma once
// What an update would bring, read from the app's GitLab repository: the commits on the app's
// branch between the installed build and the newest build, or, when the two builds cannot be
// placed in time, the latest commits of the branch.
//
// The cache is shared between the UI thread and the fetch threads and locked only to read or
// replace one entry. The game page looks up `cached_changes` every frame it shows the panel and,
// when a fetch is due, asks for one with an action that `fetch_changes` carries out; `panel_view`
// turns what there is into the panel's texts. Drawing them is the game page's business.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gitlab/client.hpp"
#include "gitlab/notes_records.hpp"
#include "records/catalogue.hpp"
#include "util/repaint.hpp"
#include "util/error.hpp"
#include "util/fetch.hpp"

namespace changelog {

using Clock = std::chrono::steady_clock;

// A failed fetch is tried again when the panel is drawn this long after the failure.
inline constexpr std::chrono::seconds kRetryAfter{300};

// The most commits read between two builds, over as many pages as the server sends them in.
inline constexpr std::size_t kMaxCommitsBetween = 100;

// One cleaned commit.
struct CommitLine {
    std::optional<std::int64_t> when; // committed_date as Unix seconds; none when unreadable
    std::string title;                // the first line of the title, trimmed
    std::string author;               // the first word of the author's name; may be empty
    bool operator==(const CommitLine&) const = default;
};

// The result of one fetch.
struct Changes {
    std::vector<CommitLine> commits; // newest first
    bool between_builds = false;     // false: the latest commits of the branch
    bool cut_off = false;            // between builds: kMaxCommitsBetween came back, older ones may be missing
    bool operator==(const Changes&) const = default;
};

struct ChangelogEntry {
    std::string installed; // the versions the entry was fetched for
    std::string newest;
    util::Fetch<Changes> fetch;    // loading, failed with its sentence, or the changes
    Clock::time_point failed_at{}; // when it failed (while failed)
};

// The per-app entries behind one mutex. Copies share the entries (a handle for fetch threads).
class ChangelogCache {
public:
    using Now = std::function<Clock::time_point()>;
    explicit ChangelogCache(Now now = Clock::now);

    std::optional<ChangelogEntry> entry(const std::string& app) const;
    Clock::time_point now() const { return shared_->now(); }

    struct Shared {
        Now now;
        mutable std::mutex mutex;
        std::map<std::string, ChangelogEntry> entries;
    };
    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    std::shared_ptr<Shared> shared_;
};

// Forgets the app's entry, so that the next drawing fetches again.
void invalidate(ChangelogCache& cache, const std::string& app);

// What the panel can show for these versions: the changes (none while loading, after a failure
// or before a fetch), and whether a fetch is due: no entry for these versions, or a failure
// kRetryAfter old. Reads the cache only.
struct CachedChanges {
    std::optional<Changes> changes;
    bool fetch_due = false;
};
CachedChanges cached_changes(const ChangelogCache& cache, const std::string& app, const std::string& installed,
                             const std::string& newest);

// Starts a fetch thread for these versions when one is due (see cached_changes); otherwise does
// nothing, so asking twice fetches once.
void fetch_changes(ChangelogCache& cache, const util::Repaint& context, const gitlab::GitlabClient& client,
                   const CatalogApp& app, const std::string& installed, const std::string& newest);

// Both at once: the changes to draw, and a fetch started when one is due.
std::optional<Changes> panel_changes(ChangelogCache& cache, const util::Repaint& context,
                                     const gitlab::GitlabClient& client, const CatalogApp& app,
                                     const std::string& installed, const std::string& newest);

// The body of one fetch thread: fetches, then stores the result unless the entry has moved on
// to other versions meanwhile, and asks for a repaint.
void fetch_job(gitlab::GitlabClient client, CatalogApp app, std::string installed, std::string newest,
               ChangelogCache cache, util::Repaint context);

// The commits between the two builds (source package, both versions among the packages, read
// page after page until both are found), else the latest commits of the branch (one page); the
// first failed request fails it all.
util::Result<Changes> fetch_commits(const gitlab::GitlabClient& client, const CatalogApp& app,
                                    const std::string& installed, const std::string& newest);

// Merges and merge titles dropped; titles cut to their first line; authors to their first word.
std::vector<CommitLine> clean_commits(const std::vector<Commit>& commits);

// "just now", "1 minute ago", "2 hours ago", "yesterday", "3 weeks ago", "1 year ago" …
std::string ago_text(std::int64_t now, std::int64_t then);

// ---- the panel's texts --------------------------------------------------------------------

inline constexpr std::size_t kPanelRows = 15;

struct PanelRow {
    std::string title;
    std::string meta; // "{author} · {age}", the age or the author alone, or empty
};

struct PanelView {
    std::string heading;  // "What's new" or "Recent changes"
    std::string subtitle; // "Changes since {installed}" or "Latest commits on {branch}"
    std::vector<PanelRow> rows;      // the first kPanelRows commits
    std::optional<std::string> more; // "and {}{} more"
};

// None when there are no commits (the panel draws nothing). `now` is the current Unix time.
std::optional<PanelView> panel_view(const Changes& changes, const std::string& installed, const std::string& branch,
                                    std::int64_t now);

} // namespace changelog
