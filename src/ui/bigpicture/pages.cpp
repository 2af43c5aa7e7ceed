/*
 * Builds Big Picture's pages as plain layout data: texts, rows of focusable items with rectangles
 * and targets, and a content height, all in page coordinates. cached_pages is the entry that
 * reuses work: it compares a key of the inputs and calls big_picture_pages, which picks a page
 * from the library state, the open details and the tab. Page builders walk down the page with a
 * running y, and share the grid, shelf and heading helpers in the pages namespace. Apps are passed
 * around as indices into view.core.apps, so an index holds only as long as that list keeps its
 * order.
 */
#include "ui/bigpicture/pages.hpp"

// Sections: shared pieces; tile labels; the pages (Home, Library, Store, Friends, details); the
// achievements page; choosing the page.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"
#include "social/achievements.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/social_hub.hpp"
#include "ui/friends/presence.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace bigpicture {

namespace {

// Left and right page margin. Width formulas below write it out as 128 (both sides) and several
// rectangles as 64, so changing this constant alone would pull headings and tiles out of line with
// the buttons.
constexpr float margin = 64;
// A palette colour (ImGui packs red in the low byte) as the layout hands it over.
constexpr Rgba from_imgui(std::uint32_t c)
{
    // No masking is needed after the shift, since the cast to eight bits drops the higher
    // channels.
    return {static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}
constexpr Rgba main_text = from_imgui(ui::style::text);
constexpr Rgba secondary_text = from_imgui(ui::style::text_secondary);
constexpr Rgba muted_text = from_imgui(ui::style::text_dim);
constexpr Rgba accent = from_imgui(ui::style::accent);
constexpr Rgba success = from_imgui(ui::style::success);
constexpr Rgba warning = from_imgui(ui::style::danger);
constexpr Rgba white = from_imgui(ui::style::white);
constexpr const char* dot = "  ·  ";

void text(PageLayout& layout, std::string s, FontFamily family, float size, float x, float y, Rgba colour,
          std::optional<float> wrap = std::nullopt)
{
    layout.texts.push_back({std::move(s), family, size, x, y, colour, wrap});
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts) {
        // The separator goes in only once something has been written, so a one-part list comes out
        // bare and an empty list gives an empty string.
        if (!out.empty()) out += dot;
        out += p;
    }
    return out;
}

bool ends_with(const std::string& s, std::string_view end)
{
    // The size test must come first: with a shorter string the unsigned subtraction would wrap to
    // a huge offset and compare would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Returns null for an app with no play time record, so callers test the pointer first. The index
// is not checked here. The pointer leads into the core's own map and must not be kept after that
// entry is removed.
const launcher::PlayTime* play_time(const View& view, std::size_t index)
{
    auto it = view.core.state.playtime.find(view.core.apps[index].app.id);
    return it == view.core.state.playtime.end() ? nullptr : &it->second;
}

bool update_available(const View& view, std::size_t index)
{
    const launcher::LibraryEntry& entry = view.core.apps[index];
    return view.core.update_available(entry);
}

std::vector<std::size_t> all_indices(const View& view)
{
    std::vector<std::size_t> out(view.core.apps.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

PageLayout empty_state(std::string title, std::string body)
{
    PageLayout layout;
    // Remember is only the default for these message pages; a caller may overwrite it, as the home
    // page does for an empty library.
    layout.nav_mode = NavMode::Remember;
    layout.empty_title = std::move(title);
    layout.empty_body = std::move(body);
    return layout;
}

} // namespace

// ---- Shared pieces ----------------------------------------------------------------------------

std::string clock_text(int hour, int minute)
{
    // Out-of-range input becomes midnight instead of an error.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return "12:00 AM";
    // Hours 0 and 12 both show as 12: 0:05 gives "12:05 AM", 12:00 gives "12:00 PM" and 13:07
    // gives "1:07 PM".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}:{:02} {}", twelve, minute, hour < 12 ? "AM" : "PM");
}

namespace pages {

void page_heading(PageLayout& layout, const std::string& title, const std::string& subtitle)
{
    text(layout, title, FontFamily::Bold, 40, margin, 102, main_text);
    if (!subtitle.empty()) text(layout, subtitle, FontFamily::Proportional, 18, margin, 154, secondary_text);
}

// Fits as many 168-wide tiles as possible with gaps of at least 22. The added 22 makes up for the
// last column having no gap after it. At width 1280, 1174 / 190 gives 6 columns, and the pitch is
// 168 + 144 / 5 = 196.8, which puts the last tile's right edge at 1216, exactly the right margin.
GridGeometry grid_geometry(float width)
{
    GridGeometry g;
    const float columns = std::floor((width - 128 + 22) / 190);
    // At least one column, even in a very narrow window: grid_page steps by this count and would
    // loop forever on zero.
    g.columns = columns < 1 ? 1 : static_cast<std::size_t>(columns);
    if (g.columns >= 2) {
        const float c = static_cast<float>(g.columns);
        // Spare width is spread over the gaps, but a gap stops growing at 44. At width 600 two
        // tiles would leave a gap of 136, so the cap applies and the row ends short of the right
        // margin. With one column this is skipped, which also avoids dividing by zero.
        g.pitch = 168 + std::min((width - 128 - 168 * c) / (c - 1), 44.0f);
    }
    return g;
}

// Unlike the tile grid, the cards stretch and the gap stays at 22. A column needs 340 plus the
// gap, and three columns is the limit: width 1000 gives 894 / 362, so 2 columns of (872 - 22) / 2
// = 425. Below the one-column minimum the card simply gets narrower than 340.
FriendGrid friend_grid(float width)
{
    FriendGrid g;
    const float fitting = std::floor((width - 128 + 22) / 362);
    g.columns = static_cast<std::size_t>(std::clamp(fitting, 1.0f, 3.0f));
    g.card_width = (width - 128 - 22 * static_cast<float>(g.columns - 1)) / static_cast<float>(g.columns);
    return g;
}

PageLayout grid_page(const std::string& title, const std::string& subtitle, const std::vector<std::size_t>& apps,
                     float width)
{
    PageLayout layout;
    page_heading(layout, title, subtitle);
    const GridGeometry g = grid_geometry(width);
    float y = 212;
    for (std::size_t start = 0; start < apps.size(); start += g.columns) {
        PageRow row;
        row.top = y;
        // The row reaches 58 below its 224-high tiles to take in the names under them; the step of
        // 306 then leaves 24 before the next row.
        row.bottom = y + 282;
        for (std::size_t i = 0; start + i < apps.size() && i < g.columns; ++i) {
            const float x = margin + static_cast<float>(i) * g.pitch;
            row.items.push_back({item::Tile{}, target::Open{apps[start + i]}, {x, y, x + 168, y + 224}});
        }
        layout.rows.push_back(std::move(row));
        y += 306;
    }
    // An empty list still gets a heading and a height of 212 + 56 = 268, which the library page
    // relies on when it adds its own message.
    layout.content_height = y + 56;
    layout.nav_mode = NavMode::Wrap;
    layout.remember = false;
    return layout;
}

// Appends one titled row at the given top and returns the top for the next shelf, 26 below this
// one, so calls can be chained through y. A 150 by 200 shelf at 436 ends at 736 and returns 762.
float shelf(PageLayout& layout, const std::string& title, std::vector<ShelfItem> items, float w, float h, float top,
            float width)
{
    text(layout, title, FontFamily::Semibold, 22, margin, top, main_text);
    // The exact float comparison works because callers pass these sizes as whole-number literals.
    // A shelf of another size gets no room for names.
    const float extra = (w == 150 && h == 200) ? 58 : 0; // tile names go below the tiles
    PageRow row;
    row.top = top;
    row.bottom = top + 42 + h + extra;
    const std::size_t n = items.size();
    // Counts a gap after the last item too, so a shelf may be marked as horizontal slightly before
    // its last tile crosses the margin. With 150-wide tiles at width 1280, six reach 1096 and fit,
    // while seven give 1268, past 1216.
    row.horizontal = margin + static_cast<float>(n) * (w + 22) > width - margin;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = margin + static_cast<float>(i) * (w + 22);
        row.items.push_back({std::move(items[i].kind), items[i].target, {x, top + 42, x + w, top + 42 + h}});
    }
    layout.rows.push_back(std::move(row));
    return top + 42 + h + extra + 26;
}

std::vector<std::size_t> by_name(const View& view, std::vector<std::size_t> indices)
{
    // Stale indices go first, since the loop below reads the app behind each one. It also makes
    // both lists the same length, which the write-back at the end depends on.
    std::erase_if(indices, [&](std::size_t i) { return i >= view.core.apps.size(); });
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(indices.size());
    for (std::size_t i : indices) keyed.emplace_back(util::to_lower(view.core.apps[i].app.name), i);
    // Names are lowered once per app, not in each comparison. The stable sort leaves apps with
    // equal names in the order they came in, so the page doesn't shuffle them between builds.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < keyed.size(); ++k) indices[k] = keyed[k].second;
    return indices;
}

bool new_to_you(const View& view, std::size_t index)
{
    // The bounds test has to stay first, because the other two conditions read the app at this
    // index. Apps with an update are left out so that one app can't carry both badges.
    return index < view.core.apps.size() && launcher::needs_install(view.core, view.core.apps[index]) && !update_available(view, index);
}

// Picks up to ten apps by three passes over the same name order: updates not yet seen, updates
// already seen, then apps new to the user. The conditions exclude each other, so no app appears
// twice. With 4 unseen updates, 3 seen ones and 9 new apps, only the first 3 new ones get in.
std::vector<Badged> tile_badges(const View& view)
{
    const std::vector<std::size_t> order = by_name(view, all_indices(view));
    std::vector<Badged> out;
    auto walk = [&](auto wanted, const char* badge) {
        for (std::size_t i : order) {
            // The limit is shared by the passes: once the list is full, later passes return on
            // their first step.
            if (out.size() >= 10) return;
            if (wanted(i)) out.push_back({i, badge});
        }
    };
    auto unseen = [&](std::size_t i) { return view.core.unseen_updates.contains(view.core.apps[i].app.id); };
    walk([&](std::size_t i) { return update_available(view, i) && unseen(i); }, "UPDATE");
    walk([&](std::size_t i) { return update_available(view, i) && !unseen(i); }, "UPDATE");
    walk([&](std::size_t i) { return new_to_you(view, i); }, "NEW TO YOU");
    return out;
}

// ---- Tile labels ------------------------------------------------------------------------------

item::ActionCard tile_action_chip(const View& view, std::size_t index)
{
    const TileAction action = tile_action_label(view.core, index);
    switch (action.kind) {
    case TileAction::Kind::Play: return {"▶  Play", success};
    case TileAction::Kind::Stop: return {"■  Stop", warning};
    case TileAction::Kind::Install: return {"↓  Install", accent};
    // Leaves the switch for the return below, where the text comes from the action itself and the
    // chip gets a neutral colour.
    case TileAction::Kind::Status: break;
    }
    return {action.text, from_imgui(ui::style::bigpicture_status_chip)};
}

} // namespace pages

// The first matching state wins, so the order is the priority: a running install job hides
// everything else, then playing, not installed, update available, time played and plain installed.
// An app being played with an update pending therefore shows "● Playing".
StatusText big_picture_tile_status(const View& view, std::size_t index)
{
    if (index >= view.core.apps.size()) return {"Not available", muted_text};
    const launcher::LibraryEntry& entry = view.core.apps[index];
    if (!entry.job.is<launcher::InstallJob::None>()) {
        const ui::StatusLine line = ui::app_status_line(view.core, index);
        return {line.text, from_imgui(line.color)};
    }
    if (view.core.presence.is_running(entry.app.id)) return {"● Playing", success};
    if (!is_installed(view, index))
        return {launcher::needs_install(view.core, entry) ? "Not installed" : "Not available", muted_text};
    if (update_available(view, index)) return {"Update available", accent};
    // Home and details recognise this text by its ending, "played", and drop it because they show
    // the time themselves. Rewording it here would make the time appear twice there.
    if (const launcher::PlayTime* played = play_time(view, index); played && played->total_secs > 0)
        return {fmt::format("{} played", playtime::duration_text(played->total_secs)), secondary_text};
    return {"Installed", secondary_text};
}

// ---- The pages --------------------------------------------------------------------------------

namespace {

// Does the lookups and sorting behind the home page, so that cached_pages can keep the result and
// rebuild only the layout. Ids with no app in the library are skipped.
HomeShelves home_shelves(const View& view, std::int64_t now)
{
    HomeShelves out;
    std::optional<std::size_t> featured;
    // The assignment inside the condition is intended: the loop stops at the first id that is
    // still in the library, and otherwise leaves featured empty so that favorites are tried next.
    for (const std::string& id : playtime::by_last_played(view.core.state))
        if ((featured = view.core.index_of(id))) break;
    if (!featured)
        for (const std::string& id : view.core.state.favorites)
            if ((featured = view.core.index_of(id))) break;
    // With no match the first app is featured. For an empty library this index points at nothing,
    // which does no harm because home_page returns before using it.
    out.featured = featured.value_or(0);
    for (const std::string& id : playtime::recently_played(view.core.state, now).first)
        if (auto i = view.core.index_of(id)) out.recent.push_back(*i);
    std::vector<std::size_t> favourite_indices;
    for (const std::string& id : view.core.state.favorites)
        if (auto i = view.core.index_of(id)) favourite_indices.push_back(*i);
    out.favourites = pages::by_name(view, std::move(favourite_indices));
    for (pages::Badged& b : pages::tile_badges(view)) out.fresh.emplace_back(b.app, std::move(b.badge));
    return out;
}

PageLayout home_page(const View& view, float width, const HomeShelves* kept)
{
    if (view.core.apps.empty()) {
        PageLayout layout = empty_state("Nothing here yet", "The library is empty.");
        layout.nav_mode = NavMode::Plain;
        layout.remember = true;
        return layout;
    }
    PageLayout layout;
    layout.nav_mode = NavMode::Plain;
    layout.remember = true;

    const std::int64_t now = playtime::now_secs();
    // The shelves' apps are kept while what they read stands (cached_pages); without them they are
    // looked up now.
    std::optional<HomeShelves> made;
    // The local optional owns the fresh shelves until the function returns, so the pointer stays
    // valid whether the caller passed shelves or not.
    if (!kept) kept = &made.emplace(home_shelves(view, now));
    // Kept shelves may come from an earlier call, so the index is checked again; the library is
    // known to be non-empty here, which makes 0 a valid fallback.
    const std::size_t f = kept->featured < view.core.apps.size() ? kept->featured : 0;
    layout.app = f;
    layout.hero_height = 430;

    const launcher::PlayTime* played = play_time(view, f);
    std::string kicker = "FEATURED";
    // A last played time below 1 counts as never played, and the kicker stays "FEATURED".
    if (played && played->last_played >= 1)
        kicker = "CONTINUE PLAYING  ·  " + util::to_upper(playtime::last_played_text(now, played->last_played));
    text(layout, kicker, FontFamily::Semibold, 15, margin, 190, {184, 184, 185, 191});
    text(layout, view.core.apps[f].app.name, FontFamily::Bold, 56, margin, 212, white);

    std::vector<std::string> meta;
    if (played && played->total_secs > 0) meta.push_back(playtime::duration_text(played->total_secs) + " played");
    // A status ending in "played" repeats the time pushed just above, so it is dropped; other
    // states, such as a running install, are added.
    if (std::string status = big_picture_tile_status(view, f).text; !ends_with(status, "played"))
        meta.push_back(std::move(status));
    if (const std::size_t lan = view.core.presence.players_on(view.core.apps[f].app.id); lan > 0)
        meta.push_back(fmt::format("{} on your network", lan));
    text(layout, join(meta), FontFamily::Proportional, 19, margin, 284, secondary_text);

    PageRow top;
    top.top = 0;
    top.bottom = 392;
    top.items.push_back({pages::tile_action_chip(view, f), target::Primary{f}, {64, 334, 294, 392}});
    top.items.push_back({item::ActionCard{"Game details", {28, 28, 28, 28}}, target::Details{f}, {310, 334, 520, 392}});
    layout.rows.push_back(std::move(top));

    // Shelves start just under the 430-high hero. Each one moves y on only if it has items, so an
    // empty shelf leaves neither a title nor a hole.
    float y = 436;
    std::vector<pages::ShelfItem> recent;
    for (std::size_t i : kept->recent) recent.push_back({item::Tile{}, target::Open{i}});
    if (!recent.empty()) y = pages::shelf(layout, "Recently played", std::move(recent), 150, 200, y, width);

    std::vector<pages::ShelfItem> favourites;
    for (std::size_t i : kept->favourites) favourites.push_back({item::Tile{}, target::Open{i}});
    if (!favourites.empty()) y = pages::shelf(layout, "Favorites", std::move(favourites), 150, 200, y, width);

    std::vector<pages::ShelfItem> fresh;
    for (const auto& [i, badge] : kept->fresh) fresh.push_back({item::WideCard{badge}, target::Open{i}});
    if (!fresh.empty()) y = pages::shelf(layout, "New & updated", std::move(fresh), 352, 198, y, width);

    layout.content_height = y + 56;
    return layout;
}

PageLayout library_page(const View& view, float width)
{
    std::vector<std::size_t> installed;
    for (std::size_t i = 0; i < view.core.apps.size(); ++i)
        if (is_installed(view, i)) installed.push_back(i);
    PageLayout layout =
        pages::grid_page("Library", fmt::format("{} installed", installed.size()), pages::by_name(view, installed), width);
    // grid_page has already added the heading with "0 installed" and no rows, so the message and
    // button can use the space where tiles would start. The button's row becomes the only one on
    // the page.
    if (installed.empty()) {
        text(layout, "Nothing installed yet", FontFamily::Bold, 30, margin, 200, main_text);
        text(layout, "Games you install show up here. Find something to play in the Store.", FontFamily::Proportional,
             19, margin, 244, secondary_text);
        PageRow row;
        row.top = 300;
        row.bottom = 358;
        row.items.push_back({item::ActionCard{"Browse the Store", accent}, target::BrowseStore{}, {64, 300, 314, 358}});
        layout.rows.push_back(std::move(row));
        // The bare grid height of 268 would cut off the button, which ends at 358, so the height
        // is raised to 414.
        layout.content_height = std::max(layout.content_height, 358.0f + 56);
    }
    return layout;
}

PageLayout store_page(const View& view, float width)
{
    std::size_t updates = 0;
    for (std::size_t i = 0; i < view.core.apps.size(); ++i)
        if (update_available(view, i)) ++updates;
    std::string subtitle = fmt::format("{} apps", view.core.apps.size());
    if (updates > 0) subtitle += fmt::format("{}{} with updates", dot, updates);
    return pages::grid_page("Store", subtitle, pages::by_name(view, all_indices(view)), width);
}

// Ends early with a message in three cases: no active hub, a friend list that hasn't arrived, and
// an empty list. The last one still shows its subtitle, so pending requests are visible to someone
// without friends.
PageLayout friends_page(const View& view, float width)
{
    PageLayout layout;
    layout.nav_mode = NavMode::Wrap;
    layout.remember = false;
    if (!view.core.hub || !view.core.hub->is_active()) {
        pages::page_heading(layout, "Friends", "");
        layout.empty_title = "Friends aren't available";
        layout.empty_body = "This launcher isn't connected to a friends server.";
        return layout;
    }
    const auto lists = view.core.hub->friends();
    if (!lists) {
        pages::page_heading(layout, "Friends", "");
        layout.empty_title = "Loading friends…";
        return layout;
    }
    std::vector<const social::UserSummary*> online, offline;
    // These pointers lead into the list held by lists, so they are used only while this function
    // holds it.
    for (const social::UserSummary& f : lists->friends) (f.presence.online ? online : offline).push_back(&f);
    std::string subtitle = fmt::format("{} online", online.size());
    if (const std::size_t n = lists->incoming.size(); n > 0)
        subtitle += fmt::format("{}{} friend request{}", dot, n, n == 1 ? "" : "s");
    pages::page_heading(layout, "Friends", subtitle);
    if (lists->friends.empty()) {
        layout.empty_title = "No friends yet";
        layout.empty_body = "Add friends from the launcher's friends list.";
        return layout;
    }
    layout.friends = lists;
    const pages::FriendGrid grid = pages::friend_grid(width);
    const std::size_t c = grid.columns;
    const float cw = grid.card_width;
    float y = 212;
    // Captures y and the layout by reference, so the sections stack in call order. With three
    // columns and 4 people online, the label sits at 212, rows start at 246 and 360, and y ends at
    // 490, where the offline label goes. An empty section draws nothing and leaves y alone.
    auto section = [&](const char* name, const std::vector<const social::UserSummary*>& people) {
        if (people.empty()) return;
        text(layout, fmt::format("{}  {}", name, people.size()), FontFamily::Semibold, 16, margin, y, muted_text);
        y += 34;
        for (std::size_t start = 0; start < people.size(); start += c) {
            PageRow row;
            row.top = y;
            row.bottom = y + 96;
            for (std::size_t i = 0; start + i < people.size() && i < c; ++i) {
                const float x = margin + static_cast<float>(i) * (cw + 22);
                const social::UserSummary& person = *people[start + i];
                row.items.push_back({item::FriendCard{person}, target::JoinFriend{person.id}, {x, y, x + cw, y + 96}});
            }
            layout.rows.push_back(std::move(row));
            y += 114;
        }
        y += 16;
    };
    section("ONLINE", online);
    section("OFFLINE", offline);
    layout.content_height = y + 56;
    return layout;
}

// The index must be valid, as it is read without a check; big_picture_pages gets it from index_of
// just before the call. The left side holds the description and status, the right column the
// people playing this app.
PageLayout details_page(const View& view, std::size_t index, float width)
{
    PageLayout layout;
    layout.app = index;
    layout.hero_height = 450;
    layout.nav_mode = NavMode::Plain;
    layout.remember = false;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    const std::string& id = entry.app.id;

    text(layout, entry.app.name, FontFamily::Bold, 60, margin, 250, white);
    std::vector<std::string> meta;
    const launcher::PlayTime* played = play_time(view, index);
    if (played && played->total_secs > 0) meta.push_back(playtime::duration_text(played->total_secs) + " played");
    if (played && played->last_played >= 1)
        meta.push_back("Last played " + playtime::last_played_text(playtime::now_secs(), played->last_played));
    if (auto version = view.core.installed_version(index)) meta.push_back("Version " + *version);
    switch (entry.app.kind()) {
    case AppKind::Game: meta.push_back("Games"); break;
    case AppKind::Software: meta.push_back("Software"); break;
    case AppKind::Uncategorized: break;
    }
    text(layout, join(meta), FontFamily::Proportional, 19, margin, 328, secondary_text);

    PageRow buttons;
    buttons.top = 0;
    buttons.bottom = 438;
    buttons.items.push_back({pages::tile_action_chip(view, index), target::Primary{index}, {64, 380, 314, 442}});
    float star_x = 330;
    // The update button takes the star's usual place at 330, so the star moves to 536, 16 past the
    // button's right edge.
    if (update_allowed(view, index)) {
        buttons.items.push_back({item::ActionCard{"↓  Update", accent}, target::Update{index}, {330, 380, 520, 442}});
        star_x = 536;
    }
    buttons.items.push_back({item::StarCard{view.core.state.favorites.contains(id)}, target::Favorite{index},
                             {star_x, 380, star_x + 62, 442}});
    layout.rows.push_back(std::move(buttons));

    // The description takes about half the page, within 360 to 640. At width 1280 that is 576.
    const float wrap = std::clamp(0.5f * width - 64, 360.0f, 640.0f);
    text(layout, "About", FontFamily::Semibold, 22, margin, 470, main_text);
    if (entry.app.description.empty())
        text(layout, "No description yet.", FontFamily::Proportional, 19, margin, 508, muted_text, wrap);
    else
        text(layout, entry.app.description, FontFamily::Proportional, 19, margin, 508, secondary_text, wrap);
    // Time played is already in the line under the title, so only other states are shown here.
    if (const StatusText status = big_picture_tile_status(view, index); !ends_with(status.text, " played"))
        text(layout, status.text, FontFamily::Semibold, 17, margin, 630, status.colour);

    // The 380-wide column sits against the right margin, but never closer than 40 to the
    // description. At width 1280 it starts at 836; at 900 the margin would put it at 456, so the
    // text edge wins with 64 + 386 + 40 = 490.
    const float x = std::max(width - 64 - 380, wrap + 64 + 40);
    text(layout, "Playing now", FontFamily::Semibold, 22, x, 470, main_text);
    std::vector<PageItem> entries;
    std::vector<std::string> friend_names;
    if (view.core.hub && view.core.hub->is_active())
        if (const auto lists = view.core.hub->friends()) {
            // The cards below keep a pointer to their friend's entry, and the local handle ends
            // with this block, so the layout must hold the list for as long as the cards are used.
            layout.friends = lists;
            for (const social::UserSummary& f : lists->friends) {
                // The order matters: the activity is tested before it is read. Friends who are
                // offline, idle or in another app are left out.
                if (!f.presence.online || !f.presence.activity || f.presence.activity->app != id) continue;
                const social::Activity& activity = *f.presence.activity;
                const auto join_target = activity.join_target();
                std::string subtitle;
                if (!activity.lobby)
                    subtitle = join_target ? "Hosting · Join their game" : "Playing";
                else
                    subtitle = friends::activity_text(view.core.apps, activity);
                // Records the username, not the name on the card, because the network peers below
                // are matched by it.
                friend_names.push_back(f.username);
                entries.push_back({item::LanCard{f.display_name.empty() ? f.username : f.display_name, subtitle, &f,
                                                 join_target.has_value()},
                                   target::JoinFriend{f.id},
                                   {}});
            }
        }
    for (const presence::LanLobby& peer : view.core.presence.lan_lobbies(id)) {
        // Someone already listed as a friend isn't listed again as a network peer, so the friend
        // entry, with its own join target, wins.
        if (std::find(friend_names.begin(), friend_names.end(), peer.user) != friend_names.end()) continue;
        // Hosting alone isn't enough to offer a join: without join data the peer falls to the
        // other branch and gets a target with no address to join.
        if (peer.state == presence::PlayState::Hosting && peer.join) {
            entries.push_back({item::LanCard{peer.user, "Hosting on your network · Join", nullptr, true},
                               target::JoinLan{peer.join, index},
                               {}});
        } else {
            std::string where = peer.host.empty() ? "Playing on your network" : "Playing on " + peer.host;
            entries.push_back(
                {item::LanCard{peer.user, std::move(where), nullptr, false}, target::JoinLan{std::nullopt, index}, {}});
        }
    }
    float y = 510;
    // Positions are set only now, once friends and network peers are in one list. Each entry
    // becomes its own row, 80 apart, so focus moves through them vertically.
    for (PageItem& e : entries) {
        e.rect = {x, y, x + 380, y + 68};
        PageRow row;
        row.top = y;
        row.bottom = y + 68;
        row.items.push_back(std::move(e));
        layout.rows.push_back(std::move(row));
        y += 80;
    }
    // Still correct after the loop above: moving the entries out leaves the vector's size
    // unchanged.
    if (entries.empty()) {
        text(layout, "No friends are playing right now.", FontFamily::Proportional, 18, x, 510, muted_text);
        layout.content_height = 746;
    } else {
        // Short lists share the height of the empty page: one or two entries give 670 + 76 = 746,
        // while three give 750 + 76 = 826.
        layout.content_height = std::max(510 + 80 * static_cast<float>(entries.size()), 670.0f) + 76;
    }
    return layout;
}

} // namespace

// ---- The achievements page --------------------------------------------------------------------

QuickMenu achievements_page(const View& view, std::size_t index, ui::Actions& actions)
{
    QuickMenu menu;
    menu.submenu = true;
    const std::string name = index < view.core.apps.size() ? view.core.apps[index].app.name : std::string();
    menu.title = "Achievements · " + name;
    const bool reachable = view.core.hub && view.core.hub->status() == hub::ServerStatus::Reachable;
    if (reachable && index < view.core.apps.size())
        if (const auto list = ui::take(actions, view.core.hub->app_achievements(view.core.apps[index].app.id));
            list && !list->achievements.empty()) {
            for (std::size_t i = 0; i < list->achievements.size() && i < 8; ++i) {
                const social::Achievement& a = list->achievements[i];
                std::string line;
                // Unlocked is tested before hidden, so a hidden achievement shows its name once it
                // has been earned.
                if (a.unlocked)
                    line = "✔  " + a.name;
                else if (a.hidden)
                    line = "Hidden achievement";
                else if (a.target && *a.target > 1)
                    line = fmt::format("{}  ·  {}/{}", a.name, std::min(a.progress, *a.target), *a.target);
                else
                    line = a.name + "  ·  locked";
                // The row carries the position in the achievement list, which equals its row
                // number because nothing is skipped.
                menu.rows.push_back({RowKind::Achievement, Setting::Fullscreen, index, i, std::move(line)});
            }
            return menu;
        }
    menu.rows.push_back({RowKind::NoAchievements, Setting::Fullscreen, index, 0,
                         reachable ? "No achievements in this game" : "Sign in to see achievements"});
    return menu;
}

// ---- Choosing the page ------------------------------------------------------------------------

PageLayout big_picture_pages(const View& view, const BigPicture& record, float width, float)
{
    if (view.core.library.is<ui::LibraryState::Loading>()) return empty_state("Loading your library…", "");
    if (view.core.library.is<ui::LibraryState::Failed>() || view.core.library.is<ui::LibraryState::ConfigError>())
        return empty_state("Couldn't load the library", "Exit Big Picture from the menu to see what went wrong.");
    // Reached only by states not named above, which are all presented as not being signed in.
    if (!view.core.library.is<ui::LibraryState::Ready>())
        return empty_state("Not signed in", "Exit Big Picture from the menu to sign in.");
    if (record.details) {
        if (auto index = view.core.index_of(record.details->app_id)) return details_page(view, *index, width);
        // The app has left the library while its details were open: the page is blank, with no
        // rows to focus.
        PageLayout nothing;
        nothing.nav_mode = NavMode::Remember;
        return nothing;
    }
    switch (record.tab) {
    case Tab::Home: return home_page(view, width, nullptr);
    case Tab::Library: return library_page(view, width);
    case Tab::Store: return store_page(view, width);
    case Tab::Friends: return friends_page(view, width);
    }
    return home_page(view, width, nullptr);
}

// The returned reference points into the cache and its content changes on a later call, so callers
// must not hold on to it across calls.
const PageLayout& cached_pages(const View& view, const BigPicture& record, PagesCache& cache,
                               float width, float height)
{
    // These layouts are built anew on each call and go into current, leaving the key and the kept
    // layout alone. Closing the details can therefore reuse the tab's page if nothing in the key
    // has changed.
    if (!view.core.library.is<ui::LibraryState::Ready>() || record.details) {
        cache.current = big_picture_pages(view, record, width, height);
        return cache.current;
    }
    PagesKey key;
    const std::int64_t now = playtime::now_secs();
    // Big picture has no search and no store filters: the key leaves them empty.
    key.list = library::list_key(view.core, {}, {}, now);
    key.unseen = view.core.unseen_updates.size();
    // Only the address of the friend list is compared, so a replaced list counts as a change
    // without looking through its content. It stays at its default without an active hub.
    if (view.core.hub && view.core.hub->is_active()) key.friends = view.core.hub->friends().get();
    key.library_state = view.core.library.state.index();
    key.tab = static_cast<int>(record.tab);
    // Height is not part of the key because the layouts ignore it; a page that starts using it
    // must add it here.
    key.width = width;
    if (!cache.key || !(*cache.key == key)) {
        cache.key = key;
        // Home keeps its shelves and other tabs their finished layout; the unused one is reset so
        // that nothing from the previous tab stays behind.
        cache.home = record.tab == Tab::Home ? home_shelves(view, now) : HomeShelves{};
        cache.layout = record.tab == Tab::Home ? PageLayout{} : big_picture_pages(view, record, width, height);
    }
    if (record.tab != Tab::Home) return cache.layout;
    // The head names what runs now and who plays on the network, which change without the core.
    cache.current = home_page(view, width, &cache.home);
    // Home is laid out again on each call, but from the kept shelves, so the sorting and lookups
    // are not repeated.
    return cache.current;
}

} // namespace bigpicture
