// Sections: search and filters; navigation rows; the starred list; the panel.

#include "ui/side_panel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/state.hpp"
#include "presence/presence.hpp"
#include "social/hub/hub.hpp"
#include "ui/app_icon.hpp"
#include "ui/hq/page.hpp"
#include "ui/controller/mod/scan.hpp"
#include "ui/kit.hpp"
#include "ui/library/sections.hpp"
#include "ui/library/favorites.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace ui {

// ---- Search and filters -------------------------------------------------------------------

bool is_starred_match(const SidePanelView& view, std::size_t index)
{
    // An index at or past the end of the library counts as no match, so a stale index never reads
    // outside apps. Both the star and the search text must hold for a true result.
    if (index >= view.core.apps.size()) return false;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    return view.core.state.favorites.contains(entry.app.id) && matches_search(entry, view.search);
}

std::optional<Page> highlighted_page(const SidePanelView& view)
{
    // No row while an app page or a profile fills the central panel.
    if (view.selected || view.profile_shown) return std::nullopt;
    return view.page;
}

// Both ends are included and each step is 15 degrees, so 0 to 12 gives 13 points. Because screen y
// grows downwards, they run over the upper half circle: i = 0 lands at (x - 4, y), i = 6 at (x, y
// - 4) and i = 12 at (x + 4, y). A last below first gives an empty list.
std::vector<ImVec2> arc_points(ImVec2 centre, int first, int last)
{
    std::vector<ImVec2> points;
    for (int i = first; i <= last; ++i) {
        double a = i * std::numbers::pi / 12 + std::numbers::pi;
        points.emplace_back(static_cast<float>(centre.x + 4 * std::cos(a)), static_cast<float>(centre.y + 4 * std::sin(a)));
    }
    return points;
}

// ---- Navigation rows ----------------------------------------------------------------------

namespace {

constexpr float row_height = 42;

struct Row {
    Response response;
    float hover = 0;
};

// A full-width 42 px row sensing clicks, with its background and accent bar painted.
Row row(const toolkit::Context& ctx, const char* id, bool highlighted)
{
    Row r;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // ImGui rejects a zero-sized InvisibleButton, so a panel with no room left still asks for one
    // pixel.
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    r.response.clicked = ImGui::InvisibleButton(id, ImVec2(width, row_height));
    // These queries refer to the item submitted last, so they must stay directly behind the
    // button. Everything painted below goes to the draw list and adds no item, which lets callers
    // still use GetItemID for the row after this returns.
    r.response.hovered = ImGui::IsItemHovered();
    r.response.held = ImGui::IsItemActive();
    r.response.rect = Rect{pos, ImVec2(pos.x + width, pos.y + row_height)};
    r.hover = ctx.animate_bool(ImGui::GetItemID(), r.response.hovered, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Rect& b = r.response.rect;
    // A highlighted row has a fixed fill, while the others follow the animated hover value and so
    // fade in and out.
    ImU32 fill = highlighted ? style::hover : style::blend(ui::style::transparent, style::panel, r.hover);
    list->AddRectFilled(b.min, b.max, fill, 8);
    // The bar is 3 wide and stops 10 short of the row's top and bottom, which leaves 22 of the 42
    // points.
    if (highlighted) list->AddRectFilled(ImVec2(b.min.x, b.min.y + 10), ImVec2(b.min.x + 3, b.max.y - 10), style::accent, 2);
    return r;
}

// x0 is the icon's left edge and y its vertical middle. Each shape is laid out by hand between y -
// 7 and y + 7, so the icons line up from row to row.
void paint_nav_icon(ImDrawList* list, Page page, float x0, float y)
{
    const ImU32 c = style::text_secondary;
    switch (page) {
    case Page::Home:
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // Tiles of 6 at a pitch of 8 leave a gap of 2 and fill 14 by 14.
                ImVec2 a(x0 + 8.f * i, y - 7 + 8.f * j);
                list->AddRectFilled(a, ImVec2(a.x + 6, a.y + 6), c, 2);
            }
        break;
    case Page::Store: {
        list->AddRectFilled(ImVec2(x0, y - 3), ImVec2(x0 + 14, y + 7), c, 2);
        // The handle is a half circle of radius 4 standing on the bag's top edge at y - 3, so its
        // peak reaches y - 7.
        std::vector<ImVec2> handle = arc_points(ImVec2(x0 + 7, y - 3), 0, 12);
        list->AddPolyline(handle.data(), static_cast<int>(handle.size()), c, ImDrawFlags_None, 1.6f);
        break;
    }
    case Page::Stats: {
        const float heights[] = {7, 11, 14};
        // The bars share the baseline y + 7 and grow upwards; the tallest, 14, ends at y - 7.
        for (int i = 0; i < 3; ++i)
            list->AddRectFilled(ImVec2(x0 + 5.f * i, y + 7 - heights[i]), ImVec2(x0 + 5.f * i + 3.6f, y + 7), c, 1);
        break;
    }
    // A page without a case gets no icon, but nav_row still paints its label at the same offset.
    default: break;
    }
}

void nav_row(const toolkit::Context& ctx, const SidePanelView& view, Page page, const char* text, Actions& actions)
{
    // An empty optional equals no page, so no row is lit while highlighted_page returns none.
    bool highlighted = highlighted_page(view) == page;
    // The label is part of the widget ID ("nav-Home"), so labels must differ within the panel.
    Row r = row(ctx, fmt::format("nav-{}", text).c_str(), highlighted);
    controller::register_section(ctx, ImGui::GetItemID(), highlighted);
    const Rect& b = r.response.rect;
    ImDrawList* list = ImGui::GetWindowDrawList();
    float y = b.center().y;
    paint_nav_icon(list, page, b.min.x + 15, y);
    toolkit::FontId font = semibold_font(14);
    ImVec2 ts = text_size(ctx, text, font);
    paint_text(ctx, list, ImVec2(b.min.x + 40, y - ts.y / 2), text, font, style::text);
    if (r.response.clicked) actions.push_back(UiAction::ShowPage{page});
}

// ---- The starred list ---------------------------------------------------------------------

void section_header(const toolkit::Context& ctx, const library::AppSection& section)
{
    ImGui::Dummy(ImVec2(0, 14));
    ImVec2 pos = ImGui::GetCursorScreenPos();
    toolkit::FontId title_font = semibold_font(11);
    toolkit::FontId count_font{toolkit::proportional, 11};
    std::string title = util::to_upper(section.title);
    std::string count = fmt::format("{}", section.apps.size());
    ImVec2 ts = text_size(ctx, title, title_font);
    ImVec2 cs = text_size(ctx, count, count_font);
    // The taller text sets the line height and the other is centred within it, since the two fonts
    // may measure differently.
    float height = std::max(ts.y, cs.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    paint_text(ctx, list, ImVec2(pos.x + 6, pos.y + (height - ts.y) / 2), title, title_font, style::text_dim);
    paint_text(ctx, list, ImVec2(pos.x + 6 + ts.x + 6, pos.y + (height - cs.y) / 2), count, count_font,
               style::text_dim);
    // Claims the painted extent in the layout: 6 of indent, the title, 6 of gap, then the count.
    // Without it the first row would overlap the header.
    ImGui::Dummy(ImVec2(6 + ts.x + 6 + cs.x, height));
    ImGui::Dummy(ImVec2(0, 2));
}

// Space taken at the row's right end, which starred_row uses to move the players pill left.
struct Marker {
    float reserved = 0;
};

// The row's status marker, right-aligned at `edge`; what it reserved (0: no marker).
Marker paint_marker(const toolkit::Context& ctx, ImDrawList* list, const launcher::CoreView& app,
                    const launcher::LibraryEntry& entry, float edge, float cy)
{
    // The checks run in order of priority and the first that fits returns, so a row has at most
    // one marker. A running app with an update waiting shows the update, not the running sign.
    const auto& job = entry.job.state;
    auto right_text = [&](std::string_view text, toolkit::FontId font, ImU32 colour) {
        ImVec2 ts = text_size(ctx, text, font);
        paint_text(ctx, list, ImVec2(edge - ts.x, cy - ts.y / 2), text, font, colour);
    };
    if (const auto* d = std::get_if<launcher::InstallJob::Downloading>(&job)) {
        right_text(percent_text(d->fraction), semibold_font(12), style::accent);
        // The reserved widths are fixed figures, not measurements of the painted text; a change of
        // font or padding has to be matched here.
        return {40};
    }
    if (std::holds_alternative<launcher::InstallJob::Failed>(job)) {
        list->AddCircleFilled(ImVec2(edge - 3, cy), 4, style::danger);
        return {18};
    }
    // Downloading and Failed have returned by now, so the dots stand for whatever other states
    // count as busy.
    if (entry.job.busy()) {
        right_text("•••", toolkit::FontId{toolkit::proportional, 11}, style::text_dim);
        return {18};
    }
    if (app.update_available(entry)) {
        if (app.unseen_updates.contains(entry.app.id)) {
            toolkit::FontId font{bold, 9.5f};
            ImVec2 ts = text_size(ctx, "NEW", font);
            // The badge is the text plus 5 of padding on each side and 2 above and below, with its
            // right side on the edge.
            ImVec2 min(edge - ts.x - 10, cy - ts.y / 2 - 2);
            list->AddRectFilled(min, ImVec2(edge, cy + ts.y / 2 + 2), style::success, 4);
            paint_text(ctx, list, ImVec2(min.x + 5, cy - ts.y / 2), "NEW", font, ui::style::white);
            return {46};
        }
        list->AddCircleFilled(ImVec2(edge - 3, cy), 4, style::accent);
        return {18};
    }
    if (app.presence.is_running(entry.app.id)) {
        right_text("▶", toolkit::FontId{toolkit::proportional, 11}, style::success);
        return {18};
    }
    return {};
}

void starred_row(const SidePanelView& view, const toolkit::Context& ctx, std::size_t index, Actions& actions)
{
    const launcher::CoreView& app = view.core;
    // Unchecked access: the caller must pass an index below apps.size().
    const launcher::LibraryEntry& entry = app.apps[index];
    // Each row uses the same "starred" and "starred-menu" names, so the app's id keeps their
    // widget IDs apart. The popup must be opened and begun inside this same scope, and an early
    // return would skip PopID.
    ImGui::PushID(entry.app.id.c_str());
    Row r = row(ctx, "starred", view.selected == index);
    controller::register_section(ctx, ImGui::GetItemID(), view.selected == index);
    const Rect& b = r.response.rect;
    ImDrawList* list = ImGui::GetWindowDrawList();
    float cy = b.center().y;

    // A 28 by 28 square centred 22 from the row's left, so it covers 8 to 36 and the name starts
    // at 46.
    Rect icon{ImVec2(b.min.x + 22 - 14, cy - 14), ImVec2(b.min.x + 22 + 14, cy + 14)};
    app_icon(ctx, list, icon, entry);

    ImU32 colour = app.installed_version(index) ? style::text : style::text_secondary;
    float edge = b.max.x - 12;
    // Painted before the pill because its result places it: with a download's 40 reserved, the
    // pill ends 40 to the left of the edge.
    Marker marker = paint_marker(ctx, list, app, entry, edge, cy);
    auto players = static_cast<int>(app.presence.players_on(entry.app.id));
    players_pill(ctx, list, players, false, edge - marker.reserved, cy);

    float name_x = icon.max.x + 10;
    float width = edge - name_x - 10;
    // Room for the marker and pill. In a row 240 wide the edge is at 228 and the name has 228 - 46
    // - 10 = 172, or 116 when either is present.
    if (marker.reserved > 0 || players > 0) width -= 56;
    toolkit::FontId font{toolkit::proportional, 14};
    // A very narrow panel makes the width negative, hence the floor at zero.
    std::string name = cut_text(ctx, entry.app.name, font, std::max(width, 0.f));
    ImVec2 ts = text_size(ctx, name, font);
    paint_text(ctx, list, ImVec2(name_x, cy - ts.y / 2), name, font, colour);

    if (r.response.clicked) actions.push_back(UiAction::OpenApp{entry.app.id});
    if (r.response.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("starred-menu");
    // Runs on every frame, not just on the one with the right click, because an open popup has to
    // be submitted each frame to stay visible. EndPopup belongs only to a BeginPopup that returned
    // true.
    if (ImGui::BeginPopup("starred-menu")) {
        library::sidebar_item_menu(ctx, actions, entry.app.id);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

} // namespace

void starred_apps_list(const SidePanelView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::CoreView& app = view.core;
    std::vector<library::AppSection> sections =
        library::sections_where(app, [&](std::size_t i) { return is_starred_match(view, i); });
    // Sections can come back without apps, so a non-empty section list doesn't prove there is
    // something to show.
    bool any_shown = std::any_of(sections.begin(), sections.end(), [](const auto& s) { return !s.apps.empty(); });
    if (!any_shown) {
        // Ignores the search text, so the hint can tell "nothing starred" from "nothing starred
        // matches". Favorites whose app isn't in the library don't count.
        bool any_starred = std::any_of(app.apps.begin(), app.apps.end(), [&](const launcher::LibraryEntry& e) {
            return app.state.favorites.contains(e.app.id);
        });
        library::star_icon(ctx, library::star_hint(any_starred));
        return;
    }
    for (const library::AppSection& section : sections) {
        if (section.apps.empty()) continue;
        section_header(ctx, section);
        for (std::size_t index : section.apps) starred_row(view, ctx, index, actions);
    }
}

// ---- The panel ----------------------------------------------------------------------------

void side_panel(SidePanelState& own, const SidePanelView& view, const toolkit::Context& ctx, Actions& actions)
{
    // Removes ImGui's automatic gaps so that the Dummy items alone set the spacing. The child
    // window inherits this, which keeps the starred rows flush; it must be popped at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The field edits the panel's copy; the window's text is the one that counts (a cleared
    // filter clears it), and an edit goes back as SetSearch.
    own.search = view.search;
    dark_frame(ctx, own.search, "Search library");
    // The copy was refreshed from the window's text above, so a difference here means the field
    // was edited in this frame.
    if (own.search != view.search) actions.push_back(UiAction::SetSearch{own.search});
    ImGui::Dummy(ImVec2(0, 12));
    controller::set_sections_on(ctx, true);
    nav_row(ctx, view, Page::Home, "Home", actions);
    nav_row(ctx, view, Page::Store, "Store", actions);
    nav_row(ctx, view, Page::Stats, "Stats", actions);
    // view.page keeps the chosen page even while an app page or profile covers it, so the flag
    // says separately whether a row may be lit.
    hq::draw_nav_entry(view.core, ctx, view.page, highlighted_page(view).has_value(), actions);
    ImGui::Dummy(ImVec2(0, 4));

    // A zero size takes all the space left, so only the list scrolls while the search and
    // navigation stay put.
    ImGui::BeginChild("starred-apps", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
    starred_apps_list(view, ctx, actions);
    // Fades at the edges where more of the list lies beyond the visible part.
    ImVec2 pos = ImGui::GetWindowPos();
    // Size, scroll and draw list are those of the child, so they must be read before EndChild.
    // Painting after the rows puts the fades on top of them.
    ImVec2 size = ImGui::GetWindowSize();
    float scroll = ImGui::GetScrollY();
    float max = ImGui::GetScrollMaxY();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The card colour at zero alpha, so that the gradient changes in opacity and not in hue.
    constexpr ImU32 clear = ui::style::with_alpha(ui::style::card, 0);
    // With 600 of content in a view of 400 the maximum scroll is 200: at 0 only the bottom fade
    // shows, at 100 both, at 200 only the top one. The half point ignores fractional remainders.
    if (scroll > 0.5f) vertical_gradient(list, Rect{pos, ImVec2(pos.x + size.x, pos.y + 28)}, style::card, clear);
    if (max - scroll > 0.5f)
        vertical_gradient(list, Rect{ImVec2(pos.x, pos.y + size.y - 28), ImVec2(pos.x + size.x, pos.y + size.y)}, clear,
                          style::card);
    // Needed whatever BeginChild returned, unlike EndPopup.
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

} // namespace ui
