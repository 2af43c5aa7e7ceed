/*
 * Turns pad events into the key, pointer and wheel events the toolkit understands, and keeps
 * keyboard focus on a widget that can be used. Once per call, pump_pad_events gathers the state of
 * the program into a PumpWorld and hands it to pump, which first settles the guide button and then
 * gives the remaining events either to big picture mode or to main_event. In the main window,
 * focus repair, scrolling to the focused widget and stick scrolling follow in that order, each
 * relying on the focus left by the step before. What has to outlast a frame, such as the focus
 * history, the delayed release of a click and the pointer timer, lives in PadUi.
 */
#include "ui/controller/mod/pump.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "main/app_action_state.hpp"
#include "main/core_view.hpp"
#include "presence/games.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/toolkit/context.hpp"
#include "util/fingerprint.hpp"

namespace controller {

namespace {

using toolkit::InputEvent;
using toolkit::Key;
using toolkit::Point;
using toolkit::Rect;
using Code = pad::NavCode;

// How long the pointer placed by the pad stays after a click or wheel event before pump sends it
// away. Each new placement starts the time again.
constexpr auto pointer_linger = std::chrono::milliseconds(350);
// After a guide press has summoned the launcher or returned to the game, further guide events
// within this time are dropped, so one long or doubled press doesn't switch back and forth.
constexpr auto guide_quiet = std::chrono::milliseconds(700);

// Both halves go into the same frame, so no key is left held down if the focus changes afterwards.
void press_and_release(toolkit::RawInput& raw, Key key)
{
    raw.events.push_back(InputEvent::key_event(key, true));
    raw.events.push_back(InputEvent::key_event(key, false));
}

// Keyboard focus to the widget; the remembered and return widgets are forgotten.
void give_focus(PadUi& pad, WidgetId id)
{
    toolkit::focus_widget(id);
    pad.remembered.reset();
    pad.return_focus.reset();
}

// The hash is that of the interface state in which the widget was activated; focus_upkeep looks it
// up when that state comes back. The same widget may appear more than once.
void add_history(PadUi& pad, std::uint64_t hash, WidgetId id)
{
    pad.focus_history.emplace_back(hash, id);
    // Keeps the newest entries: with 33 stored, the erased range is the first one only.
    if (pad.focus_history.size() > focus_history_limit)
        pad.focus_history.erase(pad.focus_history.begin(),
                                pad.focus_history.end() - static_cast<std::ptrdiff_t>(focus_history_limit));
}

// Keyboard focus to the widget and a press of Space on it: the toolkit activates it.
void activate(PadUi& pad, toolkit::RawInput& raw, WidgetId id)
{
    give_focus(pad, id);
    press_and_release(raw, Key::Space);
}

// Activates the section after or before the selected one, wrapping round at the ends. If the
// target can't take focus nothing happens; the section beyond it is not tried.
void section_switch(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, const PadScan& scan, bool next)
{
    const auto sections = stored_sections(ctx);
    const std::size_t n = sections.size();
    if (n == 0) return;
    auto selected = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.second; });
    std::size_t target;
    if (selected == sections.end()) {
        // With no section selected, going forward starts at the first and going back starts at the
        // last.
        target = next ? 0 : n - 1;
    } else {
        const auto index = static_cast<std::size_t>(selected - sections.begin());
        // The index is unsigned, so n is added before 1 is taken away. With five sections, back
        // from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 0.
        target = next ? (index + 1) % n : (index + n - 1) % n;
    }
    if (scan.valid(sections[target].first)) activate(pad, raw, sections[target].first);
}

// Returns false, with nothing queued, when the stored button is absent or can't take focus. The
// dereference below relies on that check.
bool menu_button(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, const PadScan& scan)
{
    const auto id = stored_menu_button(ctx);
    if (!scan.valid(id)) return false;
    activate(pad, raw, *id);
    return true;
}

// Moves the focus to the nearest candidate in a direction, or leaves it where it is if there is
// none. While a popup is open, a start above the background layer asks the search to stay in its
// own layer.
void spatial_move(PadUi& pad, const PadScan& scan, const FocusCandidate& from, Direction dir)
{
    const bool same_layer = from.order != toolkit::LayerOrder::Background && scan.popup_open;
    if (auto next = spatial_neighbour(from.rect, dir, scan.candidates, same_layer, from.layer)) give_focus(pad, *next);
}

// What one passed event does in the main window.
void main_event(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, const UiStateKey& key,
                const pad::NavEvent& event, std::vector<PadAction>& actions, Clock::time_point now)
{
    // A stick coming to rest sends a scroll of (0, 0). That must not bring the focus ring back for
    // someone who has since moved to the mouse; other events do switch to pad mode.
    if (!(event.code == Code::Scroll && event.first == 0 && event.second == 0)) pad.pad_mode = true;
    // Scanned anew for each event, since an earlier event of the same batch may have moved the
    // focus.
    const PadScan scan = scan_focus_candidates(ctx);
    const FocusCandidate* focused = scan.valid(scan.focused);
    const bool text = focused && toolkit::text_field_focused();
    // Only Move carries a direction here. The clamp keeps the cast within the four values for
    // other codes too, where the result is not used.
    const auto dir = static_cast<Direction>(std::clamp<int>(event.first, 0, 3));
    if (focused) {
        const FocusCandidate f = *focused;
        switch (event.code) {
        case Code::Move: {
            // Left and right go to a text field or slider as arrow keys, so they move the caret or
            // the value. Up and down still move the focus, which is the way out of such a widget.
            const bool sideways = dir == Direction::Left || dir == Direction::Right;
            const auto record = toolkit::widget_now(f.widget);
            const bool slider = record && record->role == toolkit::Role::Slider;
            if (sideways && (text || slider))
                press_and_release(raw, dir == Direction::Left ? Key::ArrowLeft : Key::ArrowRight);
            else
                spatial_move(pad, scan, f, dir);
            break;
        }
        case Code::Activate:
            if (text) {
                press_and_release(raw, Key::Enter);
            } else {
                // Recorded before the press, with the hash from the start of the pump, so the
                // entry belongs to the state the user is leaving.
                add_history(pad, key.hash, f.widget);
                activate(pad, raw, f.widget);
            }
            break;
        case Code::Back:
            if (text) {
                press_and_release(raw, Key::Escape);
                // Once the field has lost the focus, the next Move or Activate starts from this
                // widget. While it is set, focus_upkeep also doesn't treat the lost focus as
                // something to repair.
                pad.remembered = f.widget;
            } else if (scan.popup_open || scan.modal_open || key.panel_open) {
                press_and_release(raw, Key::Escape);
                pad.return_focus = f.widget;
            } else if (key.can_go_back) {
                actions.push_back(PadAction::Back);
                pad.return_focus = f.widget;
            }
            break;
        case Code::Details:
            // The click goes to the centre of the visible part, as the centre of a half scrolled
            // widget may lie outside what is shown. The pointer has to arrive before the press,
            // and the release waits for the next frame so that the toolkit sees the button down
            // for one frame.
            if (!empty_rect(f.visible) && !f.covered) {
                const ImVec2 c = f.visible.center();
                const Point at{c.x, c.y};
                raw.events.push_back(InputEvent::pointer_moved(at));
                pad.pointer_hide_at = now + pointer_linger;
                raw.events.push_back(InputEvent::pointer_button(1, true, at));
                pad.deferred_events.push_back(InputEvent::pointer_button(1, false, at));
                add_history(pad, key.hash, f.widget);
            }
            break;
        case Code::Favourite:
            if (key.primary_action) actions.push_back(PadAction::Primary);
            break;
        case Code::PrevSection:
        case Code::NextSection: section_switch(pad, ctx, raw, scan, event.code == Code::NextSection); break;
        case Code::Menu:
            if (scan.popup_open) {
                pad.return_focus = f.widget;
                press_and_release(raw, Key::Escape);
            } else if (scan.valid(stored_menu_button(ctx))) {
                add_history(pad, key.hash, f.widget);
                menu_button(pad, ctx, raw, scan);
            }
            break;
        case Code::View:
        case Code::BackStart:
        case Code::Guide: actions.push_back(PadAction::BigPicture); break;
        // pump uses up this code itself and doesn't pass it on, so the case only completes the
        // switch.
        case Code::BackStartHeld: break;
        case Code::Scroll:
            // The event holds hundredths: 50 becomes 0.5. The velocity stays until the next Scroll
            // event, so scrolling goes on between events and stops only when (0, 0) arrives or big
            // picture mode clears it.
            pad.scroll_velocity[0] = static_cast<float>(event.first) / 100.0f;
            pad.scroll_velocity[1] = static_cast<float>(event.second) / 100.0f;
            break;
        }
        return;
    }
    // From here on no usable widget has the focus. Codes that need one either do nothing or first
    // bring the focus back.
    switch (event.code) {
    case Code::Move:
    case Code::Activate: {
        // The first press only shows where the focus is. Activate returns to the remembered widget
        // without pressing it, and Move goes to that widget's neighbour; if neither gives a
        // target, one is picked from the scan.
        std::optional<WidgetId> target;
        if (const FocusCandidate* from = scan.valid(pad.remembered)) {
            if (event.code == Code::Activate)
                target = from->widget;
            else {
                const bool same_layer = from->order != toolkit::LayerOrder::Background && scan.popup_open;
                target = spatial_neighbour(from->rect, dir, scan.candidates, same_layer, from->layer);
            }
        }
        if (!target) target = pick_focus_target(ctx, scan);
        if (target) give_focus(pad, *target);
        break;
    }
    case Code::Back:
        if (scan.popup_open || scan.modal_open || key.panel_open) {
            pad.return_focus.reset();
            press_and_release(raw, Key::Escape);
        } else if (key.can_go_back) {
            actions.push_back(PadAction::Back);
        }
        break;
    case Code::Details:
    case Code::BackStartHeld: break;
    case Code::Favourite:
        if (key.primary_action) actions.push_back(PadAction::Primary);
        break;
    case Code::PrevSection:
    case Code::NextSection: section_switch(pad, ctx, raw, scan, event.code == Code::NextSection); break;
    case Code::Menu:
        if (scan.popup_open) {
            pad.return_focus.reset();
            press_and_release(raw, Key::Escape);
        } else {
            menu_button(pad, ctx, raw, scan);
        }
        break;
    case Code::View:
    case Code::BackStart:
    case Code::Guide: actions.push_back(PadAction::BigPicture); break;
    case Code::Scroll:
        pad.scroll_velocity[0] = static_cast<float>(event.first) / 100.0f;
        pad.scroll_velocity[1] = static_cast<float>(event.second) / 100.0f;
        break;
    }
}

// Gives the focus a new home when its widget has gone or a popup has opened above it. The return
// widget is tried first, then the newest history entry of the same interface state, then a fresh
// pick.
void focus_upkeep(PadUi& pad, const toolkit::Context& ctx, const UiStateKey& key)
{
    const PadScan scan = scan_focus_candidates(ctx);
    const FocusCandidate* focused = scan.valid(scan.focused);
    // Two cases count as lost: a focused widget that is no longer a valid candidate, and no focus
    // at all although the last pump ended with one. A remembered widget rules out the second,
    // because that focus was given up on purpose.
    bool needed = !focused && (scan.focused || (pad.had_focus && !pad.remembered));
    bool straight_to_pick = false;
    if (!needed && focused && scan.popup_open && scan.top_foreground && focused->layer != *scan.top_foreground) {
        // The focus moves into the top layer only if that layer has something visible and
        // uncovered to hold it. A popup of plain text, such as a tooltip, leaves the focus where
        // it was.
        const bool top_has = std::any_of(scan.candidates.begin(), scan.candidates.end(), [&](const FocusCandidate& c) {
            return c.layer == *scan.top_foreground && !c.covered && !empty_rect(c.visible);
        });
        // The return widget and the history are skipped here, as they could lead back to the
        // layers beneath the popup.
        needed = straight_to_pick = top_has;
    }
    if (needed) {
        bool done = false;
        if (!straight_to_pick) {
            if (scan.valid(pad.return_focus)) {
                give_focus(pad, *pad.return_focus);
                done = true;
            } else {
                for (std::size_t i = pad.focus_history.size(); i-- > 0;) {
                    // A copy, not a reference: the resize below destroys the entry while its id is
                    // still needed.
                    const auto [hash, id] = pad.focus_history[i];
                    if (hash == key.hash && scan.valid(id)) {
                        // Drops the match and everything newer, as those steps have been undone.
                        // With five entries and a match at 3, entries 0 to 2 remain.
                        pad.focus_history.resize(i);
                        give_focus(pad, id);
                        done = true;
                        break;
                    }
                }
            }
        }
        if (!done)
            if (auto target = pick_focus_target(ctx, scan)) give_focus(pad, *target);
    }
    pad.return_focus.reset();
}

// Scrolls the window around the newly focused widget so the widget shows with a margin.
void scroll_into_view(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, Clock::time_point now)
{
    const auto focused = toolkit::focused_widget();
    if (!focused) {
        // Forgotten so that the same widget is scrolled into view again if it regains the focus.
        pad.last_focused.reset();
        return;
    }
    // Acts only once per change of focus. Otherwise a widget scrolled away with the stick would be
    // pulled back in every frame.
    if (pad.last_focused == focused) return;
    pad.last_focused = focused;
    const PadScan scan = scan_focus_candidates(ctx);
    const FocusCandidate* c = scan.find(*focused);
    if (!c) return;
    const auto area = toolkit::scroll_area_of(*focused);
    if (!area) return;
    constexpr float margin = 28;
    // How far the content must move along one axis. In an area from 0 to 500, a widget at 480 to
    // 520 gives 472 - 520 = -48. One at 100 to 700 is too long to fit: the far edge asks for -228
    // and the near edge for -72, and the larger value, -72, keeps its start in view.
    auto delta = [&](bool scrolls, float lo, float hi, float w_lo, float w_hi) {
        if (!scrolls) return 0.0f;
        if (lo + margin - w_lo > 0) return lo + margin - w_lo;
        if (hi - margin < w_hi) return std::max(hi - margin - w_hi, lo + margin - w_lo);
        return 0.0f;
    };
    const float dx = delta(area->x, area->visible.min.x, area->visible.max.x, c->rect.min.x, c->rect.max.x);
    const float dy = delta(area->y, area->visible.min.y, area->visible.max.y, c->rect.min.y, c->rect.max.y);
    if (std::sqrt(dx * dx + dy * dy) < 1) return;
    const Rect screen = toolkit::screen_rect();
    // The wheel event needs a pointer position inside the scroll area and on the screen, 4 points
    // from the edges. An axis that doesn't scroll is limited by the screen alone.
    Rect bounds{ImVec2(std::max(screen.min.x, area->x ? area->visible.min.x : screen.min.x) + 4,
                       std::max(screen.min.y, area->y ? area->visible.min.y : screen.min.y) + 4),
                ImVec2(std::min(screen.max.x, area->x ? area->visible.max.x : screen.max.x) - 4,
                       std::min(screen.max.y, area->y ? area->visible.max.y : screen.max.y) - 4)};
    // std::clamp needs a lower bound no greater than the upper one, so an area without room has to
    // leave here.
    if (empty_rect(bounds)) return;
    const ImVec2 centre = c->rect.center();
    const Point at{std::clamp(centre.x, bounds.min.x, bounds.max.x), std::clamp(centre.y, bounds.min.y, bounds.max.y)};
    push_pointer_scroll(pad, raw, now, at, Point{dx, dy});
}

// Scrolls under the focused widget if it is visible, else under the content area, else in the
// middle of the screen.
void stick_scroll(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, Clock::time_point now, float dt)
{
    const float vx = pad.scroll_velocity[0], vy = pad.scroll_velocity[1];
    if (vx == 0 && vy == 0) return;
    const PadScan scan = scan_focus_candidates(ctx);
    ImVec2 centre;
    if (const FocusCandidate* f = scan.valid(scan.focused); f && !empty_rect(f->visible))
        centre = f->visible.center();
    else if (auto content = stored_content_rect(ctx))
        centre = content->center();
    else
        centre = toolkit::screen_rect().center();
    // Full deflection scrolls 1500 points a second, so a velocity of 0.5 over 0.016 seconds gives
    // -12 points. The first pump has no earlier time to measure from, so dt is 0 and nothing moves
    // yet.
    if (dt > 0) push_pointer_scroll(pad, raw, now, Point{centre.x, centre.y}, Point{-1500 * vx * dt, -1500 * vy * dt});
    // A stick held still may send no new events, so the next frame has to be asked for here.
    ctx.request_repaint();
}

} // namespace

// The pointer event must come before the wheel event, since the wheel acts on what lies under the
// pointer.
void push_pointer_scroll(PadUi& pad, toolkit::RawInput& raw, Clock::time_point now, Point at, Point delta)
{
    raw.events.push_back(InputEvent::pointer_moved(at));
    pad.pointer_hide_at = now + pointer_linger;
    raw.events.push_back(InputEvent::wheel(delta));
}

// Takes the events out of the world, so a PumpWorld serves for one call.
void pump(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, PumpWorld& world, Clock::time_point now)
{
    std::vector<pad::NavEvent> events = std::move(world.events);
    // Without the window's focus, only Guide and BackStartHeld count, and only while a game runs.
    // The rest of the pad input belongs to another program.
    if (!raw.focused)
        std::erase_if(events, [&](const pad::NavEvent& e) {
            return !world.running || (e.code != Code::Guide && e.code != Code::BackStartHeld);
        });
    if (world.wizard) events.clear();

    // The guide button: over a running game it brings the launcher up; else it is big picture.
    std::vector<pad::NavEvent> passed;
    for (const pad::NavEvent& e : events) {
        const bool recent_guide = pad.last_guide && now - *pad.last_guide < guide_quiet;
        if (world.over_game && (e.code == Code::BackStart || e.code == Code::Guide || e.code == Code::BackStartHeld)) {
            if (!recent_guide && world.return_to_game) {
                world.return_to_game();
                pad.last_guide = now;
            }
            // Skipped even when the press was too soon or no callback is set, so these codes don't
            // reach the big picture page lying over the game.
            continue;
        }
        if (e.code != Code::Guide && e.code != Code::BackStartHeld) {
            passed.push_back(e);
            continue;
        }
        const bool recent = pad.last_guide && now - *pad.last_guide < guide_quiet;
        if (recent) continue;
        if (world.running) {
            // With a game running, Guide in a focused launcher goes on as an ordinary event, while
            // a press from outside, or BackStartHeld, summons the launcher.
            if (!raw.focused || e.code == Code::BackStartHeld) {
                // The quiet time starts only if the summons worked, so a failed one doesn't block
                // the next press.
                if (world.summon_launcher && world.summon_launcher()) pad.last_guide = now;
            } else {
                passed.push_back(e);
            }
        } else if (e.code == Code::Guide && raw.focused) {
            passed.push_back(e);
        }
    }

    // Big picture mode takes the events; nothing of the main window runs.
    if (world.big_picture) {
        // The main window's unfinished business is dropped on the way into big picture mode: a
        // placed pointer leaves at once, and a stick held at that moment doesn't go on scrolling
        // after the return.
        if (pad.pointer_hide_at) {
            raw.events.push_back(InputEvent::pointer_gone());
            pad.pointer_hide_at.reset();
        }
        pad.deferred_events.clear();
        pad.scroll_velocity[0] = pad.scroll_velocity[1] = 0;
        pad.big_picture_events.insert(pad.big_picture_events.end(), passed.begin(), passed.end());
        if (!passed.empty()) ctx.request_repaint();
        return;
    }

    // Main window.
    const UiStateKey& key = world.key;
    // Capped because frames may be far apart when idle. After two quiet seconds, full deflection
    // would jump 3000 points; with the cap it moves 75.
    const float dt = pad.last_pump ? std::min(std::chrono::duration<float>(now - *pad.last_pump).count(), 0.05f) : 0.0f;
    pad.last_pump = now;

    // Looks for real mouse use. This has to run before the code below adds its own pointer and
    // wheel events, which would count as the mouse and end pad mode.
    bool mouse = false;
    for (const InputEvent& e : raw.events) {
        switch (e.kind) {
        case InputEvent::Kind::PointerMoved:
            if (pad.last_pointer) {
                const float dx = e.pos.x - pad.last_pointer->x, dy = e.pos.y - pad.last_pointer->y;
                // Small jitter doesn't count: a step of (2, 2) is about 2.8 points and is ignored,
                // (3, 1) is about 3.2 and counts.
                if (std::sqrt(dx * dx + dy * dy) > 3.0f) mouse = true;
            }
            pad.last_pointer = e.pos;
            break;
        case InputEvent::Kind::PointerGone: pad.last_pointer.reset(); break;
        case InputEvent::Kind::PointerButton:
            if (e.pressed) mouse = true;
            break;
        case InputEvent::Kind::Wheel: mouse = true; break;
        case InputEvent::Kind::Key:
            if (e.pressed && (e.key == Key::ArrowUp || e.key == Key::ArrowDown || e.key == Key::ArrowLeft ||
                              e.key == Key::ArrowRight || e.key == Key::Tab) &&
                !toolkit::text_field_focused())
                pad.pad_mode = true;
            break;
        default: break;
        }
    }
    // The pointer now belongs to the mouse, so the timer that would send it away has to go too.
    if (mouse) {
        pad.pad_mode = false;
        pad.pointer_hide_at.reset();
        pad.deferred_events.clear();
        pad.remembered.reset();
    }

    // Last frame's release goes in before anything new is queued. The list is emptied before
    // main_event runs, as that may fill it for the next frame.
    for (InputEvent& e : pad.deferred_events) raw.events.push_back(e);
    pad.deferred_events.clear();
    if (!passed.empty()) ctx.request_repaint();

    std::vector<PadAction> actions;
    for (const pad::NavEvent& e : passed) main_event(pad, ctx, raw, key, e, actions, now);

    if (pad.pad_mode) {
        // Repair comes first so that the scrolling below sees the widget that finally holds the
        // focus.
        focus_upkeep(pad, ctx, key);
        scroll_into_view(pad, ctx, raw, now);
    }
    pad.had_focus = toolkit::focused_widget();
    stick_scroll(pad, ctx, raw, now, dt);
    if (pad.pointer_hide_at) {
        if (now >= *pad.pointer_hide_at) {
            raw.events.push_back(InputEvent::pointer_gone());
            pad.pointer_hide_at.reset();
        } else {
            // Asks for a frame at the moment the time runs out; without it an idle window would
            // keep the pointer hovering.
            ctx.request_repaint_after(*pad.pointer_hide_at - now);
        }
    }
    if (!pad.deferred_events.empty()) ctx.request_repaint();
    pad.pad_actions.insert(pad.pad_actions.end(), actions.begin(), actions.end());
}

std::vector<pad::NavEvent> drain_nav_events(const pad::PadReader* reader)
{
    std::vector<pad::NavEvent> out;
    if (!reader) return out;
    while (auto e = reader->try_event()) out.push_back(*e);
    return out;
}

bool panel_showing(const launcher::CoreView& core)
{
    return core.state.friends_open && core.hub && core.hub->is_active();
}

// The main action the pad offers for an app, or nothing. The facts are adjusted before the verb is
// derived from them, so the result can differ from what the same facts would give unadjusted.
std::optional<PrimaryAction> primary_action(const launcher::CoreView& core, std::size_t index)
{
    launcher::AppFacts facts = launcher::app_facts(core, index);
    // The pad stops a running game even while a job runs for it, and a stop under way counts only
    // while the game still runs.
    if (facts.running) facts.job = launcher::AppFacts::Job::none;
    if (!facts.running) facts.stopping = false;
    // An app whose program is gone installs again rather than updating.
    if (!facts.installed) facts.update_available = false;
    launcher::AppActionState now = launcher::app_action_state(facts);
    using Verb = launcher::AppActionState::Verb;
    // Cancelling is not offered from the pad, and a state that has a label but no action counts as
    // no action.
    if (now.verb == Verb::none || now.verb == Verb::cancel || !now.action) return std::nullopt;
    return PrimaryAction{now.label, std::move(*now.action)};
}

// Builds the key by which focus_upkeep recognises a state it has seen before. Only what goes into
// the bytes tells two states apart.
UiStateKey pad_ui_hash(const PadView& view)
{
    std::string bytes;
    // The flag comes before the value so that no selection and the app at index 0 hash
    // differently.
    util::append_u64(bytes, view.selected ? 1 : 0);
    if (view.selected) util::append_u64(bytes, *view.selected);
    // Indexed by the value of the page, so the order must match the enum and a new page needs an
    // entry here.
    static constexpr const char* page_texts[] = {"Home", "Store", "Stats", "Storage", "Hq"};
    bytes += page_texts[static_cast<int>(view.page)];
    // A byte that UTF-8 text can't contain ends the string, so it can't run into the next field.
    bytes.push_back(static_cast<char>(0xFF));
    const bool profile = view.profile_shown;
    bytes.push_back(profile ? 1 : 0);
    util::append_u64(bytes, view.app_settings ? 1 : 0);
    if (view.app_settings) {
        bytes += *view.app_settings;
        bytes.push_back(static_cast<char>(0xFF));
    }
    // Only the kind of library state counts, not its contents, so a change within the same kind
    // keeps the focus history usable.
    util::append_u64(bytes, view.core.library.state.index());

    UiStateKey key;
    key.hash = util::siphash13(bytes);
    if (view.selected && !profile)
        if (auto primary = primary_action(view.core, *view.selected)) key.primary_action = primary->label;
    key.can_go_back = profile || view.selected.has_value() || view.page != launcher::Page::Home;
    key.panel_open = panel_showing(view.core);
    return key;
}

bool return_to_game(const launcher::CoreView& core, std::shared_ptr<bigpicture::BigPicture>& big_picture,
                    const toolkit::Context& ctx)
{
    bigpicture::close_app_page(big_picture, ctx);
    const auto game = core.presence.running_processes();
    if (!game) return true;
    // If the game's window can't be brought forward, minimising the launcher at least uncovers
    // what is behind it.
    if (!launcher::focus_game_window(game->pid)) ctx.set_minimised(true);
    return true;
}

bool summon_launcher(const bigpicture::View& view, std::shared_ptr<bigpicture::BigPicture>& big_picture,
                     const toolkit::Context& ctx)
{
    const auto game = view.core.presence.running_processes();
    // False tells pump that nothing was summoned, so the quiet time doesn't start.
    if (!game) return false;
    ctx.set_visible(true);
    ctx.set_minimised(false);
    ctx.focus_window();
    // The game's own menu, in big picture mode.
    bigpicture::open_app_page(view, big_picture, ctx, game->app);
    return true;
}

void pump_pad_events(const PadView& shown, const bigpicture::View& big, PadUi& pad, controllers::ControllersUi& window,
                     std::shared_ptr<bigpicture::BigPicture>& big_picture, const toolkit::Context& ctx,
                     toolkit::RawInput& raw)
{
    const launcher::CoreView& core = shown.core;
    // A live pad view shown in the last frame keeps the reader polling fast.
    if (core.pads) core.pads->set_live(window.pad_view_requested);
    // Cleared after each use: the pad view has to ask again while it is shown, or the fast polling
    // ends.
    window.pad_view_requested = false;
    PumpWorld world;
    world.events = drain_nav_events(core.pads);
    world.wizard = window.wizard.has_value();
    world.running = core.presence.any_running();
    world.key = pad_ui_hash(shown);
    // Taken before the pump runs. If a callback opens or closes a big picture page, the rest of
    // this pump still follows the earlier state and the change counts from the next one.
    world.big_picture = big_picture != nullptr;
    world.over_game = big_picture && big_picture->outside.has_value();
    // The callbacks hold references to this call's arguments, so they must not outlive it; pump
    // uses them only while it runs.
    world.summon_launcher = [&] { return summon_launcher(big, big_picture, ctx); };
    world.return_to_game = [&] { return return_to_game(core, big_picture, ctx); };
    pump(pad, ctx, raw, world, ctx.now());
}

} // namespace controller
