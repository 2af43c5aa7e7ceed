/*
 * Walks the window through a fixed list of stops by pushing UI actions, and prints each stop's
 * name as it arrives. from_environment reads the time per stop and an optional last stop. step
 * runs every frame: once the time is up it calls arrive, which either pushes the stop's actions or
 * returns nothing, to be asked again next frame. One stop needs a real click, which arrive starts
 * through click_frames_ and raw_input feeds in over the following frames. Stops build on each
 * other, since later ones close what earlier ones opened.
 */
#include "ui/tour.hpp"

#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <string_view>

#include "main/core_view.hpp"
#include "main/library_state.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/raw_input.hpp"

namespace ui {

namespace {

using launcher::SocialAction;
using launcher::UiAction;

// How long a stop may wait for what it shows (the library listed, the social server's answers)
// before it is shown as it is.
constexpr auto patience = std::chrono::seconds(20);

// The side panel's "Settings" row, in window points: the menu is a popup that only a click opens.
constexpr toolkit::Point tour_settings_click{75, 35};

// The order is the order of the walk: stop_ counts through these values and is cast back to Stop.
// Done must stay last, because from_environment and step use it as the end. Moving a stop also
// means checking what its neighbours in arrive open and close.
enum class Stop : std::uint8_t {
    Home, Store, GamePage, Stats, Storage, Hq, FriendsDock, FriendsList, PeopleSearch, Profile, OwnProfile,
    ProfileEditor, SettingsMenu, Help, Controllers, BigPicture, Done
};

// These names are printed and are also what the setting's stop is matched against, so changing one
// changes both.
constexpr const char* stop_name(Stop stop)
{
    switch (stop) {
    case Stop::Home: return "Home";
    case Stop::Store: return "Store";
    case Stop::GamePage: return "game page";
    case Stop::Stats: return "Stats";
    case Stop::Storage: return "Storage";
    case Stop::Hq: return "HQ";
    case Stop::FriendsDock: return "friends dock";
    case Stop::FriendsList: return "friends list and party panel";
    case Stop::PeopleSearch: return "people search";
    case Stop::Profile: return "a friend's profile";
    case Stop::OwnProfile: return "own profile";
    case Stop::ProfileEditor: return "profile editor";
    case Stop::SettingsMenu: return "settings menu";
    case Stop::Help: return "help";
    case Stop::Controllers: return "controllers window";
    case Stop::BigPicture: return "big picture";
    case Stop::Done: return "done";
    }
    return "?";
}

void social(Actions& out, SocialAction action) { out.push_back(UiAction::Social{std::move(action)}); }

// Empty without a hub, before the friends have been loaded, or when the list has none.
std::optional<std::int64_t> first_friend(const launcher::CoreView& core)
{
    if (!core.hub) return std::nullopt;
    auto friends = core.hub->friends();
    if (!friends || friends->friends.empty()) return std::nullopt;
    return friends->friends.front().id;
}

std::optional<std::int64_t> me(const launcher::CoreView& core)
{
    if (!core.hub) return std::nullopt;
    auto profile = core.hub->me();
    if (!profile) return std::nullopt;
    return profile->user.id;
}

} // namespace

std::unique_ptr<Tour> Tour::from_environment()
{
#ifdef OVRA_TOUR
    const char* value = std::getenv("OVRA_LAUNCHER_TOUR");
    if (!value || !*value) return nullptr;
    int ms = 0;
    std::string_view text(value);
    std::optional<std::size_t> last;
    // "300:big picture" splits into 300 for the time and "big picture" for the stop, which gives
    // last = 15.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view wanted = text.substr(colon + 1);
        text = text.substr(0, colon);
        // The first name in walk order that starts with the text wins, with case counted: "St"
        // gives Store, and Stats needs "Sta". Nothing after the colon matches no stop and walks
        // them all.
        for (std::size_t i = 0; i <= static_cast<std::size_t>(Stop::Done) && !wanted.empty(); ++i)
            if (std::string_view(stop_name(static_cast<Stop>(i))).starts_with(wanted)) {
                last = i;
                break;
            }
        if (!last) std::fprintf(stderr, "tour: no stop is called \"%.*s\"; walking them all\n",
                                static_cast<int>(wanted.size()), wanted.data());
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The whole text must be a positive number that fits an int; "300ms" or "0" falls back to
    // 2000.
    if (ec != std::errc() || end != text.data() + text.size() || ms <= 0) ms = 2000;
    return std::make_unique<Tour>(std::chrono::milliseconds(ms), last);
#else
    return nullptr;
#endif
}

void Tour::raw_input(toolkit::RawInput& input)
{
    // Counts down over two calls, so the press and the release reach Dear ImGui in different
    // frames. The move goes ahead of the press to put the pointer on the row first. These events
    // have no source, so put_raw_input queues them as new ones.
    if (click_frames_ == 2) {
        input.events.push_back(toolkit::InputEvent::pointer_moved(tour_settings_click));
        input.events.push_back(toolkit::InputEvent::pointer_button(0, true, tour_settings_click));
        click_frames_ = 1;
    } else if (click_frames_ == 1) {
        input.events.push_back(toolkit::InputEvent::pointer_button(0, false, tour_settings_click));
        click_frames_ = 0;
    }
}

// The actions that bring the stop on screen, once what it shows is there (or the wait is over);
// the stop's name when it arrived.
std::optional<std::string> Tour::arrive(const launcher::CoreView& core, Actions& out)
{
    const Stop stop = static_cast<Stop>(stop_);
    // False on a stop's first try, as the wait has not started yet.
    const bool waited_enough = waiting_since_ && Clock::now() - *waiting_since_ > patience;
    // Starts the wait at the first failure only, so later frames measure from there. A case must
    // ask this before it pushes anything, or its actions would be pushed again on each frame of
    // the wait.
    auto ready = [&](bool condition) {
        if (condition || waited_enough) return true;
        if (!waiting_since_) waiting_since_ = Clock::now();
        return false;
    };
    using launcher::Page;
    switch (stop) {
    case Stop::Home:
        if (!ready(core.library.is<launcher::LibraryState::Ready>() && !core.apps.empty())) return std::nullopt;
        out.push_back(UiAction::ShowPage{Page::Home});
        break;
    case Stop::Store: out.push_back(UiAction::ShowPage{Page::Store}); break;
    case Stop::GamePage:
        // The wait at Home may have ended with no apps; the stop then counts as reached without
        // opening a game.
        if (!core.apps.empty()) out.push_back(UiAction::OpenApp{core.apps.front().app.id});
        break;
    case Stop::Stats: out.push_back(UiAction::ShowPage{Page::Stats}); break;
    case Stop::Storage: out.push_back(UiAction::ShowPage{Page::Storage}); break;
    case Stop::Hq:
        if (!ready(core.hub && core.hub->hq_available())) return std::nullopt;
        out.push_back(UiAction::ShowPage{Page::Hq});
        break;
    case Stop::FriendsDock:
        if (!ready(first_friend(core).has_value())) return std::nullopt;
        // Leaves the HQ page and closes the friends list, which the next stop opens.
        out.push_back(UiAction::ShowPage{Page::Home});
        social(out, SocialAction::SetFriendsOpen{false});
        break;
    case Stop::FriendsList: social(out, SocialAction::SetFriendsOpen{true}); break;
    case Stop::PeopleSearch: social(out, SocialAction::ToggleFindPeople{}); break;
    case Stop::Profile:
        // The action is a toggle: this second one undoes the one PeopleSearch pushed, so the two
        // must stay a pair.
        social(out, SocialAction::ToggleFindPeople{});
        if (auto id = first_friend(core)) social(out, SocialAction::OpenProfile{*id});
        break;
    case Stop::OwnProfile:
        if (!ready(me(core).has_value())) return std::nullopt;
        // Asked again because ready also lets the stop through when the wait ran out, with no
        // profile there.
        if (auto id = me(core)) social(out, SocialAction::OpenProfile{*id});
        break;
    case Stop::ProfileEditor: social(out, SocialAction::EditProfile{}); break;
    case Stop::SettingsMenu:
        // Ends the edit that ProfileEditor began and closes the friends list before the click on
        // the side panel.
        social(out, SocialAction::CancelEdit{});
        social(out, SocialAction::SetFriendsOpen{false});
        out.push_back(UiAction::ShowPage{Page::Home});
        // Only starts the click: raw_input runs before the frame, so the press goes in with the
        // next one.
        click_frames_ = 2;
        break;
    case Stop::Help: out.push_back(UiAction::ShowHelp{true}); break;
    case Stop::Controllers:
        out.push_back(UiAction::ShowHelp{false});
        out.push_back(UiAction::Controllers{controllers::ControllerAction::Open{}});
        break;
    case Stop::BigPicture:
        out.push_back(UiAction::Controllers{controllers::ControllerAction::Close{}});
        out.push_back(UiAction::BigPictureMode{true});
        break;
    case Stop::Done: out.push_back(UiAction::BigPictureMode{false}); break;
    }
    // Gives the next stop its own full wait.
    waiting_since_.reset();
    return std::string(stop_name(stop));
}

void Tour::step(const launcher::CoreView& core, const toolkit::Context& ctx, Actions& out)
{
    // Without a chosen stop the walk ends after Done. With last = 15, reaching big picture moves
    // stop_ to 16, and the check below ends the walk there.
    const std::size_t last = last_stop_.value_or(static_cast<std::size_t>(Stop::Done));
    if (stop_ > last) {
        // A walk that stays at its last stop still finishes that stop's click.
        if (click_frames_ > 0) ctx.request_repaint();
        return;
    }
    const auto now = Clock::now();
    // The first stop is tried at once. While arrive returns nothing, arrived_ stays as it is, so
    // each later frame tries again.
    if (!arrived_ || now - *arrived_ >= dwell_) {
        if (auto name = arrive(core, out)) {
            std::printf("tour: %s\n", name->c_str());
            std::fflush(stdout);
            // The time per stop counts from the arrival, so waiting for data does not shorten how
            // long a stop is shown.
            arrived_ = now;
            ++stop_;
        }
    }
    // The window sleeps while nothing happens: the walk keeps its own time.
    if (click_frames_ > 0) ctx.request_repaint();
    else if (stop_ <= last) ctx.request_repaint_after(std::chrono::milliseconds(100));
    else if (last_stop_) {
        std::printf("tour: staying\n");
        std::fflush(stdout);
    }
}

} // namespace ui
