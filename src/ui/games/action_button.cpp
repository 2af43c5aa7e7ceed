/*
 * Draws the action row from left to right through a Row, which each part places before an item and
 * advances after it. app_action_button reads the app's facts once and offers the row to job_part;
 * if no job claims it, install_part and play_part each ask launcher::app_action_state again with
 * their own altered copy of the facts. That is how an update button and a play or stop button can
 * stand side by side. Clicks append to the action list and change nothing here. play_time_line
 * draws the play-time column and can also be called by itself.
 */
#include "ui/games/action_button.hpp"
#include "ui/stats/page.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "social/hub/hub.hpp"
#include "main/app_action_state.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"
#include "ui/friends/list.hpp"
#include "ui/kit.hpp"
#include "ui/party/dock.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"

namespace games {
namespace {

constexpr float primary_width = 200;
constexpr float button_font = 17;

// Items of one horizontal line, each centred on the row's middle.
class Row {
public:
    // The row is anchored to the cursor at construction, so a Row has to be made where the row
    // should start, before its first item.
    Row() : start_(ImGui::GetCursorScreenPos()), x_(start_.x) {}

    // Puts the cursor where an item `height` tall starts.
    void place(float height) const
    {
        // A 22-point spinner in the 52-point row starts 15 points down. An item taller than the
        // row starts at its top instead of above it.
        ImGui::SetCursorScreenPos(ImVec2(x_, start_.y + std::max(0.f, (action_row_height - height) / 2)));
    }
    // After an item: the next one starts `gap` to its right.
    void advance(float gap)
    {
        // This reads the rectangle of ImGui's last item, so call it straight after the item and
        // before another is submitted. A column of several widgets needs a group around it to
        // count as one item.
        last_ = ImGui::GetItemRectMax().x;
        x_ = last_ + gap;
    }
    // Changes the gap after the last item.
    void regap(float gap) { x_ = last_ + gap; }
    // True until the first advance; placing the cursor alone does not count as an item.
    bool empty() const { return x_ == start_.x; }

    // Leaves the cursor below the row, which is at least 52 tall.
    void finish() const
    {
        // The items moved the cursor about freely, so the whole row is claimed again as one Dummy
        // from its start. The layout below then continues from a full 52-point line, even when no
        // item was drawn.
        ImGui::SetCursorScreenPos(start_);
        ImGui::Dummy(ImVec2(std::max(x_ - start_.x, 1.f), action_row_height));
    }

private:
    // The declaration order matters: x_ is initialised from start_, and last_ from x_. With last_
    // at the row's start, a regap before the first item counts from there.
    ImVec2 start_;
    float x_;
    float last_ = x_;
};

// A label standing where a button would, centred in the button's box.
void waiting_label(const toolkit::Context& ctx, Row& row, std::string_view text, float width)
{
    // The Dummy takes the full button box and becomes the last item. Row::advance measures it, and
    // install_part's hover test for the tooltip relies on it as well.
    row.place(action_row_height);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, action_row_height));
    const toolkit::FontId font = ui::semibold_font(button_font);
    ImVec2 size = ui::text_size(ctx, text, font);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(),
                   ImVec2(pos.x + (width - size.x) / 2, pos.y + (action_row_height - size.y) / 2), text, font,
                   ui::style::text_dim);
    row.advance(ImGui::GetStyle().ItemSpacing.x);
}

void spinner_item(const toolkit::Context& ctx, Row& row)
{
    row.place(22);
    ui::spinner(ctx, 22, ui::style::text_secondary);
    row.advance(10);
}

// A spinner, then "Installing…" or "Uninstalling…".
void job_label(const toolkit::Context& ctx, Row& row, std::string_view text)
{
    spinner_item(ctx, row);
    const toolkit::FontId font = ui::semibold_font(16);
    ImVec2 size = ui::text_size(ctx, text, font);
    // The text is placed a second time with its own height, because the spinner before it has a
    // different one and each is centred separately.
    row.place(size.y);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), pos, text, font, ui::style::text);
    row.advance(ImGui::GetStyle().ItemSpacing.x);
}

bool filled_button(const toolkit::Context& ctx, Row& row, std::string_view text, ImU32 fill, float width,
                   std::string_view tooltip = {})
{
    row.place(action_row_height);
    // The pad focus id below is taken from ImGui's last item, so nothing may be submitted between
    // this button and that call.
    ui::Response r = ui::colored_button(ctx, text, fill, width, action_row_height, button_font);
    // The app's main button is where pad focus goes first on its page.
    ctx.memory().set_temp<toolkit::Id>(toolkit::make_id("pad-prefer"), ImGui::GetItemID());
    if (r.hovered && !tooltip.empty()) {
        // A string_view need not end in a zero byte, which "%s" requires, so the tooltip is copied
        // first.
        const std::string tip(tooltip);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    row.advance(ImGui::GetStyle().ItemSpacing.x);
    return r.clicked;
}

// The install job's part of the row, when a job decides it: the progress, a spinner or a word.
bool job_part(const launcher::AppFacts& facts, const launcher::AppActionState& now, const toolkit::Context& ctx,
              Row& row, ui::Actions& actions)
{
    using Job = launcher::AppFacts::Job;
    switch (facts.job) {
    // An app that is not installed shows just the spinner while it is checked. For an installed
    // one, false passes the row to install_part, which treats a check as no job.
    case Job::checking:
        if (facts.installed) return false;
        spinner_item(ctx, row);
        return true;
    case Job::downloading:
        // Once cancelling has begun, the label replaces the bar and its Cancel button, so a second
        // cancel cannot be pushed from here.
        if (facts.cancelling) {
            job_label(ctx, row, now.label);
            return true;
        }
        {
            // The height is worked out before drawing because Row needs it to centre the bar: the
            // caption line, the item spacing and 6 points more.
            const float bar_height = ui::text_size(ctx, "Downloading", ui::semibold_font(14)).y +
                                     ImGui::GetStyle().ItemSpacing.y + 6;
            row.place(bar_height);
            ui::progress_bar(ctx, "Downloading", now.progress.value_or(0));
            row.advance(10);
        }
        // The button exists only when the state offers an action, and a click pushes that same
        // action. Without one the bar stands alone.
        if (now.action) {
            row.place(ImGui::GetFrameHeight());
            ui::Response cancel = ui::secondary_button(ctx, "Cancel");
            if (cancel.hovered) ImGui::SetTooltip("Stop the download and keep what's installed");
            if (cancel.clicked) actions.push_back(*now.action);
            row.advance(ImGui::GetStyle().ItemSpacing.x);
        }
        return true;
    case Job::installing:
    case Job::uninstalling:
        job_label(ctx, row, now.label);
        return true;
    case Job::none:
    case Job::failed: return false;
    }
    return false;
}

// Installing or updating, with the running game set aside: its files must not change under it.
void install_part(const launcher::AppFacts& facts, const toolkit::Context& ctx, Row& row, ui::Actions& actions)
{
    // Clearing the three flags on a copy makes the answer about the app's files instead of its
    // running game. The caller's facts stay as they were, and facts.running is still needed below.
    launcher::AppFacts idle_facts = facts;
    idle_facts.running = idle_facts.stopping = idle_facts.starting = false;
    if (idle_facts.job == launcher::AppFacts::Job::checking) idle_facts.job = launcher::AppFacts::Job::none;
    const launcher::AppActionState now = launcher::app_action_state(idle_facts);
    using Verb = launcher::AppActionState::Verb;
    const bool changes_files = now.verb == Verb::update || now.verb == Verb::install;
    if (facts.running && changes_files) {
        // Why: the answer for the running game, stopping or starting aside.
        launcher::AppFacts game = idle_facts;
        // Of this second answer only the reason is used, as the tooltip; the label still follows
        // the verb found for the idle app.
        game.running = true;
        const launcher::AppActionState running = launcher::app_action_state(game);
        waiting_label(ctx, row, now.verb == Verb::update ? "Quit to update" : "Quit to install", primary_width);
        if (ImGui::IsItemHovered() && !running.reason.empty()) ImGui::SetTooltip("%s", running.reason.c_str());
    } else if (changes_files && now.action) {
        if (filled_button(ctx, row, now.verb == Verb::update ? "Update" : "Install", ui::style::accent,
                          primary_width))
            actions.push_back(*now.action);
    } else if (!facts.installed) {
        // Reached when an app that is not installed has no install action to offer. An installed
        // app with nothing to update draws nothing here, which leaves the start of the row to
        // play_part.
        waiting_label(ctx, row, "Not available", primary_width);
    }
}

void play_part(const launcher::CoreView& core, const launcher::AppFacts& facts, const toolkit::Context& ctx,
               Row& row, ui::Actions& actions)
{
    launcher::AppFacts playing = facts;
    // Without this the answer could be about the update, which install_part already shows; here
    // the choice should be between playing and stopping.
    playing.update_available = false;
    const launcher::AppActionState now = launcher::app_action_state(playing);
    using Verb = launcher::AppActionState::Verb;
    // With an update available the 200-point install or update item comes first, so this one
    // shrinks to 140 to share the row.
    const float width = facts.update_available ? 140 : 200;
    // The action is optional and dereferenced on a click, so a verb without one goes to the label
    // at the end.
    if (now.verb == Verb::stop && now.action) {
        if (filled_button(ctx, row, "■  Stop", ui::style::danger, width, "Quit the game")) {
            actions.push_back(*now.action);
        }
        // A developer tries multiplayer against themselves; one copy starts at a time.
        if (core.hub && core.hub->has_dev_user() && !facts.starting) {
            row.place(ImGui::GetFrameHeight());
            ui::Response another = ui::secondary_button(ctx, "▶  Another");
            if (another.hovered) ImGui::SetTooltip("Launch another copy");
            // The launch is built by hand because the action in `now` is the one that stops the
            // game.
            if (another.clicked) actions.push_back(ui::UiAction::Launch{facts.id});
            row.advance(ImGui::GetStyle().ItemSpacing.x);
        }
    } else if (now.verb == Verb::play && now.action) {
        if (filled_button(ctx, row, "▶  Play", ui::style::success, width)) actions.push_back(*now.action);
    } else {
        waiting_label(ctx, row, now.label, width);
    }
}

} // namespace

void app_action_button(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                       ui::Actions& actions)
{
    // An index past the end of the app list draws nothing, not even the empty row.
    if (index >= core.apps.size()) return;
    const launcher::LibraryEntry& entry = core.apps[index];
    // The one answer every place starts from (launcher::app_action_state(core, index)).
    const launcher::AppFacts facts = launcher::app_facts(core, index);
    ImGui::PushID("action-row");
    Row row;
    // job_part goes first and its true ends the main controls: during a download there is no
    // update or play button. A failed job returns false, so the normal buttons come back and the
    // user can try again.
    if (!job_part(facts, launcher::app_action_state(facts), ctx, row, actions)) {
        install_part(facts, ctx, row, actions);
        const bool idle = facts.job == launcher::AppFacts::Job::none || facts.job == launcher::AppFacts::Job::failed;
        if (facts.installed && idle) play_part(core, facts, ctx, row, actions);
    }
    // The cursor is placed before knowing whether the button will be drawn. The row advances only
    // on true, since otherwise the last item would not be this button and its edge would be wrong.
    row.place(action_row_height);
    if (party::draw_launch_button(core, index, ctx, actions)) row.advance(ImGui::GetStyle().ItemSpacing.x);
    if (core.state.playtime.contains(entry.app.id)) {
        // Two lines of 13-point text and the 2 points that play_time_line puts between them;
        // change both together or the column sits off centre.
        const float lines = 2 * ui::text_size(ctx, "Ag", {toolkit::proportional, 13}).y + 2;
        // The gap after the previous item becomes 10 points here. An empty row is left alone, so
        // the column then starts flush at the left.
        if (!row.empty()) row.regap(10);
        row.place(lines);
        ui::play_time_line(core, ctx, index);
        row.advance(ImGui::GetStyle().ItemSpacing.x);
    }
    row.place(ImGui::GetFrameHeight());
    if (friends::draw_invite_friend_button(core, entry.app.id, ctx, actions))
        row.advance(ImGui::GetStyle().ItemSpacing.x);
    row.finish();
    ImGui::PopID();
}

} // namespace games

namespace ui {

void play_time_line(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index)
{
    // The checks are repeated because other callers may pass an index without looking first; with
    // no play-time record nothing is drawn.
    if (index >= core.apps.size()) return;
    auto found = core.state.playtime.find(core.apps[index].app.id);
    if (found == core.state.playtime.end()) return;
    const toolkit::FontId font{toolkit::proportional, 13};
    // The group turns the lines into one item, whose right edge Row::advance reads afterwards.
    ImGui::BeginGroup();
    // Only the vertical spacing is tightened to 2; the horizontal one keeps its current value.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    ui::label(ctx, ui::styled_text_owned(
                       fmt::format("Last played {}", playtime::last_played_text(playtime::now_secs(),
                                                                                found->second.last_played)),
                       font, ui::style::text_secondary));
    ui::label(ctx, ui::styled_text_owned(fmt::format("{} played", playtime::duration_text(found->second.total_secs)),
                                         font, ui::style::text_dim));
    stats::sessions_text(core.state, core.apps[index].app, ctx);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

} // namespace ui
