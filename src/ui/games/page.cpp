/*
 * Draws one app's page from scratch each frame: a banner of fixed height, then a column of
 * sections. `app_page` opens a scrolling child window, paints the banner and opens a second child
 * for the body, which `app_page_body` fills from top to bottom. The app is read through const
 * references and picked by `index`; a click is turned into an entry in `actions` for the caller to
 * carry out. What has to outlast a frame, such as leaderboard choices and review state, sits in
 * the caller's `PageState`. The order of calls is the layout, since each section starts where the
 * last one left the cursor.
 */
#include "ui/games/page.hpp"

#include "ui/achievements/section.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/art/paint.hpp"
#include "art/records.hpp"
#include "main/app.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/action_button.hpp"
#include "ui/games/changes_panel.hpp"
#include "ui/games/details.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/games/problem_card.hpp"
#include "ui/help/help.hpp"
#include "ui/kit.hpp"
#include "ui/lan_rows.hpp"
#include "ui/library/favorites.hpp"
#include "ui/library/ratings.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/reviews/section.hpp"
#include "ui/rollback/pinned.hpp"
#include "ui/style/style.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/games/spacing.hpp"

namespace games {
namespace {

// Used twice: as the body's left offset and as the amount taken off its width. In a 1000 px wide
// area the body starts at 40, is 960 wide and ends at the right edge, so there is no inset on the
// right.
constexpr float body_inset = 40;
constexpr float body_gap = 6;


void heading(const toolkit::Context& ctx, std::string text)
{
    ui::label(ctx, ui::styled_text_owned(std::move(text), ui::bold_font(18), ui::style::text));
}

// A null result means there is nothing to draw for that kind, and `paint_art` then moves on to its
// next choice.
const toolkit::Texture* art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry, art::ArtKind kind)
{
    return ui::art_texture(ctx, entry, kind);
}

// Tries the hero image, then the cover, then a placeholder with the app's initials.
// `shows_staged_art` relies on this same order, so change the two together.
void paint_art(const toolkit::Context& ctx, ImDrawList* list, ui::Rect rect, const launcher::LibraryEntry& entry)
{
    const ImVec2 parallax = ui::banner_pointer_offset(ctx, rect);
    if (const toolkit::Texture* hero = art(ctx, entry, art::ArtKind::Hero)) {
        art::paint_cover(list, ctx, rect, entry, *hero, parallax.x, parallax.y, 0.5f);
        return;
    }
    if (const toolkit::Texture* cover = art(ctx, entry, art::ArtKind::Cover)) {
        art::paint_cover(list, ctx, rect, entry, *cover, parallax.x, parallax.y, 0.5f);
        // Only the cover gets this dark layer; a hero is shown at full strength. It goes on after
        // the image because the draw list paints in call order.
        list->AddRectFilled(rect.min, rect.max, ui::style::scrim(130));
        return;
    }
    ui::paint_image_fill(list, rect, ui::placeholder_texture(ctx, entry), 0);
    const std::string letters = friends::initials(entry.app.name);
    // A name that yields no initials leaves the bare placeholder.
    if (letters.empty()) return;
    const toolkit::FontId font = ui::bold_font(220);
    ImVec2 size = ui::text_size(ctx, letters, font);
    // The colour is premultiplied, so four equal values of 24 mean white at 24/255, about 9%
    // opacity. The letters end 70 px before the right edge and are centred vertically.
    ui::paint_text(ctx, list, ImVec2(rect.max.x - 70 - size.x, rect.center().y - size.y / 2), letters, font,
                   ui::style::from_premultiplied(24, 24, 24, 24));
}

// The repository's own art of a kind: what a staged image displaced, else what is shown.
bool published(const toolkit::Context& ctx, const launcher::LibraryEntry& entry, art::ArtKind kind)
{
    // Two levels of absence: an empty optional means nothing was displaced, so the art on show is
    // the published one; a set optional holding null means something was staged where no published
    // image existed.
    const auto& aside = entry.aside_images[art::index(kind)];
    return aside ? *aside != nullptr : art(ctx, entry, kind) != nullptr;
}

// The banner stands for art a maintainer staged but has not published yet.
bool shows_staged_art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry)
{
    // A staged hero always counts, because `paint_art` prefers heroes. A staged cover counts only
    // without a published hero: with a published hero and a staged cover the banner still shows
    // the hero, so the result is false.
    const bool staged_hero = entry.staged[art::index(art::ArtKind::Hero)].has_value();
    const bool staged_cover = entry.staged[art::index(art::ArtKind::Cover)].has_value();
    return staged_hero || (!published(ctx, entry, art::ArtKind::Hero) && staged_cover);
}

// The maintainer's way into the app's settings, with a dot while an upload has news.
void settings_button(const toolkit::Context& ctx, ImDrawList* list, ui::Rect banner,
                     const launcher::LibraryEntry& entry, std::size_t index, ui::Actions& actions)
{
    const ImVec2 min(banner.max.x - 24 - 36, banner.min.y + 22);
    ImGui::SetCursorScreenPos(min);
    // The button only supplies the hit area; circle and icon are painted by hand on top. The hover
    // query has to follow directly, as it refers to the last item submitted.
    const bool clicked = ImGui::InvisibleButton("settings", ImVec2(36, 36));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 centre(min.x + 18, min.y + 18);
    list->AddCircleFilled(centre, 18, ui::style::scrim(hovered ? 200 : 130));
    const toolkit::FontId font{toolkit::proportional, 18};
    ImVec2 size = ui::text_size(ctx, "⚙", font);
    ui::paint_text(ctx, list, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), "⚙", font, ui::style::white);
    // Idle draws no dot, Failed draws one in the danger colour, and any other publish state uses
    // the accent colour.
    if (!entry.publish.is<launcher::PublishStatus::Idle>()) {
        const ImU32 dot = entry.publish.is<launcher::PublishStatus::Failed>() ? ui::style::danger : ui::style::accent;
        list->AddCircleFilled(ImVec2(min.x + 36 - 4, min.y + 4), 5, dot);
    }
    if (hovered) ImGui::SetTooltip("App settings");
    if (clicked) actions.push_back(ui::UiAction::ShowAppSettings{entry.app.id});
}

// The rating next to the title: label, share and count on a dark pill; left out when it would
// come within 16 px of the banner's right edge.
void rating_pill(const launcher::LauncherApp& app, const toolkit::Context& ctx, ImDrawList* list, ui::Rect banner,
                 const launcher::LibraryEntry& entry, float title_right, float title_middle)
{
    const auto summary = reviews::summary_for(app, entry.app.id);
    // Besides hiding the pill for an app without reviews, this keeps the division by `total` below
    // from dividing by zero.
    if (!summary || summary->total <= 0) return;
    const ratings::RatingLabel label = ratings::rating_label(summary->positive, summary->total);
    // Clamping keeps the share within 0 to 100 even if the two counts disagree. The integer
    // division rounds down: 2 positive of 3 gives 66%.
    const std::int64_t share = std::clamp<std::int64_t>(summary->positive, 0, summary->total) * 100 / summary->total;
    const std::string rest = fmt::format("  ·  {}% of {} {}", share, summary->total, summary->total == 1 ? "review" : "reviews");
    const toolkit::FontId label_font = ui::semibold_font(13.5f);
    const toolkit::FontId rest_font{toolkit::proportional, 13};
    const ImVec2 a = ui::text_size(ctx, label.text, label_font);
    const ImVec2 b = ui::text_size(ctx, rest, rest_font);
    // The 28 is 14 px of padding at each end; the label starts 14 px in and the rest follows it
    // directly.
    const float width = a.x + b.x + 28;
    const ImVec2 min(title_right + 60, title_middle + 3 - 18);
    // The width depends on the text, so this can be decided only after measuring. With the
    // banner's right edge at 1000, a pill ending at 984 is drawn and one ending at 985 is dropped
    // whole, not shortened.
    if (min.x + width > banner.max.x - 16) return;
    list->AddRectFilled(min, ImVec2(min.x + width, min.y + 36), ui::style::scrim(130), 18);
    // Label and rest have different font sizes, so each is centred on this line by its own height.
    const float mid = min.y + 18;
    ui::paint_text(ctx, list, ImVec2(min.x + 14, mid - a.y / 2), label.text, label_font, ratings::to_imgui(label.colour));
    ui::paint_text(ctx, list, ImVec2(min.x + 14 + a.x, mid - b.y / 2), rest, rest_font,
                   ui::style::with_alpha(ui::style::white, 191));
}

// Paints in layers, later calls covering earlier ones: art, fade, title, badge, then the buttons.
// The buttons move the layout cursor about, so the banner's space is claimed only at the end.
void banner(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions)
{
    const launcher::LibraryEntry& entry = app.apps[index];
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    const ui::Rect rect{origin, ImVec2(origin.x + width, origin.y + banner_height)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Keeps the shifted art and the very large initials inside the banner. Passing true intersects
    // with the clip already in force, so the scroll area's own edges still hold.
    list->PushClipRect(rect.min, rect.max, true);
    paint_art(ctx, list, rect, entry);
    // The fade starts 126 px down (35% of 360) and is fully opaque at the bottom edge, where the
    // body's background takes over.
    const float fade_top = rect.min.y + banner_height * 0.35f;
    ui::vertical_gradient(list, {ImVec2(rect.min.x, fade_top), rect.max}, ui::style::with_alpha(ui::style::background, 0),
                          ui::style::background);
    const toolkit::FontId title_font = ui::bold_font(46);
    ImVec2 title = ui::text_size(ctx, entry.app.name, title_font);
    // The title's bottom left corner, not its top: the text height is subtracted when painting, so
    // the title keeps its distance from the banner's lower edge.
    const ImVec2 title_anchor(rect.min.x + 40, rect.max.y - 26);
    ui::paint_text(ctx, list, ImVec2(title_anchor.x, title_anchor.y - title.y), entry.app.name, title_font,
                   ui::style::white);
    if (shows_staged_art(ctx, entry)) library::preview_badge(ctx, list, ImVec2(rect.max.x - 24, rect.min.y + 70));
    list->PopClipRect();
    library::star_button(app, ctx, index, list, actions, title_anchor);
    rating_pill(app, ctx, list, rect, entry, title_anchor.x + title.x, title_anchor.y - title.y / 2);
    // An `OpenApp` without an id stands for no app being selected, which leads back to the
    // library.
    if (ui::back_to_library_button(ctx, list, origin).clicked) actions.push_back(ui::UiAction::OpenApp{std::nullopt});
    if (entry.maintainer) settings_button(ctx, list, rect, entry, index, actions);
    // Undoes the cursor moves of the overlay buttons, so that the dummy reserves exactly the
    // banner's rectangle whichever buttons were drawn.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, banner_height));
}

void about(const toolkit::Context& ctx, const launcher::LibraryEntry& entry)
{
    heading(ctx, "About");
    space(4);
    // A wrap position of 0 wraps at the right edge of the content region.
    ImGui::PushTextWrapPos(0);
    if (entry.app.description.empty()) {
        ui::label(ctx, ui::styled_text("No description yet. Set one on the GitLab project.",
                                       {toolkit::proportional, 15}, ui::style::text_dim));
    } else {
        ui::label(ctx, ui::styled_text_string(entry.app.description, {toolkit::proportional, 15},
                                              ui::style::text_secondary));
    }
    ImGui::PopTextWrapPos();
    // Until the builds are loaded an empty list says nothing, and going on would announce "Nothing
    // published yet" for an app that may well have builds.
    if (!entry.builds_loaded) return;
    if (entry.builds.empty()) {
        space(20);
        heading(ctx, "Nothing published yet");
    } else if (!entry.newest) {
        // Builds exist but none was chosen as `newest`, so the page says what is missing and then
        // which systems do have builds. The list is not empty here, which `builds_elsewhere_text`
        // needs to form a whole sentence.
        space(20);
        heading(ctx, not_available_heading(entry.builds));
        space(4);
        ImGui::PushTextWrapPos(0);
        ui::label(ctx, ui::styled_text_owned(builds_elsewhere_text(entry.builds), {toolkit::proportional, 15},
                                             ui::style::text_secondary));
        ImGui::PopTextWrapPos();
    }
}

} // namespace

void app_page(PageState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
              const std::optional<std::string>& installed_version, bool update_available,
              const std::optional<std::string>& uninstall_prompt, ui::Actions& actions)
{
    // Returning before the first push keeps ImGui's ID and style stacks balanced.
    if (index >= app.apps.size()) return;
    ImGui::PushID("app-page");
    // With the app's id in the ID stack, ImGui keeps separate state for each app's widgets and
    // child windows, the scroll position among them.
    ImGui::PushID(app.apps[index].app.id.c_str());
    // Stays in force until both child windows have begun, and is popped before the sections run so
    // that tooltips and popups they open get the normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The page's own background, which the banner's gradient fades into without a seam.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::background);
    ImGui::BeginChild("scroll", ImVec2(0, 0), ImGuiChildFlags_None);
    ImGui::PopStyleColor();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // At least 200 px, however narrow the window; the sections then run past the edge instead of
    // collapsing.
    const float width = std::max(ImGui::GetContentRegionAvail().x - body_inset, 200.f);
    banner(app, ctx, index, actions);
    // Exactly the gap under the banner: no item spacing on top of it.
    ImGui::SetCursorScreenPos(ImVec2(top.x + body_inset, top.y + banner_height + body_gap));
    // Grows with its content, so the outer "scroll" child does all the scrolling and moves banner
    // and body together.
    ImGui::BeginChild("body", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    app_page_body(own, app, ctx, index, installed_version, update_available, uninstall_prompt, actions);
    // Closed in reverse order: the body, the scroll area, then the app's ID and the page's.
    ImGui::EndChild();
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopID();
}

void app_page_body(PageState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                   const std::optional<std::string>& installed_version, bool update_available,
                   const std::optional<std::string>& uninstall_prompt, ui::Actions& actions)
{
    // Checked again because this function can also be called without `app_page`.
    if (index >= app.apps.size()) return;
    const launcher::LibraryEntry& entry = app.apps[index];
    app_action_button(app, ctx, index, installed_version, update_available, actions);
    rollback::draw_pinned_banner(launcher::core_view(app), ctx, index, installed_version, actions);
    space(28);
    // The card is tied to the job's state, so it goes away by itself once the job is no longer
    // Failed.
    if (const auto* failed = std::get_if<launcher::InstallJob::Failed>(&entry.job.state)) {
        problem_card(ctx, failed->message, entry, app, actions);
        space(20);
    }
    // Both versions are dereferenced for the call, so the flag alone is not enough.
    if (update_available && installed_version && entry.newest)
        changes_panel(app, ctx, entry, *installed_version, entry.newest->version, actions);
    about(ctx, entry);
    patch_notes::draw_section({launcher::core_view(app), app.patch_notes}, ctx, index, actions);
    // Lobbies, leaderboards and reviews come from the social hub; without one the page has none.
    lobby_join_card(app, ctx, index, actions);
    ui::lan_lobbies(launcher::core_view(app), ctx, index, actions);
    leaderboards_card(own, app, ctx, index, actions);
    achievements::draw_game_section(app, ctx, index, actions);
    reviews::draw_section(own.reviews, app, ctx, index, actions);
    space(28);
    ImGui::Separator();
    space(10);
    detail_rows(app, ctx, index, installed_version, uninstall_prompt, actions);
    // Blank room at the end of the scroll area, so the last rows can be scrolled clear of the
    // bottom edge.
    space(84);
}

} // namespace games
