#include "ui/games/action_button.hpp"
#include "ui/stats/page.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "main/app.hpp"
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
    Row() : start_(ImGui::GetCursorScreenPos()), x_(start_.x) {}

    // Puts the cursor where an item `height` tall starts.
    void place(float height) const
    {
        ImGui::SetCursorScreenPos(ImVec2(x_, start_.y + std::max(0.f, (action_row_height - height) / 2)));
    }
    // After an item: the next one starts `gap` to its right.
    void advance(float gap)
    {
        last_ = ImGui::GetItemRectMax().x;
        x_ = last_ + gap;
    }
    // Changes the gap after the last item.
    void regap(float gap) { x_ = last_ + gap; }
    bool empty() const { return x_ == start_.x; }

    // Leaves the cursor below the row, which is at least 52 tall.
    void finish() const
    {
        ImGui::SetCursorScreenPos(start_);
        ImGui::Dummy(ImVec2(std::max(x_ - start_.x, 1.f), action_row_height));
    }

private:
    ImVec2 start_;
    float x_;
    float last_ = x_;
};

// A label standing where a button would, centred in the button's box.
void waiting_label(const toolkit::Context& ctx, Row& row, std::string_view text, float width)
{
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
    ui::Response r = ui::colored_button(ctx, text, fill, width, action_row_height, button_font);
    // The app's main button is where pad focus goes first on its page.
    ctx.memory().set_temp<toolkit::Id>(toolkit::make_id("pad-prefer"), ImGui::GetItemID());
    if (r.hovered && !tooltip.empty()) {
        const std::string tip(tooltip);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    row.advance(ImGui::GetStyle().ItemSpacing.x);
    return r.clicked;
}

void main_part(const launcher::LauncherApp& app, const toolkit::Context& ctx, Row& row, std::size_t index,
               const std::optional<std::string>& installed_version, bool update_available, ui::Actions& actions)
{
    const launcher::LibraryEntry& entry = app.apps[index];
    const launcher::InstallJob& job = entry.job;
    if (job.is<launcher::InstallJob::Checking>() && !installed_version) {
        spinner_item(ctx, row);
        return;
    }
    if (job.is<launcher::InstallJob::Downloading>() && entry.job_handle && entry.job_handle->load()) {
        // Cancelled: the download is stopping and its files go; the app is free once they have.
        job_label(ctx, row, "Cancelling…");
        return;
    }
    if (const auto* down = std::get_if<launcher::InstallJob::Downloading>(&job.state)) {
        const float bar_height = ui::text_size(ctx, "Downloading", ui::semibold_font(14)).y +
                                 ImGui::GetStyle().ItemSpacing.y + 6;
        row.place(bar_height);
        ui::progress_bar(ctx, "Downloading", down->fraction);
        row.advance(10);
        if (entry.job_handle) {
            row.place(ImGui::GetFrameHeight());
            ui::Response cancel = ui::secondary_button(ctx, "Cancel");
            if (cancel.hovered) ImGui::SetTooltip("Stop the download and keep what's installed");
            if (cancel.clicked) actions.push_back(ui::UiAction::CancelInstall{entry.app.id});
            row.advance(ImGui::GetStyle().ItemSpacing.x);
        }
        return;
    }
    if (job.is<launcher::InstallJob::Installing>()) {
        job_label(ctx, row, "Installing…");
        return;
    }
    if (job.is<launcher::InstallJob::Uninstalling>()) {
        job_label(ctx, row, "Uninstalling…");
        return;
    }
    // Idle, Failed, or Checking an installed app.
    const bool running = app.presence.is_running(entry.app.id);
    if (running && (update_available || (entry.newest && !installed_version))) {
        // The game's files must not change under it.
        waiting_label(ctx, row, update_available ? "Quit to update" : "Quit to install", primary_width);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", fmt::format("{} is running. Quit it to {}.", entry.app.name,
                                                update_available ? "update it" : "install it").c_str());
    } else if (update_available) {
        if (filled_button(ctx, row, "Update", ui::style::accent, primary_width)) {
            actions.push_back(ui::UiAction::Install{entry.app.id});
        }
    } else if (entry.newest && !installed_version) {
        // A build for this machine and no usable install (never installed, or its folder gone).
        if (filled_button(ctx, row, "Install", ui::style::accent, primary_width)) {
            actions.push_back(ui::UiAction::Install{entry.app.id});
        }
    } else if (!installed_version) {
        waiting_label(ctx, row, "Not available", primary_width);
    }
}

void play_part(const launcher::LauncherApp& app, const toolkit::Context& ctx, Row& row, std::size_t index,
               bool update_available, ui::Actions& actions)
{
    const std::string& id = app.apps[index].app.id;
    const float width = update_available ? 140 : 200;
    if (app.presence.is_stopping(id)) {
        waiting_label(ctx, row, "Stopping…", width);
    } else if (app.presence.is_running(id)) {
        if (filled_button(ctx, row, "■  Stop", ui::style::danger, width, "Quit the game")) {
            actions.push_back(ui::UiAction::Stop{id});
        }
        // A developer tries multiplayer against themselves; one copy starts at a time.
        if (app.hub && app.hub->has_dev_user() && !app.is_busy(id)) {
            row.place(ImGui::GetFrameHeight());
            ui::Response another = ui::secondary_button(ctx, "▶  Another");
            if (another.hovered) ImGui::SetTooltip("Launch another copy");
            if (another.clicked) actions.push_back(ui::UiAction::Launch{id});
            row.advance(ImGui::GetStyle().ItemSpacing.x);
        }
    } else if (app.is_busy(id)) {
        waiting_label(ctx, row, "Starting…", width);
    } else if (filled_button(ctx, row, "▶  Play", ui::style::success, width)) {
        actions.push_back(ui::UiAction::Launch{id});
    }
}

} // namespace

void app_action_button(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                       const std::optional<std::string>& installed_version, bool update_available,
                       ui::Actions& actions)
{
    if (index >= app.apps.size()) return;
    const launcher::LibraryEntry& entry = app.apps[index];
    ImGui::PushID("action-row");
    Row row;
    main_part(app, ctx, row, index, installed_version, update_available, actions);
    const bool idle = entry.job.is<launcher::InstallJob::None>() || entry.job.is<launcher::InstallJob::Failed>();
    if (installed_version && idle) play_part(app, ctx, row, index, update_available, actions);
    row.place(action_row_height);
    if (party::draw_launch_button(app, index, ctx, actions)) row.advance(ImGui::GetStyle().ItemSpacing.x);
    if (app.state.playtime.contains(entry.app.id)) {
        const float lines = 2 * ui::text_size(ctx, "Ag", {toolkit::proportional, 13}).y + 2;
        if (!row.empty()) row.regap(10);
        row.place(lines);
        ui::play_time_line(app, ctx, index);
        row.advance(ImGui::GetStyle().ItemSpacing.x);
    }
    row.place(ImGui::GetFrameHeight());
    if (friends::draw_invite_friend_button(app, entry.app.id, ctx, actions)) row.advance(ImGui::GetStyle().ItemSpacing.x);
    row.finish();
    ImGui::PopID();
}

} // namespace games

namespace ui {

void play_time_line(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index)
{
    if (index >= app.apps.size()) return;
    auto found = app.state.playtime.find(app.apps[index].app.id);
    if (found == app.state.playtime.end()) return;
    const toolkit::FontId font{toolkit::proportional, 13};
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    ui::label(ctx, ui::styled_text_owned(
                       fmt::format("Last played {}", playtime::last_played_text(playtime::now_secs(),
                                                                                found->second.last_played)),
                       font, ui::style::text_secondary));
    ui::label(ctx, ui::styled_text_owned(fmt::format("{} played", playtime::duration_text(found->second.total_secs)),
                                         font, ui::style::text_dim));
    stats::sessions_text(app.state, app.apps[index].app, ctx);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

} // namespace ui
