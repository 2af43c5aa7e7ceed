/*
 * Draws the profile picture picker and turns its clicks into the draft's avatar choice.
 * draw_picture_picker takes the picture packs from the hub, works out which gamerpic is selected,
 * then draws the account card and, in a scrolling child window, the grid of packs. Card and grid
 * write to the same choice, so the latest click wins. The grid geometry has to be worked out
 * before the child window opens, because the window's height and the cells both depend on it. The
 * selection is read once per frame, so a click shows in the next one.
 */
#include "ui/profile/gamerpics.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>
#include <imgui.h>

#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/profile/editor.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/social_hub.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

// An empty result means the pack is open, and draw_grid uses that to leave out the lock pill.
// Otherwise the text after the prefix becomes readable: "unlock:play-ten_hours" gives "Unlock:
// play ten hours".
std::optional<std::string> gamerpic_unlock_label(const social::AvatarPack& pack)
{
    if (pack.available) return std::nullopt;
    constexpr std::string_view prefix = "unlock:";
    // A locked pack whose availability lacks the prefix gives no way to unlock it, so the label
    // stays general.
    if (!pack.availability.starts_with(prefix)) return "Locked";
    std::string how = pack.availability.substr(prefix.size());
    std::replace(how.begin(), how.end(), '-', ' ');
    std::replace(how.begin(), how.end(), '_', ' ');
    return fmt::format("Unlock: {}", how);
}

namespace gamerpics {
namespace {

using ui::style::text;
using ui::style::text_dim;
using ui::style::text_secondary;

// The space between cells in both directions. The column count, the grid's height and the cell
// positions all use it and have to agree.
constexpr float gap = 8;

void paint_tick_badge(ImDrawList* list, ImVec2 c)
{
    list->AddCircleFilled(c, 9, ui::style::accent);
    // The ring in the card's colour sets the badge apart from the picture beneath it.
    list->AddCircle(c, 9, ui::style::card, 0, 2);
    const ImVec2 tick[] = {ImVec2(c.x - 4, c.y), ImVec2(c.x - 1.2f, c.y + 3), ImVec2(c.x + 4.2f, c.y - 3.2f)};
    list->AddPolyline(tick, 3, ui::style::white, ImDrawFlags_None, 2);
}

} // namespace

// The provider is told from the size of the id alone: 42 gives "GitLab", and 1,000,000,000,000 and
// above give "Discord". Zero and negative ids fall back to the neutral word.
std::string_view account_word(std::int64_t id)
{
    if (id < 1) return "account";
    if (id < 1'000'000'000'000) return "GitLab";
    return "Discord";
}

GridGeometry grid_geometry(float width, const std::vector<social::AvatarPack>& packs)
{
    GridGeometry g;
    // Rounding the count up means that a cell plus its gap takes at most 76 px, so cells shrink to
    // fill the width and never grow past 68. A width of 600 gives 608 / 76 = 8 columns of (600 -
    // 56) / 8 = 68 px; 610 gives 9 columns of about 60.7. The minimums keep a tiny or negative
    // width from producing zero columns or cells.
    g.columns = std::max(1, static_cast<int>(std::ceil((width + gap) / 76.0f)));
    g.cell = std::max(1.0f, (width - (g.columns - 1) * gap) / g.columns);
    std::size_t most = 0;
    // The largest pack alone sets how many rows are shown; the other packs are reached by
    // scrolling.
    for (const auto& pack : packs) most = std::max(most, pack.avatars.size());
    const float rows = std::ceil(static_cast<float>(most) / static_cast<float>(g.columns));
    // At 8 columns, 10 pictures make 2 rows and show in full, while 20 make 3 and are cut to 2.6,
    // which leaves the last row partly visible.
    g.rows_shown = std::min(rows, 2.6f);
    return g;
}

float grid_height(std::size_t count, const GridGeometry& grid)
{
    // Without this an empty pack would get a height of minus one gap, as the formula counts one
    // gap fewer than rows.
    if (count == 0) return 0;
    const std::size_t n = static_cast<std::size_t>(grid.columns);
    // Whole-number division rounded up: 20 pictures in 8 columns make 27 / 8 = 3 rows, and with 68
    // px cells the height is 3 * 68 + 2 * 8 = 220.
    const float rows = static_cast<float>((count + n - 1) / n);
    return rows * grid.cell + (rows - 1) * gap;
}

// A choice made in the draft comes first, and only an unchanged draft falls back to the saved
// profile. An empty result is what draw_picture_picker takes as the account picture being
// selected.
std::optional<std::string> selected_gamerpic(const hub::ProfileDraft& draft, const social::Profile& saved,
                                             const social::AvatarPacks& packs)
{
    switch (draft.avatar.kind) {
    case hub::AvatarChoice::Kind::Account: return std::nullopt;
    case hub::AvatarChoice::Kind::Gamerpic: return draft.avatar.id;
    case hub::AvatarChoice::Kind::Unchanged: break;
    }
    // The saved profile is matched by its picture's address. One that is in none of the packs
    // counts as no gamerpic, as does having no picture.
    if (!saved.user.avatar_url) return std::nullopt;
    for (const auto& pack : packs.packs)
        for (const auto& pic : pack.avatars)
            if (pic.url == *saved.user.avatar_url) return pic.id;
    return std::nullopt;
}

void draw_grid(const toolkit::Context& ctx, float width, const std::vector<social::AvatarPack>& packs, const hub::Hub& hub,
               const std::optional<std::string>& selected, const GridGeometry& grid, hub::AvatarChoice& avatar, launcher::Actions& actions)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t p = 0; p < packs.size(); ++p) {
        const social::AvatarPack& pack = packs[p];
        // Scopes the cell ids by pack, so the same picture id in two packs does not clash.
        ImGui::PushID(pack.id.c_str());
        if (p > 0) ImGui::Dummy(ImVec2(0, 12));

        // The header: name, the lock pill at the right, the description between when it fits.
        const ImVec2 row = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(width, 20));
        const float middle = row.y + 10;
        const toolkit::FontId name_font = ui::semibold_font(13);
        const ImVec2 name_size = ui::text_size(ctx, pack.name, name_font);
        ui::paint_text(ctx, list, ImVec2(row.x, middle - name_size.y / 2), pack.name, name_font, text);
        // The free right edge of the header. The lock pill moves it left, so the description is
        // fitted into what remains.
        float right = row.x + width;
        const auto lock = gamerpic_unlock_label(pack);
        if (lock) {
            const toolkit::FontId lock_font = ui::semibold_font(11);
            const ImVec2 lock_size = ui::text_size(ctx, *lock, lock_font);
            // The 34 px beyond the text are 26 before it, where the padlock sits, and 8 after it.
            const ImVec2 pill_min(right - (lock_size.x + 34), middle - 10);
            list->AddRectFilled(pill_min, ImVec2(right, middle + 10), ui::style::panel, 10);
            profile::paint_lock_icon(list, ImVec2(pill_min.x + 14, middle - 1));
            ui::paint_text(ctx, list, ImVec2(pill_min.x + 26, middle - lock_size.y / 2), *lock, lock_font, text_secondary);
            right = pill_min.x - 10;
        }
        const float description_left = row.x + name_size.x + 10;
        // With 40 px or less the description is dropped, since hardly any of it would be left
        // after cutting.
        if (!pack.description.empty() && right - description_left > 40) {
            const toolkit::FontId font{toolkit::proportional, 12};
            const std::string cut = ui::cut_text(ctx, pack.description, font, right - description_left);
            const ImVec2 size = ui::text_size(ctx, cut, font);
            ui::paint_text(ctx, list, ImVec2(description_left, middle - size.y / 2), cut, font, text_dim);
        }
        // Set by hand so that the cells start exactly 26 px below the header's top, whatever item
        // spacing is in force.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 20 + 6));

        // The cells: hit-tested in grid order, painted hovered and selected last.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float height = grid_height(pack.avatars.size(), grid);
        struct Cell {
            std::size_t index;
            bool selected;
            float t;
            ImVec2 min;
        };
        std::vector<Cell> cells;
        std::optional<std::size_t> clicked;
        for (std::size_t k = 0; k < pack.avatars.size(); ++k) {
            const social::Gamerpic& pic = pack.avatars[k];
            const int n = grid.columns;
            // The remainder gives the column and the quotient the row. With 8 columns of 68 px,
            // picture 10 is in column 2 of row 1, at 152 px right and 76 px down.
            const ImVec2 min(origin.x + static_cast<float>(k % n) * (grid.cell + gap),
                             origin.y + static_cast<float>(k / n) * (grid.cell + gap));
            ImGui::SetCursorScreenPos(min);
            ImGui::PushID(("gamerpic" + pic.id).c_str());
            // A locked pack's cells only answer hovering.
            const bool hit = ImGui::InvisibleButton("cell", ImVec2(grid.cell, grid.cell)) && pack.available;
            const bool hovered = ImGui::IsItemHovered();
            const float t = pack.available ? ctx.animate_bool(ImGui::GetItemID(), hovered, 0.12f) : 0.0f;
            ImGui::PopID();
            if (hovered && lock) ImGui::SetTooltip("%s", lock->c_str());
            if (hit) clicked = k;
            cells.push_back({k, selected && *selected == pic.id, t, min});
        }
        // False sorts before true and a small t before a large one, so a growing cell is painted
        // over its neighbours and the selected one, with its ring and tick, over everything. A
        // stable sort keeps grid order among equals, and index leads back to the picture.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return std::tie(a.selected, a.t) < std::tie(b.selected, b.t);
        });
        for (const Cell& cell : cells) {
            const social::Gamerpic& pic = pack.avatars[cell.index];
            // Hovering grows the painted circle by up to 8% around the cell's middle: 68 px
            // becomes about 73.4, or 2.7 px more on each side, which stays within the gap. The
            // clickable area does not grow.
            const float side = grid.cell * (1 + 0.08f * cell.t);
            const float r = side / 2;
            const ImVec2 c(cell.min.x + grid.cell / 2, cell.min.y + grid.cell / 2);
            const ImVec2 smin(c.x - r, c.y - r), smax(c.x + r, c.y + r);
            // The disc lies under the picture and is all that shows inside the outline while there
            // is no texture.
            list->AddCircleFilled(c, r, ui::style::blend(ui::style::panel, ui::style::hover, 0.4 + 0.6 * cell.t));
            if (const toolkit::Texture* texture = ui::avatar_texture(ctx, hub, pic.url, actions)) {
                const ImU32 tint = pack.available ? IM_COL32_WHITE : ui::style::locked_picture;
                // Rounding by the radius turns the square picture into a circle.
                list->AddImageRounded(texture->id(), smin, smax, ImVec2(0, 0), ImVec2(1, 1), tint, std::round(r));
            }
            if (!cell.selected) {
                list->AddCircle(c, r, ui::style::blend(ui::style::outline, text_secondary, 0.6 * cell.t), 0, 1);
            } else {
                list->AddCircle(c, r + 1, ui::style::accent, 0, 2.5f);
                // The tick sits 0.7 of the radius right of and below the middle, which puts it
                // almost exactly on the circle's edge.
                paint_tick_badge(list, ImVec2(smax.x - 0.3f * r, smax.y - 0.3f * r));
            }
        }
        // Placing the cells by hand leaves the cursor at the last one. Going back to the origin
        // and reserving the full height puts the next pack below this one and lets the child
        // window count the whole grid as scrollable.
        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(width, height));
        // Applied once the pack is painted. Only a pack that is available can set clicked, so a
        // locked picture never reaches the draft.
        if (clicked) {
            const social::Gamerpic& pic = pack.avatars[*clicked];
            avatar = hub::AvatarChoice{hub::AvatarChoice::Kind::Gamerpic, pic.id, pic.url};
        }
        ImGui::PopID();
    }
}

} // namespace gamerpics

namespace profile {
namespace {

// Offers a return to the picture of the sign-in account. It draws and reports in one call, writing
// the choice straight into the avatar it is given.
void draw_account_card(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                       const social::AvatarPacks& packs, bool selected, hub::AvatarChoice& avatar, launcher::Actions& actions)
{
    const float width = std::min(ImGui::GetContentRegionAvail().x, 340.0f);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("account-card", ImVec2(width, 56));
    const bool hovered = ImGui::IsItemHovered();
    const float t = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
    const toolkit::Rect rect{pos, ImVec2(pos.x + width, pos.y + 56)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(rect.min, rect.max, selected ? ui::style::hover : ui::style::blend(ui::style::panel, ui::style::hover, t), 10);
    // The outline is moved in by half its 1.5 px thickness so that the whole stroke stays inside
    // the card.
    if (selected)
        list->AddRect(ImVec2(rect.min.x + 0.75f, rect.min.y + 0.75f), ImVec2(rect.max.x - 0.75f, rect.max.y - 0.75f),
                      ui::style::accent, 10, 0, 1.5f);
    const float cy = rect.center().y;
    // Works on a copy so that the card previews the account's own picture, while the saved user
    // may be wearing a gamerpic. Where the account has none, the address is left unset and the
    // line of text below changes to match.
    social::UserSummary user = saved.user;
    user.avatar_url = packs.provider_avatar_url;
    friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(pos.x + 14, cy - 18), ImVec2(pos.x + 50, cy + 18)}, hub, user,
                         "none", false, actions);
    const float left = pos.x + 50 + 14;
    const std::string title = fmt::format("Use my {} picture", gamerpics::account_word(saved.user.id));
    const toolkit::FontId title_font = ui::semibold_font(13.5f);
    const ImVec2 title_size = ui::text_size(ctx, title, title_font);
    ui::paint_text(ctx, list, ImVec2(left, cy - 9 - title_size.y / 2), title, title_font, ui::style::text);
    const std::string_view sub =
        packs.provider_avatar_url ? "The picture on your account" : "Your initials, until it has one";
    const toolkit::FontId sub_font{toolkit::proportional, 12};
    const ImVec2 sub_size = ui::text_size(ctx, sub, sub_font);
    ui::paint_text(ctx, list, ImVec2(left, cy + 10 - sub_size.y / 2), sub, sub_font, ui::style::text_dim);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The account choice has no gamerpic id, and its address may be unset when the provider gave
    // no picture.
    if (clicked) avatar = hub::AvatarChoice{hub::AvatarChoice::Kind::Account, "", packs.provider_avatar_url};
}

} // namespace

void draw_pictures_loading(const toolkit::Context& ctx)
{
    ui::spinner(ctx, 14, ui::style::text_dim);
    ImGui::SameLine(0, 8);
    ui::label(ctx, ui::styled_text("Loading pictures…", toolkit::FontId{toolkit::proportional, 13}, ui::style::text_dim));
}

void draw_picture_picker(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                         hub::ProfileDraft& draft, launcher::Actions& actions)
{
    // Until the packs have arrived the loading line takes the picker's place, and the draft is
    // left alone.
    const std::optional<social::AvatarPacks> packs = ui::take(actions, hub.avatars());
    if (!packs) {
        draw_pictures_loading(ctx);
        ImGui::Dummy(ImVec2(0, 14));
        return;
    }
    // With no packs at all there is nothing to choose between, so the account card is left out
    // too.
    if (packs->packs.empty()) return;
    ImGui::PushID("picture");
    field_label(ctx, "Profile picture");
    const std::optional<std::string> selected = gamerpics::selected_gamerpic(draft, saved, *packs);
    // No selected gamerpic means the account card is the one marked, so exactly one of the two
    // states holds.
    draw_account_card(ctx, hub, saved, *packs, !selected, draft.avatar, actions);
    ImGui::Dummy(ImVec2(0, 10));

    const float width = ImGui::GetContentRegionAvail().x;
    const gamerpics::GridGeometry grid = gamerpics::grid_geometry(width, packs->packs);
    // Room for the visible rows with their gaps, plus 30 px that take in the first pack's 26 px
    // header. Cells of 68 px and 2.6 rows give 76 * 2.6 + 30 = 227.6.
    const float height = (grid.cell + 8) * grid.rows_shown + 30;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    float scroll = 0, below = 0;
    // The grid was measured for the full width, so padding inside the child window would push its
    // last column out of view.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // The fades, not a scroll bar, say there is more: a bar would cover the last column.
    ImGui::BeginChild("gamerpics", ImVec2(width, height), ImGuiChildFlags_None,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    gamerpics::draw_grid(ctx, width, packs->packs, hub, selected, grid, draft.avatar, actions);
    // The scroll functions answer for the current window, so both have to be read before EndChild
    // returns to the parent.
    scroll = ImGui::GetScrollY();
    below = ImGui::GetScrollMaxY() - scroll;
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 clear = ui::style::with_alpha(ui::style::card, 0);
    if (scroll > 0.5f) ui::vertical_gradient(list, toolkit::Rect{top, ImVec2(top.x + width, top.y + 28)}, ui::style::card, clear);
    if (below > 0.5f)
        ui::vertical_gradient(list, toolkit::Rect{ImVec2(top.x, top.y + height - 28), ImVec2(top.x + width, top.y + height)},
                              clear, ui::style::card);
    ImGui::Dummy(ImVec2(0, 6));
    hint_text(ctx, "Gamerpics show wherever you do: friends, parties, reviews and the feed.");
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::PopID();
}

} // namespace profile
