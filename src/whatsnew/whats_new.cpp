/*
 * Decides whether release notes are to be shown, fetches them in a background job and records
 * which build the user has seen. check_at_start and show both go through start_fetch, which
 * numbers the fetch and starts fetch_job; the job leaves its outcome in the shared ResultSlot and
 * asks for a repaint. poll then takes the outcome and either fills state.shown or counts a miss.
 * The generation number ties these together: a result whose number is no longer current is
 * dropped. Changes to the stored Seen are saved at once.
 */
#include "whatsnew/whats_new.hpp"

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "whatsnew/dates.hpp"
#include "util/job.hpp"

namespace whatsnew {

// The slot is shared with the jobs, so one that outlasts this state still has somewhere to write.
WhatsNewState::WhatsNewState(std::string version)
    : result_slot(std::make_shared<ResultSlot>()), launcher_version(std::move(version))
{
}

namespace {

// Leaves the miss count empty, so storing this also clears earlier misses.
Seen seen_now(const WhatsNewState& state) { return Seen{state.launcher_version, std::nullopt}; }

} // namespace

// ---- the window's life --------------------------------------------------------------------

void check_at_start(WhatsNewState& state, const SeenStore& stored, const gitlab::GitlabClient& client,
                    const std::string& project, const util::Repaint& context)
{
    if (state.checked_at_start) return;
    state.checked_at_start = true;
    // With no record there is no earlier build to compare with: the running one is noted as seen
    // and nothing is fetched.
    if (!stored.seen) {
        stored.seen = seen_now(state);
        stored.save();
        return;
    }
    if (stored.seen->version == state.launcher_version) return;
    // Any difference starts a fetch, an older running build included; missed_releases sorts out
    // which releases count.
    start_fetch(state, false, stored.seen->version, client, project, context);
}

void show(WhatsNewState& state, const gitlab::GitlabClient* client, const std::optional<std::string>& project,
          const util::Repaint& context)
{
    state.shown.reset();
    if (client && project) {
        state.shown.begin();
        // Without a seen version the choice falls on the running build's release alone.
        start_fetch(state, true, std::nullopt, *client, *project, context);
    } else {
        state.shown.fail("no GitLab access or launcher project");
    }
}

void poll(WhatsNewState& state, const SeenStore& stored)
{
    std::optional<WhatsNewFetch> result;
    {
        std::lock_guard lock(state.result_slot->mutex);
        // Taking the result out means it is handled once, and the lock is released before any
        // saving is done.
        result = std::exchange(state.result_slot->result, std::nullopt);
    }
    // A newer fetch or mark_seen has raised the generation since, so this answer is no longer
    // wanted.
    if (!result || result->generation != state.generation) return;
    if (result->entries && !result->entries->empty()) {
        state.shown.succeed(std::move(*result->entries));
        return;
    }
    if (result->asked_by_user) {
        state.shown.reset();
        // An entries list that is present but empty means the fetch worked and found no notes; a
        // missing one means it failed.
        state.shown.fail(result->entries ? "no release notes for this version" : "the release notes couldn't be fetched");
        return;
    }
    // A start-up check that found nothing: after the third miss in a row the running build
    // counts as seen, so a build without notes does not fetch on every start for ever.
    const std::string& version = state.launcher_version;
    if (!stored.seen) {
        stored.seen = seen_now(state);
    } else {
        auto& missed = stored.seen->missed;
        // Misses noted for another build do not count, so a new build starts again from 0. A
        // failed fetch counts like an empty one.
        const std::uint32_t count = missed && missed->first == version ? missed->second : 0;
        // Stored counts run 1, 2, and the third miss (2 + 1 > 2) marks the build as seen. The sum
        // is 64 bits wide because a stored 4294967295 would otherwise wrap to 0.
        if (missed && missed->first == version && count + 1ull > 2) stored.seen = seen_now(state);
        else missed = std::pair<std::string, std::uint32_t>{version, count + 1};
    }
    stored.save();
}

void mark_seen(WhatsNewState& state, const SeenStore& stored)
{
    // Makes a fetch still under way stale, so that its result cannot fill the window again after
    // it was dismissed.
    ++state.generation;
    state.shown.reset();
    // Skips the write when nothing would change; a leftover miss count makes the records differ
    // and is cleared below.
    if (stored.seen == seen_now(state)) return;
    stored.seen = seen_now(state);
    stored.save();
}

// ---- fetching -----------------------------------------------------------------------------

void start_fetch(WhatsNewState& state, bool asked_by_user, std::optional<std::string> seen_version,
                 const gitlab::GitlabClient& client, const std::string& project, const util::Repaint& context)
{
    // Raised before the job starts, which makes earlier fetches stale; the job carries its own
    // copy of the number.
    const std::uint64_t generation = ++state.generation;
    // bind_front stores copies of its arguments, so the job does not depend on the caller's client
    // or project staying alive. The argument order must match fetch_job.
    util::start_job("fetching what's new", std::bind_front(fetch_job, client, project, std::move(seen_version),
                                                           state.launcher_version, generation, asked_by_user,
                                                           state.result_slot, context));
}

void fetch_job(gitlab::GitlabClient client, std::string project, std::optional<std::string> seen_version,
               std::string launcher_version, std::uint64_t generation, bool asked_by_user,
               std::shared_ptr<ResultSlot> slot, util::Repaint context)
{
    try {
        // entries stays empty when fetch_releases fails, which is how poll tells a failure from a
        // list without notes.
        WhatsNewFetch fetched{generation, asked_by_user, std::nullopt};
        if (auto releases = fetch_releases(client, project, launcher_version, seen_version))
            fetched.entries = missed_releases(*releases, seen_version, launcher_version);
        {
            std::lock_guard lock(slot->mutex);
            // Fetches end in any order: an older one must not replace a newer result that the
            // window has not taken yet, or an opened window would wait on "Loading" for ever.
            if (!slot->result || slot->result->generation <= generation) slot->result = std::move(fetched);
        }
        // Requested after the result is in the slot and the lock is released, so that the repaint
        // can pick it up.
        context.request_repaint();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: what's new fetch: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "warning: what's new fetch failed\n");
    }
}

net::ClientOptions releases_http_options()
{
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(10);
    options.user_agent = "ovra-launcher";
    return options;
}

util::Result<std::vector<Release>> fetch_releases(const gitlab::GitlabClient& client, const std::string& project,
                                                  const std::string& launcher_version,
                                                  const std::optional<std::string>& seen_version,
                                                  const net::ClientOptions& options)
{
    // The choice ends at the seen release (a newer seen one means nothing to show), or without
    // one at the running build's: later pages cannot change it.
    const std::string wanted_tag = "v" + (seen_version ? *seen_version : launcher_version);
    std::string url = client.releases_url(project, 20);
    net::HttpClient http(options);
    std::vector<Release> all;
    // Has no end condition of its own: it stops at the wanted tag, at the last page, on an error
    // or at the page limit.
    for (int page = 1;; ++page) {
        net::Request request = net::Request::get(url);
        // Release notes are often public: without a token to be had, ask without one.
        if (auto token = client.token_if_any()) {
            request.bearer = std::move(*token);
            request.token_scope = client.api_base();
        }
        auto reply = http.send(std::move(request));
        if (!reply) return std::unexpected(std::move(reply.error()).context(fmt::format("GET {}", url)));
        const int status = reply->status();
        if (status < 200 || status > 299) return util::failf("GET {}: {}", url, net::status_text(status));
        auto next = client.next_page(*reply, url);
        if (!next) return std::unexpected(std::move(next.error()));
        auto releases = gitlab::GitlabClient::read_json(*reply, gitlab::capped_list(release_reader()));
        if (!releases) return std::unexpected(std::move(releases.error()));
        // The page holding the wanted tag is still added whole; missed_releases does the exact
        // cut.
        bool found = false;
        for (auto& r : *releases) {
            found = found || r.tag_name == wanted_tag;
            all.push_back(std::move(r));
        }
        if (found || !*next) return all;
        // Checked after the return above, so a listing that ends exactly on the last allowed page
        // still succeeds. Going past it is an error here, not a shortened list.
        if (page >= gitlab::kMaxListPages)
            return util::failf("GET {}: the listing runs past {} pages; stopped reading it", url, gitlab::kMaxListPages);
        url = std::move(**next);
    }
}

// ---- choosing the releases ----------------------------------------------------------------

std::vector<WhatsNewEntry> missed_releases(const std::vector<Release>& releases,
                                           const std::optional<std::string>& seen_version,
                                           const std::string& launcher_version)
{
    const std::string running_tag = "v" + launcher_version;
    std::size_t running = 0;
    while (running < releases.size() && releases[running].tag_name != running_tag) ++running;
    // Without the running build in the list there is no starting point, so nothing is shown. This
    // also covers a fetch that stopped at a newer seen release.
    if (running == releases.size()) return {};

    // Points into releases, which must stay unchanged until the entries are built.
    std::vector<const Release*> taken;
    if (seen_version) {
        const std::string seen_tag = "v" + *seen_version;
        for (std::size_t i = 0; i < running; ++i)
            if (releases[i].tag_name == seen_tag) return {}; // a newer build was acknowledged already
        // Takes the running build and what follows it, up to but not including the seen one. With
        // v5, v4, v3, v2 listed, v4 running and v2 seen, that is v4 and v3. If the seen tag is not
        // listed, the rest of the list is taken.
        for (std::size_t i = running; i < releases.size() && releases[i].tag_name != seen_tag; ++i)
            taken.push_back(&releases[i]);
    } else {
        taken.push_back(&releases[running]);
    }

    // Releases without notes drop out here, so the result can be empty although some were taken.
    std::vector<WhatsNewEntry> entries;
    for (const Release* r : taken)
        if (auto entry = entry_from_release(*r)) entries.push_back(std::move(*entry));
    return entries;
}

std::optional<WhatsNewEntry> entry_from_release(const Release& release)
{
    auto notes = markdown::parse(release.description ? *release.description : std::string());
    if (notes.empty()) return std::nullopt;
    std::string version = release.tag_name;
    // Takes off one leading "v", the reverse of the tags built above: "v1.4.0" becomes "1.4.0",
    // and a tag without it stays as it is.
    if (version.starts_with('v')) version.erase(0, 1);
    std::optional<std::string> date;
    // A date that parse_date can't read leaves the entry undated instead of dropping it.
    if (release.released_at) date = parse_date(*release.released_at);
    return WhatsNewEntry{std::move(version), std::move(notes), std::move(date)};
}

} // namespace whatsnew
