/*
 * Keeps one entry per app with what lies between two builds, fetches it in the background and
 * turns it into text. panel_changes looks in the cache; when a fetch is due, fetch_changes puts a
 * loading entry in place and starts fetch_job, which calls fetch_commits and stores the outcome
 * for a later drawing to find. Copies of the cache share one map of entries, touched only under
 * its mutex, and the mutex is not held during requests. An entry counts only for the pair of
 * versions it was made for. panel_view and ago_text work on plain values and are given the current
 * time.
 */
#include "changelog/changelog.hpp"

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "util/text.hpp"
#include "util/job.hpp"
#include "util/time.hpp"

namespace changelog {

ChangelogCache::ChangelogCache(Now now) : shared_(std::make_shared<Shared>())
{
    // Set before any copy of the handle exists. Nothing here writes it later, so the functions
    // below call it without the lock.
    shared_->now = std::move(now);
}

// Hands out a copy, which the caller can go on reading while a fetch thread replaces the entry.
std::optional<ChangelogEntry> ChangelogCache::entry(const std::string& app) const
{
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->entries.find(app);
    if (found == shared_->entries.end()) return std::nullopt;
    return found->second;
}

// A fetch already under way is not stopped: when it ends and finds no entry for the app, fetch_job
// stores its result.
void invalidate(ChangelogCache& cache, const std::string& app)
{
    std::lock_guard lock(cache.shared()->mutex);
    cache.shared()->entries.erase(app);
}

// ---- the panel ----------------------------------------------------------------------------

namespace {

// Whether the entry is for these versions and still stands (loading, ready, or a recent failure).
bool entry_stands(const ChangelogEntry& entry, const std::string& installed, const std::string& newest,
                  Clock::time_point now)
{
    // Versions are compared first, so that a recent failure for other versions does not hold back
    // a fetch for these.
    if (entry.installed != installed || entry.newest != newest) return false;
    // A failure 299 seconds old still blocks a new fetch; at exactly 300 it no longer does. The
    // clock is steady, so setting the system time does not change the wait.
    if (entry.fetch.failed()) return now - entry.failed_at < kRetryAfter;
    return true;
}

} // namespace

CachedChanges cached_changes(const ChangelogCache& cache, const std::string& app, const std::string& installed,
                             const std::string& newest)
{
    auto& shared = *cache.shared();
    const auto now = shared.now();
    std::lock_guard lock(shared.mutex);
    auto found = shared.entries.find(app);
    if (found == shared.entries.end() || !entry_stands(found->second, installed, newest, now)) return {{}, true};
    // The changes are copied out under the lock, because fetch_job may replace the entry as soon
    // as it is released.
    if (const Changes* ready = found->second.fetch.value(); ready && found->second.fetch.ready()) return {*ready, false};
    // An entry that stands without a result is loading or failed a short while ago: nothing to
    // draw and nothing to start.
    return {};
}

void fetch_changes(ChangelogCache& cache, const util::Repaint& context, const gitlab::GitlabClient& client,
                   const CatalogApp& app, const std::string& installed, const std::string& newest)
{
    auto& shared = *cache.shared();
    const auto now = shared.now();
    {
        // cached_changes has let go of the lock since its answer, so the check is repeated.
        // Checking and storing the loading entry under one lock means that, of two callers who
        // both saw a fetch due, the second finds the entry of the first and returns.
        std::lock_guard lock(shared.mutex);
        auto found = shared.entries.find(app.id);
        if (found != shared.entries.end() && entry_stands(found->second, installed, newest, now)) return;
        ChangelogEntry entry{installed, newest};
        entry.fetch.begin();
        shared.entries.insert_or_assign(app.id, std::move(entry));
    }
    // bind_front stores copies of its arguments, so the job does not depend on the caller's
    // references; the copied cache still points to the same entries.
    util::start_job("fetching the changes of " + app.id,
                    std::bind_front(fetch_job, client, app, installed, newest, cache, context));
}

std::optional<Changes> panel_changes(ChangelogCache& cache, const util::Repaint& context,
                                     const gitlab::GitlabClient& client, const CatalogApp& app,
                                     const std::string& installed, const std::string& newest)
{
    // The call that starts a fetch still returns none, since a fetch is only due when the cache
    // has nothing to show for these versions.
    auto cached = cached_changes(cache, app.id, installed, newest);
    if (cached.fetch_due) fetch_changes(cache, context, client, app, installed, newest);
    return std::move(cached.changes);
}

void fetch_job(gitlab::GitlabClient client, CatalogApp app, std::string installed, std::string newest,
               ChangelogCache cache, util::Repaint context)
{
    try {
        // The requests run before the lock is taken, so a slow server does not hold up the thread
        // that draws.
        auto fetched = fetch_commits(client, app, installed, newest);
        auto& shared = *cache.shared();
        ChangelogEntry entry{installed, newest};
        if (fetched) {
            entry.fetch.succeed(std::move(*fetched));
        } else {
            entry.fetch.fail(fetched.error().to_string());
            // The retry wait counts from the end of the failed request, not from its start.
            entry.failed_at = shared.now();
        }
        {
            std::lock_guard lock(shared.mutex);
            // If this job ran for 1.0 to 1.1 and the entry now says 1.0 to 1.2, the result is
            // dropped and the entry is left to its own job.
            auto found = shared.entries.find(app.id);
            // A fetch for versions the page no longer shows leaves nothing behind.
            bool stale = found != shared.entries.end() &&
                         (found->second.installed != installed || found->second.newest != newest);
            if (!stale) shared.entries.insert_or_assign(app.id, std::move(entry));
        }
        // Asked for after the entry is stored, so that the drawing it causes can find the result.
        context.request_repaint();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: changelog fetch for %s: %s\n", app.id.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "warning: changelog fetch for %s failed\n", app.id.c_str());
    }
}

// ---- fetching -----------------------------------------------------------------------------

util::Result<Changes> fetch_commits(const gitlab::GitlabClient& client, const CatalogApp& app,
                                    const std::string& installed, const std::string& newest)
{
    std::optional<std::string> start, end; // end only with a start
    // Only this source looks for upload times to place the builds by. The others leave start empty
    // and get the latest commits of the branch.
    if (app.source == Source::Package) {
        // Newest first: read on only until both builds' packages have been seen.
        std::optional<std::string> installed_at, newest_at;
        auto read = client.packages(app.project, app.package, 100, package_reader(), [&](std::vector<Package>&& packages) {
            for (auto& p : packages) {
                if (p.name != app.package) continue;
                // The first match wins, so if a version was uploaded twice, the newer upload gives
                // the time.
                if (!installed_at && p.version == installed) installed_at = p.created_at;
                if (!newest_at && p.version == newest) newest_at = p.created_at;
            }
            return !(installed_at && newest_at);
        });
        if (!read) return std::unexpected(std::move(read.error()));
        start = std::move(installed_at);
        // Without the installed build there is no lower bound, and the newest build's time alone
        // is not used. A start without an end is allowed and leaves the range open at the top.
        if (start) end = std::move(newest_at);
    }

    if (start && end) {
        auto from = util::parse_timestamp(*start, util::MissingZone::Utc);
        auto to = util::parse_timestamp(*end, util::MissingZone::Utc);
        if (!to || (from && *from >= *to)) return Changes{{}, true, false};
    }

    const int per_page = start ? 100 : 30;
    // Between builds, pages are read until kMaxCommitsBetween commits (merges included) have
    // come; the latest commits of the branch are one page.
    std::vector<Commit> commits;
    auto read = client.commits(app.project, app.ref, start, end, per_page, [&](std::vector<Commit>&& page) {
        for (auto& c : page) commits.push_back(std::move(c));
        // The limit ends the paging but does not trim the list: with pages of 40 commits, reading
        // stops after the third page with 120.
        return start && commits.size() < kMaxCommitsBetween;
    });
    if (!read) return std::unexpected(std::move(read.error()));

    Changes changes;
    changes.commits = clean_commits(commits);
    if (start) {
        changes.between_builds = true;
        // Counted before cleaning, because merges use up the limit too: 100 commits with 30 merges
        // among them give 70 lines and are still cut off.
        changes.cut_off = commits.size() >= kMaxCommitsBetween;
    } else if (changes.commits.size() > 10) {
        // Thirty are requested and ten kept, which leaves a reserve for the merges that cleaning
        // drops.
        changes.commits.resize(10);
    }
    return changes;
}

std::vector<CommitLine> clean_commits(const std::vector<Commit>& commits)
{
    std::vector<CommitLine> lines;
    for (const auto& c : commits) {
        // A merge has two or more parents. Titles are checked as well, since a commit with a
        // single parent can still carry a merge title.
        if (c.parent_ids.size() >= 2) continue;
        if (c.title.starts_with("Merge branch ") || c.title.starts_with("Merge remote-tracking branch ") ||
            c.title.starts_with("Merge pull request "))
            continue;
        std::string_view first = c.title;
        if (auto nl = first.find('\n'); nl != std::string_view::npos) {
            first = first.substr(0, nl);
            if (first.ends_with('\r')) first.remove_suffix(1);
        }
        std::string_view name = util::trim_start(c.author_name);
        // decode_utf8 moves pos past the character it reads, so word_end trails behind as the end
        // of the last character that was not whitespace. For "Ana Maria" the loop stops with pos 4
        // and word_end 3, which gives "Ana".
        std::size_t pos = 0, word_end = 0;
        while (pos < name.size()) {
            if (util::is_whitespace(util::decode_utf8(name, pos))) break;
            word_end = pos;
        }
        lines.push_back(CommitLine{util::parse_timestamp(c.committed_date, util::MissingZone::Utc), std::string(util::trim(first)),
                                   std::string(name.substr(0, word_end))});
    }
    return lines;
}

std::string ago_text(std::int64_t now, std::int64_t then)
{
    const std::int64_t d = now - then;
    // A time ahead of now gives a negative difference and ends up here too.
    if (d < 60) return "just now";
    // This means 24 up to 48 hours, not the calendar day: 23 hours stay "23 hours ago" even across
    // midnight.
    if (d >= 86400 && d < 172800) return "yesterday";
    std::int64_t n = 0;
    const char* unit = "";
    // The bounds keep the division from giving 0. Weeks start at 14 days and months, of 30 days
    // each, at 60, so both begin with 2: 13 days stay days, 59 days are 8 weeks and 364 days are
    // 12 months.
    if (d < 3600) n = d / 60, unit = "minute";
    else if (d < 86400) n = d / 3600, unit = "hour";
    else if (d < 1209600) n = d / 86400, unit = "day";
    else if (d < 5184000) n = d / 604800, unit = "week";
    else if (d < 31536000) n = d / 2592000, unit = "month";
    else n = d / 31536000, unit = "year";
    if (n == 1) return fmt::format("1 {} ago", unit);
    return fmt::format("{} {}s ago", n, unit);
}

// ---- the panel's texts --------------------------------------------------------------------

std::optional<PanelView> panel_view(const Changes& changes, const std::string& installed, const std::string& branch,
                                    std::int64_t now)
{
    if (changes.commits.empty()) return std::nullopt;
    PanelView view;
    view.heading = changes.between_builds ? "What's new" : "Recent changes";
    view.subtitle = changes.between_builds ? fmt::format("Changes since {}", installed)
                                           : fmt::format("Latest commits on {}", branch);
    for (std::size_t i = 0; i < changes.commits.size() && i < kPanelRows; ++i) {
        const auto& c = changes.commits[i];
        PanelRow row{c.title, ""};
        if (c.when && !c.author.empty()) row.meta = fmt::format("{} · {}", c.author, ago_text(now, *c.when));
        else if (c.when) row.meta = ago_text(now, *c.when);
        else row.meta = c.author;
        view.rows.push_back(std::move(row));
    }
    if (changes.commits.size() > kPanelRows || changes.cut_off) {
        // Forty lines show 15 rows and "and 25 more", or "and 25+ more" after a cut-off read,
        // where the true number is not known.
        std::size_t beyond = changes.commits.size() > kPanelRows ? changes.commits.size() - kPanelRows : 0;
        view.more = fmt::format("and {}{} more", beyond, changes.cut_off ? "+" : "");
    }
    return view;
}

} // namespace changelog
