// The frame's work before the interface is drawn: what workers reported, the periodic update
// checks, finished games turned into play time, the update popup's queue, the storage page's
// figures, the do-not-disturb step, the notice cards' ageing, and the repaint request for the
// earliest deadline, so an idle window still wakes for it. Nothing here blocks.

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "install/layout.hpp"
#include "main/app.hpp"
#include "playtime/playtime.hpp"
#include "main/busy.hpp"
#include "main/notice_step.hpp"
#include "main/patch_notes_popup.hpp"
#include "main/storage_actions.hpp"
#include "main/social_frame.hpp"

namespace launcher {

void LauncherApp::frame_step(Clock::time_point now, bool big_picture)
{
    in_big_picture = big_picture;
    // What the interface's last frame asked of the social server starts here, not while it drew.
    if (hub) hub->start_held_requests();
    handle_job_events();
    // A finished what's-new fetch is taken here, where saving the seen mark may happen.
    whatsnew::poll(whats_new, {state.whats_new, [this] { state.save(); }});

    Clock::time_point wake = next_check;
    if (now >= next_check) {
        // The deadline moves on whether or not the checks can run in this period.
        next_check = now + check_interval;
        wake = next_check;
        if (library.is<ui::LibraryState::Ready>() && gitlab) {
            const gitlab::GitlabClient client = *gitlab;
            check_launcher_update(client, true);
            for (std::size_t i : display_order(*this)) check_app_update(i, true);
        }
    }

    // The sessions stay queued in pending_sessions until the social server has answered for them;
    // without a hub nothing takes them.
    const auto finished = presence.take_finished();
    if (!finished.empty()) {
        ++generation;
        std::vector<PlayedSession> recorded;
        for (const presence::FinishedSession& game : finished)
            for (PlayedSession& s : playtime::record_session(state, game.app, game.started_at, game.ended_at))
                recorded.push_back(std::move(s));
        state.save();
        if (hub) hub->report_sessions(std::move(recorded));
    }
    // Big picture mode and the suspended screen show neither the popup nor the storage page.
    if (!in_big_picture && !account_suspended(*this)) {
        patch_notes::advance_popup(*this);
        if (storage_page) storage::prepare_page(*this);
    }

    if (auto retry = retry_failed_save(now); retry && *retry < wake) wake = *retry;
    if (auto dnd_end = notices::update_busy(*this, now); dnd_end && *dnd_end < wake) wake = *dnd_end;
    if (auto expiry = notices::age_stack(*this, now); expiry && *expiry < wake) wake = *expiry;
    if (hub) wake = std::min(wake, drive_social_hub(*this, *hub, now));

    window.repaint.request_repaint_after(std::max(wake - now, Clock::duration::zero()));
    if (hub) hub->hold_requests();
}

std::optional<LauncherApp::Clock::time_point> LauncherApp::retry_failed_save(Clock::time_point now)
{
    if (save_retry.shown && now >= save_retry.retry_at && state.saved.failure) state.save();
    if (!state.saved.failure) {
        if (save_retry.shown) fmt::print(stderr, "the launcher state is saved again\n");
        save_retry.shown = false;
        for (const std::string& app : save_retry.unsaved_installs) install::forget_swap_record(install_dir, app);
        save_retry.unsaved_installs.clear();
        return std::nullopt;
    }
    if (!save_retry.shown) {
        const util::Error& failure = *state.saved.failure;
        fmt::print(stderr, "couldn't save the launcher state: {}; trying again\n", failure.to_string());
        toasts::Notice notice;
        notice.kind = toasts::Notice::Kind::Problem;
        notice.id = "state-save";
        notice.label = "Couldn't save the launcher state";
        if (failure.is_disk_full()) {
            notice.description = "The disk is full: free some disk space";
            notice.name = "Couldn't save the launcher state: the disk that holds it is full. Your changes are kept in "
                          "this window and saved as soon as there is room again.";
        } else {
            notice.description = failure.root_cause();
            notice.name = fmt::format("Couldn't save the launcher state: {}. Your changes are kept in this window "
                                      "and saved as soon as writing works again.",
                                      failure.to_string());
        }
        toasts::show(notices, std::move(notice));
        save_retry.shown = true;
        save_retry.retry_at = now + save_retry_interval;
    } else if (now >= save_retry.retry_at) {
        save_retry.retry_at = now + save_retry_interval;
    }
    return save_retry.retry_at;
}

void LauncherApp::on_exit()
{
    // What the last frame asked of the social server still goes out (the jobs are joined at exit).
    if (hub) hub->start_held_requests();
    record_finished_sessions();
    if (state.saved.failure) state.save();
    if (state.saved.failure)
        fmt::print(stderr, "couldn't save the launcher state: {}; the changes since the last save are lost\n",
                   state.saved.failure->to_string());
}

} // namespace launcher
