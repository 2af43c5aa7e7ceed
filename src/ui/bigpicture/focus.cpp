/*
 * Turns keyboard input into navigation events and applies them to a big picture record: which item
 * or tab has the focus, which details page or menu is open, and which launcher actions are queued.
 * Key presses are gathered per frame, mapped to events, and handled one at a time against the page
 * layout. The focus lives in grids inside the record and is clamped to the layout's row counts
 * before use, because the layout can shrink between events. An activated item is dispatched by its
 * target type, which plays a cue and pushes an action or changes the record. What an app's tile
 * offers is worked out from the core on demand and not stored.
 */
#include "ui/bigpicture/focus.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "main/app_action_state.hpp"
#include "ui/bigpicture/mod.hpp"

namespace bigpicture {

namespace {

using Code = pad::NavCode;
using sound::SoundId;

pad::NavEvent event_of(Code code, std::int8_t first = 0) { return {code, first, 0}; }

// The next non-empty row after `from` (forward) or before it (backward).
std::optional<std::size_t> next_row(const std::vector<std::size_t>& counts, std::size_t from, bool forward)
{
    // Both directions skip empty rows, which cannot hold the focus. Neither wraps round: past the
    // last candidate the result is empty, and the move counts as blocked.
    if (forward) {
        for (std::size_t r = from + 1; r < counts.size(); ++r)
            if (counts[r] > 0) return r;
    } else {
        // The decrement sits in the condition, so the unsigned index stops at 0 without wrapping
        // and the first row tested is from - 1. A start beyond the end is cut to the row count.
        // With counts {2, 0, 3} and from 2, row 1 is skipped as empty and row 0 is returned.
        for (std::size_t r = std::min(from, counts.size()); r-- > 0;)
            if (counts[r] > 0) return r;
    }
    return std::nullopt;
}

// Must run before grid.row changes, since it files the current column under the current row.
void remember_col(FocusGrid& grid)
{
    // Grows only as far as the row being left. New entries are 0, so rows not visited yet start at
    // their first item.
    if (grid.remembered.size() <= grid.row) grid.remembered.resize(grid.row + 1, 0);
    grid.remembered[grid.row] = grid.col;
}

bool favourite(const View& view, std::size_t index)
{
    return view.core.state.favorites.contains(view.core.apps[index].app.id);
}

// Pushes the opposite of the present state as an explicit value. The index is used unchecked here
// and in favourite, so callers test in_list first.
void push_favorite(const View& view, std::size_t index, ui::Actions& actions)
{
    push_action(actions, launcher::UiAction::SetFavorite{view.core.apps[index].app.id, !favourite(view, index)});
}

// The focused item of the layout: the item at the grid's place, when both are in range.
const PageItem* focused_item(const PageLayout& layout, const FocusGrid& grid)
{
    // Null covers a layout without rows and a row without items, two cases that clamping cannot
    // repair.
    if (grid.row >= layout.rows.size()) return nullptr;
    const PageRow& row = layout.rows[grid.row];
    if (grid.col >= row.items.size()) return nullptr;
    return &row.items[grid.col];
}

// An open details page has to go with the tab change, because current_grid prefers its grid over
// the tab's. The tabs' own grids stay untouched, so returning to a tab finds its old focus.
void change_tab(BigPicture& record, Tab tab)
{
    record.tab = tab;
    record.details.reset();
}

} // namespace

std::optional<std::size_t> app_of(const ItemTarget& target)
{
    return std::visit(
        [](const auto& t) -> std::optional<std::size_t> {
            using T = std::decay_t<decltype(t)>;
            // The choice is made at compile time because some targets have no app member at all.
            // JoinLan does carry one but still yields nothing, so the details and favourite events
            // are denied on such an item.
            if constexpr (std::is_same_v<T, target::Open> || std::is_same_v<T, target::Primary> ||
                          std::is_same_v<T, target::Update> || std::is_same_v<T, target::Favorite> ||
                          std::is_same_v<T, target::Details>)
                return t.app;
            else
                return std::nullopt;
        },
        target);
}

// ---- Keys -------------------------------------------------------------------------------------

namespace {

// The keys of the table, as the toolkit names them.
constexpr std::pair<ImGuiKey, NavKey> nav_keys[] = {
    {ImGuiKey_UpArrow, NavKey::ArrowUp},     {ImGuiKey_DownArrow, NavKey::ArrowDown},
    {ImGuiKey_LeftArrow, NavKey::ArrowLeft}, {ImGuiKey_RightArrow, NavKey::ArrowRight},
    {ImGuiKey_Enter, NavKey::Enter},         {ImGuiKey_KeypadEnter, NavKey::Enter},
    {ImGuiKey_Space, NavKey::Space},         {ImGuiKey_Escape, NavKey::Escape},
    {ImGuiKey_Backspace, NavKey::Backspace}, {ImGuiKey_X, NavKey::X},
    {ImGuiKey_F, NavKey::F},                 {ImGuiKey_PageUp, NavKey::PageUp},
    {ImGuiKey_Q, NavKey::Q},                 {ImGuiKey_PageDown, NavKey::PageDown},
    {ImGuiKey_E, NavKey::E},                 {ImGuiKey_Tab, NavKey::Tab},
    {ImGuiKey_M, NavKey::M},                 {ImGuiKey_F10, NavKey::F10},
    {ImGuiKey_F11, NavKey::F11},
};

// A linear search is enough for this short table. Keys outside it become Other, which
// frame_key_presses drops.
NavKey nav_key_of(ImGuiKey key)
{
    for (const auto& [k, nav] : nav_keys)
        if (k == key) return nav;
    return NavKey::Other;
}

} // namespace

// Works in two passes: first the key changes of this frame in the order they arrived, then repeats
// of keys that stayed down. Without a toolkit context the list is empty.
std::vector<KeyPress> frame_key_presses()
{
    std::vector<KeyPress> out;
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return out;
    bool shift = false;
    std::vector<ImGuiKey> changed; // keys that went down or up in this frame
    for (const ImGuiInputEvent& e : g->InputEventsTrail) {
        if (e.Type != ImGuiInputEventType_Key) continue;
        const ImGuiKey key = e.Key.Key;
        // Shift is followed through the event trail, so a Shift press that arrives before Tab in
        // the same frame already counts for that Tab. It produces no key press of its own.
        if (key == ImGuiMod_Shift || key == ImGuiKey_ReservedForModShift || key == ImGuiKey_LeftShift ||
            key == ImGuiKey_RightShift) {
            shift = e.Key.Down;
            continue;
        }
        const NavKey k = nav_key_of(key);
        if (k == NavKey::Other) continue;
        changed.push_back(key);
        // The toolkit's own flag covers a Shift that went down in an earlier frame and therefore
        // has no event in this trail. Releases are recorded too, with pressed false.
        out.push_back({k, e.Key.Down, shift || ImGui::GetIO().KeyShift});
    }
    // A key held down repeats at the toolkit's key repeat rate; those presses come as no event
    // of their own (the toolkit keeps only changes of a key's state).
    for (const auto& [key, nav] : nav_keys) {
        // IsKeyPressed is also true on the first press, so a key already reported from the trail
        // would otherwise be counted twice. The comparison uses the toolkit's key, so Enter and
        // keypad Enter are tracked apart although both map to the same NavKey.
        if (std::find(changed.begin(), changed.end(), key) != changed.end()) continue;
        if (ImGui::IsKeyDown(key) && ImGui::IsKeyPressed(key, true)) out.push_back({nav, true, ImGui::GetIO().KeyShift});
    }
    return out;
}

std::vector<pad::NavEvent> key_nav_events(const std::vector<KeyPress>& keys)
{
    std::vector<pad::NavEvent> out;
    for (const KeyPress& e : keys) {
        if (!e.pressed) continue;
        switch (e.key) {
        // The numbers 0 to 3 of the four arrows are the values of Direction; handle_frame casts
        // them straight back, so the two must stay in step.
        case NavKey::ArrowUp: out.push_back(event_of(Code::Move, 0)); break;
        case NavKey::ArrowDown: out.push_back(event_of(Code::Move, 1)); break;
        case NavKey::ArrowLeft: out.push_back(event_of(Code::Move, 2)); break;
        case NavKey::ArrowRight: out.push_back(event_of(Code::Move, 3)); break;
        case NavKey::Enter:
        case NavKey::Space: out.push_back(event_of(Code::Activate)); break;
        case NavKey::Escape:
        case NavKey::Backspace: out.push_back(event_of(Code::Back)); break;
        case NavKey::X: out.push_back(event_of(Code::Details)); break;
        case NavKey::F: out.push_back(event_of(Code::Favourite)); break;
        case NavKey::PageUp:
        case NavKey::Q: out.push_back(event_of(Code::PrevSection)); break;
        case NavKey::PageDown:
        case NavKey::E: out.push_back(event_of(Code::NextSection)); break;
        // The only key whose meaning depends on Shift: Tab goes to the next section, Shift+Tab to
        // the previous one.
        case NavKey::Tab: out.push_back(event_of(e.shift ? Code::PrevSection : Code::NextSection)); break;
        case NavKey::M:
        case NavKey::F10: out.push_back(event_of(Code::Menu)); break;
        case NavKey::F11: out.push_back(event_of(Code::BackStart)); break;
        case NavKey::Other: break;
        }
    }
    return out;
}

// ---- The focus grid ---------------------------------------------------------------------------

namespace focus {

// Prefers the current row, then the nearest non-empty row below, then the nearest above. With
// counts {3, 0, 2}, row 1 and column 4 become row 2 and column 1. When no row has items the focus
// rests at 0, 0, which is then not a real item.
void clamp(FocusGrid& grid, const std::vector<std::size_t>& counts)
{
    const bool any = std::any_of(counts.begin(), counts.end(), [](std::size_t n) { return n > 0; });
    if (!any) {
        grid.row = 0;
        grid.col = 0;
        return;
    }
    if (grid.row >= counts.size() || counts[grid.row] == 0) {
        const std::size_t from = grid.row;
        std::optional<std::size_t> found;
        for (std::size_t r = from; r < counts.size() && !found; ++r)
            if (counts[r] > 0) found = r;
        // Reached only when nothing from the current row downward has items. The check at the top
        // proved that some row has, so this search finds it and the dereference below is valid.
        if (!found) found = next_row(counts, from, false);
        grid.row = *found;
    }
    // The chosen row is not empty here, so subtracting 1 cannot underflow.
    grid.col = std::min(grid.col, counts[grid.row] - 1);
}

MoveResult move_focus(FocusGrid& grid, const std::vector<std::size_t>& counts, Direction dir, bool wrap, bool remember)
{
    clamp(grid, counts);
    const MoveResult blocked{false, dir};
    // After clamping this holds only when there is no item at all; the move is then blocked in the
    // asked direction.
    if (grid.row >= counts.size() || counts[grid.row] == 0) return blocked;
    const std::size_t count = counts[grid.row];
    switch (dir) {
    case Direction::Right: {
        if (grid.col + 1 < count) {
            grid.col += 1;
            grid.last_col = grid.col;
            return {true, dir};
        }
        // Without wrap a row's end blocks. With it, Right continues at the first item of the next
        // non-empty row, and Left at the last item of the previous one.
        if (!wrap) return blocked;
        const auto below = next_row(counts, grid.row, true);
        if (!below) return blocked;
        remember_col(grid);
        grid.row = *below;
        grid.col = 0;
        grid.last_col = 0;
        return {true, dir};
    }
    case Direction::Left: {
        if (grid.col > 0) {
            grid.col -= 1;
            grid.last_col = grid.col;
            return {true, dir};
        }
        if (!wrap) return blocked;
        const auto above = next_row(counts, grid.row, false);
        if (!above) return blocked;
        remember_col(grid);
        grid.row = *above;
        grid.col = counts[*above] - 1;
        grid.last_col = grid.col;
        return {true, dir};
    }
    case Direction::Down:
    case Direction::Up: {
        const auto to = next_row(counts, grid.row, dir == Direction::Down);
        if (!to) return blocked;
        remember_col(grid);
        // last_col is left unchanged by vertical moves, so a short row in between does not lose
        // the column. With counts {5, 2, 5} and last_col 4, Down lands on column 1 and a second
        // Down on column 4 again. With remember, the target row's own stored column is used
        // instead, or 0 if it has none.
        std::size_t col = grid.last_col;
        if (remember) col = *to < grid.remembered.size() ? grid.remembered[*to] : 0;
        grid.col = std::min(col, counts[*to] - 1);
        grid.row = *to;
        return {true, dir};
    }
    }
    return blocked;
}

// Empty rows are kept as zeros so that an index into the counts is also an index into the layout's
// rows.
std::vector<std::size_t> row_counts(const PageLayout& layout)
{
    std::vector<std::size_t> counts;
    counts.reserve(layout.rows.size());
    for (const PageRow& row : layout.rows) counts.push_back(row.items.size());
    return counts;
}

} // namespace focus

// The returned reference points into the record. Closing the details page ends the life of its
// grid, so fetch the grid again after such a change. The modulo keeps the tab's index below
// tab_count.
FocusGrid& current_grid(BigPicture& record)
{
    if (record.details) return record.details->focus;
    return record.tab_focus[static_cast<std::size_t>(record.tab) % tab_count];
}

const FocusGrid& current_grid(const BigPicture& record)
{
    if (record.details) return record.details->focus;
    return record.tab_focus[static_cast<std::size_t>(record.tab) % tab_count];
}

// ---- One event --------------------------------------------------------------------------------

bool handle_frame(const View& view, BigPicture& record, const PageLayout& layout, pad::NavEvent event,
                  ui::Actions& actions)
{
    // An open menu takes over completely: nothing below runs, not even the events that leave the
    // mode, and the menu handler's result is passed on.
    if (record.menu) return handle_menu_event(view, record, event, actions);
    FocusGrid& grid = current_grid(record);
    const bool has_rows = !layout.rows.empty();
    switch (event.code) {
    case Code::Move: {
        const auto dir = static_cast<Direction>(std::clamp<int>(event.first, 0, 3));
        if (record.focus_in_page) {
            const MoveResult result = focus::move_focus(grid, focus::row_counts(layout), dir, layout.wraps(),
                                                        layout.remembers());
            if (result.moved) {
                cue(view, SoundId::Move);
            } else if (result.blocked == Direction::Up && !record.details) {
                cue(view, SoundId::Move);
                record.focus_in_page = false;
            }
            return false;
        }
        // With the focus on the tabs, Left and Right stop at the first and last tab, unlike the
        // section events, which go round. Down enters the page only if it has rows, and Up does
        // nothing.
        const auto tab = static_cast<std::size_t>(record.tab);
        if (dir == Direction::Left && tab > 0) {
            cue(view, SoundId::Tab);
            change_tab(record, static_cast<Tab>(tab - 1));
        } else if (dir == Direction::Right && tab + 1 < tab_count) {
            cue(view, SoundId::Tab);
            change_tab(record, static_cast<Tab>(tab + 1));
        } else if (dir == Direction::Down && has_rows) {
            cue(view, SoundId::Move);
            record.focus_in_page = true;
        }
        return false;
    }
    case Code::Activate:
        if (record.focus_in_page) {
            // The stored focus may predate this layout, so it is brought back onto an existing
            // item before the lookup.
            focus::clamp(grid, focus::row_counts(layout));
            if (const PageItem* item = focused_item(layout, grid)) {
                const ItemTarget target = item->target; // the handler may change the record
                dispatch_action(view, record, target, actions);
            }
        } else if (has_rows) {
            // Activating while the tabs have the focus only moves it into the page; the item there
            // needs a second press.
            cue(view, SoundId::Confirm);
            record.focus_in_page = true;
        }
        return false;
    case Code::Back:
        // Undoes one layer per press: the details page first, then the focus inside the page, then
        // a tab other than Home. On Home with the focus on the tabs nothing is left to undo, so
        // the event passes silently and does not leave the mode.
        if (record.details) {
            cue(view, SoundId::Back);
            record.details.reset();
        } else if (record.focus_in_page) {
            cue(view, SoundId::Back);
            record.focus_in_page = false;
        } else if (record.tab != Tab::Home) {
            cue(view, SoundId::Back);
            record.tab = Tab::Home;
        }
        return false;
    case Code::Details:
    case Code::Favourite: {
        std::optional<std::size_t> index;
        if (record.focus_in_page) {
            focus::clamp(grid, focus::row_counts(layout));
            if (const PageItem* item = focused_item(layout, grid)) index = app_of(item->target);
        }
        // Denied when the tabs have the focus, when the item is not about one app, or when its
        // index lies outside the current app list.
        if (!index || !in_list(view, *index)) {
            cue(view, SoundId::Denied);
            return false;
        }
        cue(view, SoundId::Confirm);
        if (event.code == Code::Favourite)
            push_favorite(view, *index, actions);
        else
            record.menu = tile_menu(view, record.details.has_value(), *index);
        return false;
    }
    case Code::PrevSection:
    case Code::NextSection: {
        cue(view, SoundId::Tab);
        const auto tab = static_cast<std::size_t>(record.tab);
        // Adding 3 modulo 4 steps back by one without going below zero: tab 0 becomes 3 and tab 2
        // becomes 1. Whether the focus is in the page does not change.
        change_tab(record, static_cast<Tab>(event.code == Code::PrevSection ? (tab + 3) % 4 : (tab + 1) % 4));
        return false;
    }
    case Code::Menu:
        cue(view, SoundId::Confirm);
        record.menu = big_picture_menu();
        return false;
    // These three are the events that ask the caller to leave the mode; F11 arrives here as
    // BackStart.
    case Code::View:
    case Code::BackStart:
    case Code::Guide: return true;
    case Code::BackStartHeld:
    case Code::Scroll: return false;
    }
    return false;
}

// ---- Activation -------------------------------------------------------------------------------

void dispatch_action(const View& view, BigPicture& record, const ItemTarget& target, ui::Actions& actions)
{
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            // An index outside the list is ignored without a sound here, while the other app
            // targets answer it with the denied cue.
            if constexpr (std::is_same_v<T, target::Open> || std::is_same_v<T, target::Details>) {
                if (!in_list(view, t.app)) return;
                cue(view, SoundId::Confirm);
                open_app_details(record, view, t.app);
            } else if constexpr (std::is_same_v<T, target::Primary>) {
                if (!in_list(view, t.app)) return cue(view, SoundId::Denied);
                const std::string& id = view.core.apps[t.app].app.id;
                // The action is worked out again at the moment of activation, so it follows the
                // core's present state and not the label last painted.
                switch (pages::tile_action_label(view.core, t.app).kind) {
                case TileAction::Kind::Play:
                    cue(view, SoundId::Launch);
                    push_action(actions, launcher::UiAction::Launch{id});
                    break;
                case TileAction::Kind::Stop:
                    cue(view, SoundId::Back);
                    push_action(actions, launcher::UiAction::Stop{id});
                    break;
                case TileAction::Kind::Install:
                    cue(view, SoundId::Confirm);
                    push_action(actions, launcher::UiAction::Install{id});
                    break;
                case TileAction::Kind::Status: cue(view, SoundId::Denied); break;
                }
            } else if constexpr (std::is_same_v<T, target::Update>) {
                // An update is requested as an install of the same app; update_allowed has already
                // confirmed that a version is installed and no job is busy.
                if (!in_list(view, t.app) || !update_allowed(view, t.app)) return cue(view, SoundId::Denied);
                cue(view, SoundId::Confirm);
                push_action(actions, launcher::UiAction::Install{view.core.apps[t.app].app.id});
            } else if constexpr (std::is_same_v<T, target::Favorite>) {
                if (!in_list(view, t.app)) return cue(view, SoundId::Denied);
                cue(view, SoundId::Confirm);
                push_favorite(view, t.app, actions);
            } else if constexpr (std::is_same_v<T, target::JoinFriend>) {
                // Held until the branch ends because person points into this list.
                std::shared_ptr<const social::Friends> lists;
                if (view.core.hub) lists = view.core.hub->friends();
                const social::UserSummary* person = nullptr;
                if (lists)
                    for (const social::UserSummary& f : lists->friends)
                        if (f.id == t.user) person = &f;
                // Joining needs a friend in the list who is online with an activity. That activity
                // must then offer a join target and name an app in the list, and the app must not
                // be busy.
                if (!person || !person->presence.online || !person->presence.activity) return cue(view, SoundId::Denied);
                const auto join = person->presence.activity->join_target();
                const auto index = view.core.index_of(person->presence.activity->app);
                if (!join || !index) return cue(view, SoundId::Denied);
                const launcher::LibraryEntry& entry = view.core.apps[*index];
                if (entry.job.busy() || view.core.is_busy(entry.app.id)) return cue(view, SoundId::Denied);
                // An installed app joins at once. One that needs installing opens its details page
                // and queues the install together with the join target, so the join is not lost.
                // Other states are denied.
                if (is_installed(view, *index)) {
                    cue(view, SoundId::Launch);
                    push_action(actions, launcher::UiAction::Social{launcher::SocialAction::JoinFriend{entry.app.id, *join}});
                } else if (launcher::needs_install(view.core, entry)) {
                    cue(view, SoundId::Confirm);
                    open_app_details(record, view, *index);
                    push_action(actions, launcher::UiAction::InstallAndJoin{entry.app.id, *join});
                } else {
                    cue(view, SoundId::Denied);
                }
            } else if constexpr (std::is_same_v<T, target::JoinLan>) {
                // Unlike joining a friend, this has no install path: the app must already be
                // installed, and the announcement must carry a join value.
                if (!t.join || !in_list(view, t.app) || !is_installed(view, t.app)) return cue(view, SoundId::Denied);
                const launcher::LibraryEntry& entry = view.core.apps[t.app];
                if (entry.job.busy() || view.core.is_busy(entry.app.id)) return cue(view, SoundId::Denied);
                cue(view, SoundId::Launch);
                push_action(actions, launcher::UiAction::LaunchAndJoin{entry.app.id, *t.join});
            } else if constexpr (std::is_same_v<T, target::BrowseStore>) {
                cue(view, SoundId::Tab);
                change_tab(record, Tab::Store);
            }
        },
        target);
}

// ---- An app's primary action ------------------------------------------------------------------

namespace pages {

// Collects the app's facts, adjusts them for the tile, and lets app_action_state decide. The verbs
// play, stop and install become actions; the rest become a status text.
TileAction tile_action_label(const launcher::CoreView& core, std::size_t index)
{
    launcher::AppFacts facts = launcher::app_facts(core, index);
    // The tile installs or plays; updating has a button of its own beside it.
    facts.update_available = false;
    if (facts.installed) {
        // An installed app stays playable while its builds are looked up.
        if (facts.job == launcher::AppFacts::Job::checking) facts.job = launcher::AppFacts::Job::none;
    } else {
        // Run states are cleared for an app that is not installed, so they cannot influence the
        // choice of verb.
        facts.running = facts.stopping = facts.starting = false;
    }
    const launcher::AppActionState now = launcher::app_action_state(facts);
    using Verb = launcher::AppActionState::Verb;
    // Progress is tested before the verb, so a download shows as a status even if a verb is set. A
    // progress of 0.426 gives 42.6 and reads "Downloading 43%".
    if (now.progress) {
        const float percent = *now.progress * 100.0f;
        return {TileAction::Kind::Status, fmt::format("Downloading {}%", static_cast<int>(std::lround(percent)))};
    }
    switch (now.verb) {
    case Verb::play: return {TileAction::Kind::Play, {}};
    case Verb::stop: return {TileAction::Kind::Stop, {}};
    case Verb::install: return {TileAction::Kind::Install, {}};
    case Verb::update:
    case Verb::cancel:
    case Verb::none: break;
    }
    return {TileAction::Kind::Status, now.label};
}

} // namespace pages

std::optional<PrimaryAction> tile_primary_action(const launcher::CoreView& core, std::size_t index)
{
    // The range check comes first because the id is read from the list right after. An index
    // outside it gives no action, the same answer as a status.
    if (index >= core.apps.size()) return std::nullopt;
    const std::string& id = core.apps[index].app.id;
    switch (pages::tile_action_label(core, index).kind) {
    case TileAction::Kind::Play: return PrimaryAction{"Play", launcher::UiAction::Launch{id}};
    case TileAction::Kind::Stop: return PrimaryAction{"Stop", launcher::UiAction::Stop{id}};
    case TileAction::Kind::Install: return PrimaryAction{"Install", launcher::UiAction::Install{id}};
    case TileAction::Kind::Status: break;
    }
    return std::nullopt;
}

bool is_installed(const View& view, std::size_t index)
{
    return view.core.installed_version(index).has_value();
}

bool in_list(const View& view, std::size_t index) { return index < view.core.apps.size(); }

bool update_allowed(const View& view, std::size_t index)
{
    // Has to precede the element access below; callers may therefore pass an index that has gone
    // out of range.
    if (!in_list(view, index)) return false;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    return is_installed(view, index) && view.core.update_available(entry) && !entry.job.busy();
}

} // namespace bigpicture
