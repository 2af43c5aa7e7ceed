/*
 * Picks what fills the central area each frame. page_router looks at the library's state and draws
 * an error card, a sign-in screen, a spinner or, once the library is Ready, goes on to draw_ready.
 * That function tries an open profile first, then an empty app list, then the selected app, and
 * falls back to the page named by `own.page`. Clicks handled here are appended to `actions`
 * instead of being carried out on the spot. Card text goes through message_text and centred_text,
 * which both measure against `card_width`.
 */
#include "ui/router.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "config/config.hpp"
#include "main/core_view.hpp"
#include "main/frame_view.hpp"
#include "net/failure.hpp"
#include "ui/account/welcome.hpp"
#include "ui/app_settings.hpp"
#include "ui/card_page.hpp"
#include "ui/failure_text.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/games/page.hpp"
#include "ui/hq/page.hpp"
#include "ui/kit.hpp"
#include "ui/library/home.hpp"
#include "ui/library/store.hpp"
#include "ui/profile/page.hpp"
#include "ui/controller/mod/scan.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/settings_menu.hpp"
#include "ui/stats/page.hpp"
#include "ui/storage/page.hpp"
#include "ui/style/style.hpp"

namespace ui {

namespace {

// Text is wrapped and centred against this width, not against the space ImGui reports, so the
// centring only holds while the card's content is this wide.
constexpr float card_width = 380.0f;

// One line or paragraph centred in the card's content width.
void centred_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 color, bool wrap)
{
    // The scope makes ImGui draw in the same font that text_size measures with; otherwise the
    // centring would be off.
    toolkit::FontScope scope(ctx, font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    const float x0 = ImGui::GetCursorPosX();
    if (!wrap) {
        // A 200 px line starts 90 px in, (380 - 200) / 2. A line wider than the card starts at x0
        // and runs over on the right instead of getting a negative offset.
        const float w = text_size(ctx, text, font).x;
        ImGui::SetCursorPosX(x0 + std::max(0.0f, (card_width - w) / 2));
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    } else {
        // Each wrapped line centred on its own: ImGui wraps left-aligned, so lay the lines out here.
        toolkit::ResolvedFont f = ctx.fonts().resolve(font);
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        // When the font did not resolve, the loop is skipped and a wrapped paragraph draws
        // nothing.
        while (begin < end && f.font) {
            // The wrap function takes a scale, not a size: 14 px text in a font built at 28 px
            // gives 0.5.
            const char* cut = f.font->CalcWordWrapPositionA(f.size / f.font->FontSize, begin, end, card_width);
            // At least one byte is taken per round, so the loop still ends when not even the first
            // character fits.
            if (cut == begin) cut = begin + 1;
            std::string_view line(begin, static_cast<std::size_t>(cut - begin));
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            // The wrap position may lie past a line break. The line is then cut at the break and
            // the next one starts just after it: for "ab\ncd" the line is "ab" and the text goes
            // on at "cd".
            const std::size_t newline = line.find('\n');
            if (newline != std::string_view::npos) {
                line = line.substr(0, newline);
                cut = begin + newline + 1;
            }
            const float w = text_size(ctx, line, font).x;
            ImGui::SetCursorPosX(x0 + std::max(0.0f, (card_width - w) / 2));
            ImGui::TextUnformatted(line.data(), line.data() + line.size());
            // Spaces at the break are dropped on both sides, since they would count towards a
            // line's width and push it off centre.
            begin = cut;
            while (begin < end && *begin == ' ') ++begin;
        }
    }
    ImGui::SetCursorPosX(x0);
    ImGui::PopStyleColor();
}

// Reached only when no profile and no valid app is open; draw_ready has dealt with those cases
// before.
void draw_chosen_page(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::CoreView& core = view.core;
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // Screen coordinates of the current window, as the update strip is placed from the page's
    // edges and not from the cursor.
    const toolkit::Rect page{min, ImVec2(min.x + size.x, min.y + size.y)};
    switch (own.page) {
    case Page::Home:
        library::recently_played_list(own.library_pages, {core, view.patch_notes, own.search, own.filters}, ctx,
                                      actions);
        break;
    case Page::Store:
        library::apps_page(own.library_pages, {core, view.patch_notes, own.search, own.filters}, ctx, actions);
        break;
    case Page::Stats: stats::draw_page(core, ctx, actions); break;
    case Page::Storage:
        storage::draw_page({core, view.sizes, view.storage, view.depth_tools, own.uninstall_prompt}, ctx, actions);
        break;
    case Page::Hq: hq::draw_page(core, ctx, actions); break;
    }
    // Comes after the page so that the strip is laid over its top. The storage page goes without
    // it.
    if (own.page != Page::Storage) page_update_controls(core, ctx, page, actions);
}

// The order of the checks decides what wins: an open profile hides everything else, even an empty
// library. Each path that does not draw the app settings window calls forget_app_settings_window.
void draw_ready(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::CoreView& core = view.core;
    if (shows_profile(own.social, core)) {
        forget_app_settings_window();
        profile::draw_page(*own.social.profile, {core, view.patch_notes}, ctx, actions);
        return;
    }
    // An index past the end counts as no selection, for example 5 in a list of five apps, so a
    // list that has shrunk leads to the chosen page and not to a read out of bounds.
    if (!own.selected || *own.selected >= core.apps.size()) forget_app_settings_window();
    if (core.apps.empty()) {
        message_card(ctx, "No apps yet", "The group has no projects (or they're all hidden in the config).",
                     std::nullopt, actions);
        return;
    }
    if (own.selected && *own.selected < core.apps.size()) {
        const std::size_t index = *own.selected;
        const auto& entry = core.apps[index];
        const auto installed = core.installed_version(index);
        const bool update = core.update_available(entry);
        // The game page brings its own scroll area.
        games::app_page(own.game_page,
                        {core, view.patch_notes, view.versions, view.sizes, view.changelog, view.server_info,
                         own.uninstall_prompt, own.game_page.board_views},
                        ctx, index, installed, update, actions);
        // The settings window needs both a maintainer's entry and the id of this very app in
        // `own.app_settings`. After a switch to another app the ids differ and the window is
        // forgotten below.
        if (entry.maintainer && own.app_settings == entry.app.id) {
            app_settings_window(app_settings_view(entry, waiting_drafts(view.publish_panel), view.depth_tools,
                                                  view.patch_notes),
                                ctx, actions);
            return;
        }
        forget_app_settings_window();
        return;
    }
    draw_chosen_page(own, view, ctx, actions);
}

// A line of the source excerpt a parse error quotes: "  |", "2 | x = [", "  |     ^".
bool excerpt_line(std::string_view line)
{
    // Skips the line number and the spaces around it. In "2 | x = [" the bar is found at 2, with a
    // space on each side, so the line counts; "10|x" fails for want of a space before the bar, and
    // "a | b" because nothing was skipped.
    std::size_t bar = 0;
    while (bar < line.size() && (line[bar] == ' ' || (line[bar] >= '0' && line[bar] <= '9'))) ++bar;
    return bar > 0 && bar < line.size() && line[bar] == '|' && line[bar - 1] == ' ' &&
           (bar + 1 == line.size() || line[bar + 1] == ' ');
}

// The card's message: its paragraphs centred, a quoted source excerpt as one block in the
// monospace face with its lines left-aligned, so that the caret stays under its column.
void message_text(const toolkit::Context& ctx, std::string_view message, toolkit::FontId font, ImU32 color)
{
    const toolkit::FontId code{toolkit::monospace, 12};
    std::vector<std::string_view> lines;
    // The `<=` keeps a last empty line: "a\n" gives "a" and "", and an empty message gives one
    // empty line, so `lines` is never empty.
    for (std::size_t at = 0; at <= message.size();) {
        std::size_t end = message.find('\n', at);
        if (end == std::string_view::npos) end = message.size();
        lines.push_back(message.substr(at, end - at));
        at = end + 1;
    }
    // Takes the lines in runs of one kind, [i, j), so that neighbouring prose lines are centred
    // together and neighbouring excerpt lines share one left edge.
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        const bool excerpt = excerpt_line(lines[i]);
        while (j < lines.size() && excerpt_line(lines[j]) == excerpt) ++j;
        if (!excerpt) {
            // The lines are views into one message, so the span from the first to the last of the
            // run is valid and still holds the line breaks between them, which centred_text splits
            // on.
            const char* begin = lines[i].data();
            const char* end = lines[j - 1].data() + lines[j - 1].size();
            centred_text(ctx, std::string_view(begin, static_cast<std::size_t>(end - begin)), font, color, true);
        } else {
            float width = 0;
            // The widest line sets the left edge for the whole block; centring each line alone
            // would move the caret away from the column it marks.
            for (std::size_t k = i; k < j; ++k) width = std::max(width, text_size(ctx, lines[k], code).x);
            toolkit::FontScope scope(ctx, code);
            ImGui::PushStyleColor(ImGuiCol_Text, color);
            const float x0 = ImGui::GetCursorPosX();
            for (std::size_t k = i; k < j; ++k) {
                ImGui::SetCursorPosX(x0 + std::max(0.0f, (card_width - width) / 2));
                ImGui::TextUnformatted(lines[k].data(), lines[k].data() + lines[k].size());
            }
            ImGui::SetCursorPosX(x0);
            ImGui::PopStyleColor();
        }
        i = j;
    }
}

} // namespace

void message_card(const toolkit::Context& ctx, std::string_view title, std::string_view message,
                  const std::optional<std::string>& button, Actions& actions, bool request_failure)
{
    // Only a request's failure is split into a sentence and a detail. Other messages are shown as
    // they are, with an empty detail and so nothing on hover.
    const net::ShownFailure shown =
        request_failure ? net::shown_failure(message) : net::ShownFailure{std::string(message), {}};
    card_page(ctx, [&] {
        centred_text(ctx, title, bold_font(22), ui::style::text, false);
        ImGui::Dummy(ImVec2(0, 10));
        // The group turns the separate lines into one item, so a hover test made right after
        // EndGroup covers the whole message.
        ImGui::BeginGroup();
        message_text(ctx, shown.sentence, toolkit::FontId{toolkit::proportional, 14}, ui::style::text_secondary);
        ImGui::EndGroup();
        if (!shown.detail.empty()) failure_detail_on_hover(ctx, message);
        ImGui::Dummy(ImVec2(0, 10));
        // The path is wrapped, as it can easily be wider than the card.
        centred_text(ctx, fmt::format("Config: {}", config::config_path().string()),
                     toolkit::FontId{toolkit::proportional, 12}, ui::style::text_dim, true);
        if (button) {
            ImGui::Dummy(ImVec2(0, 18));
            const float x0 = ImGui::GetCursorPosX();
            ImGui::SetCursorPosX(x0 + (card_width - 160) / 2);
            // Whatever the label says, a click pushes ReloadConfig; the "Retry" of a failed
            // library load takes this way too.
            if (colored_button(ctx, *button, ui::style::accent, 160, 42, 15).clicked)
                actions.push_back(UiAction::ReloadConfig{});
            ImGui::SetCursorPosX(x0);
        }
    });
}

void page_update_controls(const launcher::CoreView& core, const toolkit::Context& ctx, toolkit::Rect page,
                          Actions& actions)
{
    // A strip 40 px high that stops 28 px short of the right edge: on a page from (0, 0) to (1000,
    // 700) it spans (0, 24) to (972, 64).
    const toolkit::Rect strip{ImVec2(page.min.x, page.min.y + 24), ImVec2(page.max.x - 28, page.min.y + 64)};
    library::update_toolbar(core, ctx, strip, actions);
}

void page_router(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions)
{
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // The area's rectangle is stored before anything is drawn and in every library state, sign-in
    // and errors included.
    controller::store_content_rect(ctx, Rect{origin, ImVec2(origin.x + size.x, origin.y + size.y)});
    const launcher::CoreView& core = view.core;
    if (!core.library.is<LibraryState::Ready>()) forget_app_settings_window();
    std::visit(
        [&](auto& state) {
            using S = std::decay_t<decltype(state)>;
            // The branches are chosen at compile time because the states have different members:
            // `message` and `url` exist only in some of them, and an ordinary `if` would not
            // compile.
            if constexpr (std::is_same_v<S, LibraryState::ConfigError>) {
                message_card(ctx, "Config error", state.message, std::nullopt, actions);
            } else if constexpr (std::is_same_v<S, LibraryState::SignedOut>) {
                account::draw_signed_out(core, view.server_info, ctx, state.message, actions);
            } else if constexpr (std::is_same_v<S, LibraryState::SigningIn>) {
                account::draw_signing_in(ctx, state.url, actions);
            } else if constexpr (std::is_same_v<S, LibraryState::Loading>) {
                paint_spinner(ctx, ImGui::GetWindowDrawList(), ImVec2(origin.x + size.x / 2, origin.y + size.y / 2),
                              14, ui::style::text_secondary);
            } else if constexpr (std::is_same_v<S, LibraryState::Failed>) {
                message_card(ctx, "Couldn't load the library", state.message, std::string("Retry"), actions, true);
            } else {
                draw_ready(own, view, ctx, actions);
            }
        },
        core.library.state);

    if (!core.library.is<LibraryState::Ready>()) {
        // The settings menu is reachable in every state, also before signing in.
        ImGui::SetCursorScreenPos(ImVec2(origin.x + 16, origin.y + size.y - 16 - 36));
        // A child window of its own keeps the button in the corner, 16 px from the left and bottom
        // edges, apart from the layout of the screen drawn before it. Without a background it
        // leaves that screen visible.
        ImGui::BeginChild("settings-corner", ImVec2(36, 36), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
        const dnd::MenuView dnd = dnd::menu_view(core, view.dnd_held);
        settings_button({core, view.sizes, view.launcher_update, dnd}, ctx, actions);
        ImGui::EndChild();
    }
}

} // namespace ui
