/*
 * Draws badges as featured medallions, pill rows and cards, and answers whether an avatar frame is
 * unlocked and by what. The row and the card reserve an invisible ImGui item first, paint into its
 * rectangle and open the tooltip last; the featured medallions paint first and lay their hover
 * areas over the result. Medallions, tier colours and tooltip bodies come from the shared badge
 * painter. Nothing is stored between frames here except the row's hover fade, which the context
 * keeps under the ImGui item id.
 */
#include "ui/cosmetics/badge_views.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace cosmetics {
namespace {

// Rows fade from the first colour to the second on hover; cards use only the first, with a little
// tier colour mixed in.
constexpr Rgba view_base = rgb(0x202025);
constexpr Rgba view_hovered = rgb(0x2c2c32);

std::string replace_underscores(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

// `what` must not be empty, as an empty search matches at every position and the loop would not
// end. The search goes on behind the inserted text, so an app name that itself contains the
// placeholder is not expanded again.
std::string replace_all(std::string text, std::string_view what, std::string_view with)
{
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

void show_tooltip(const toolkit::Context& ctx, const std::string& label, std::optional<social::BadgeTier> tier,
                  const std::string& description, bool earned, std::int64_t earned_at)
{
    // ImGui wants EndTooltip only after a BeginTooltip that returned true, hence the early return.
    if (!ImGui::BeginTooltip()) return;
    earned_tooltip(ctx, label, tier, description, earned, earned_at);
    ImGui::EndTooltip();
}

// A hover-only area of exactly `size` at the cursor.
ui::Response hover_area(const char* id, ImVec2 size)
{
    ui::Response r;
    // Read before the button is submitted, because submitting it moves the cursor on.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // ImGui asserts on a zero-sized button, so each side is at least 1 px; the returned rectangle
    // keeps the size asked for.
    ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f)));
    r.hovered = ImGui::IsItemHovered();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
    return r;
}

} // namespace

// Tries three sources in order: the person's own earned badge by its full id, the catalogue's
// entry by badge kind, and last the kind's id made readable. Only the first reports the badge as
// earned, and the others return 0 as the date, which leaves the tooltip without its "Earned" line.
FeaturedText featured_text(const social::BadgeRef& ref, const BadgeContext& context)
{
    if (context.earned) {
        const auto& earned = *context.earned;
        const auto it = std::find_if(earned.begin(), earned.end(), [&](const social::EarnedBadge& b) { return b.id == ref.id; });
        if (it != earned.end()) {
            const social::EarnedBadge filled = fill_app_name(*it, context.app_name);
            return {filled.label, filled.description, true, filled.earned_at};
        }
    }
    if (context.catalog) {
        if (const social::CatalogBadge* kind = context.catalog->badge(ref.badge)) {
            std::string description = kind->description;
            // The tier's description replaces the general one only when the catalogue has that
            // tier. "{app}" becomes the display name, the raw app id without a resolver, or "an
            // app" when the reference names none.
            if (ref.tier) {
                if (const social::CatalogTier* tier = kind->tier_entry(*ref.tier)) {
                    const std::string app = ref.app ? (context.app_name ? context.app_name(*ref.app) : *ref.app)
                                                    : std::string("an app");
                    description = replace_all(tier->description, "{app}", app);
                }
            }
            return {kind->label, std::move(description), false, 0};
        }
    }
    std::string label = replace_underscores(ref.badge);
    // Only an ASCII first letter is raised: a byte from 0x80 up belongs to a multi-byte UTF-8
    // character and must stay as it is. "night_owl" becomes "Night owl".
    if (!label.empty() && static_cast<unsigned char>(label[0]) < 0x80)
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return {std::move(label), "", false, 0};
}

toolkit::Rect draw_featured_badges(const toolkit::Context& ctx, const std::vector<social::BadgeRef>& featured,
                                   const BadgeContext& context, std::string_view id_salt, float left_x, float centre_y,
                                   float r)
{
    // The gap is 0.45 r but at least 3 px. For r = 10 it is 4.5 and the step 24.5, so three
    // medallions take 3 * 24.5 - 4.5 = 69 px.
    const float gap = std::max(0.45f * r, 3.0f);
    const float step = 2 * r + gap;
    const std::size_t n = std::min<std::size_t>(featured.size(), 3);
    ImDrawList* list = ImGui::GetWindowDrawList();
    float x = left_x;
    for (std::size_t i = 0; i < n; ++i) {
        const social::BadgeRef& ref = featured[i];
        paint_badge(list, ref.icon, ref.tier, ImVec2(x + r, centre_y), r);
        // The index keeps a badge that is listed twice apart; the salt has to differ between rows
        // drawn under the same ImGui id stack.
        const std::string id = fmt::format("{}-featured-{}", id_salt, i);
        // The cursor is put back after the hover area, so the caller's next item starts where it
        // would have without the medallions.
        const ImVec2 keep = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(x, centre_y - r));
        const bool hovered = hover_area(id.c_str(), ImVec2(2 * r, 2 * r)).hovered;
        ImGui::SetCursorScreenPos(keep);
        if (hovered) {
            const FeaturedText t = featured_text(ref, context);
            show_tooltip(ctx, t.label, ref.tier, t.description, t.earned, t.earned_at);
        }
        x += step;
    }
    // With no badges this would be minus one gap; the clamp gives a rectangle of zero width at
    // `left_x`.
    const float width = std::max(static_cast<float>(n) * step - gap, 0.0f);
    return toolkit::Rect{ImVec2(left_x, centre_y - r), ImVec2(left_x + width, centre_y + r)};
}

// Must use the same fonts and offsets as draw_badge_row: 34 px before the label, 6 px between
// label and detail, 14 px at the end. A 60 px label with a 40 px detail gives 60 + 34 + 46 + 14 =
// 154.
float badge_row_width(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                      const std::optional<std::string>& detail)
{
    const float label = ui::text_size(ctx, badge.label, ui::semibold_font(13)).x;
    const float extra = detail ? ui::text_size(ctx, *detail, toolkit::FontId{toolkit::proportional, 12}).x + 6 : 0;
    return label + 34 + extra + 14;
}

ui::Response draw_badge_row(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                            const std::optional<std::string>& detail)
{
    const toolkit::FontId label_font = ui::semibold_font(13);
    const toolkit::FontId detail_font{toolkit::proportional, 12};
    const ImVec2 label_size = ui::text_size(ctx, badge.label, label_font);
    const ImVec2 detail_size = detail ? ui::text_size(ctx, *detail, detail_font) : ImVec2(0, 0);
    // Every row uses the same "badge-row" name, so the badge id on the stack is what tells rows
    // apart.
    ImGui::PushID(badge.id.c_str());
    ui::Response r = hover_area("badge-row", ImVec2(badge_row_width(ctx, badge, detail), 34));
    // GetItemID refers to the last submitted item, so this has to follow hover_area before
    // anything else is submitted.
    const float t = ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f);
    ImGui::PopID();
    const Rgba tc = tier_colour(badge.tier, badge.icon);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The rounding of 17 is half the height of 34, which makes the ends full half circles.
    list->AddRectFilled(r.rect.min, r.rect.max, to_imgui(lerp(view_base, view_hovered, t)), 17);
    // The border goes from 0.18 of the tier colour at rest to 0.38 when fully hovered.
    list->AddRect(r.rect.min, r.rect.max, to_imgui(scale(tc, 0.18 + 0.2 * t)), 17, 0, 1);
    const float middle = r.rect.center().y;
    paint_badge(list, badge.icon, badge.tier, ImVec2(r.rect.min.x + 17, middle), 12);
    if (!badge.label.empty())
        ui::paint_text(ctx, list, ImVec2(r.rect.min.x + 34, middle - label_size.y / 2), badge.label, label_font,
                       ui::style::text);
    if (detail && !detail->empty())
        ui::paint_text(ctx, list, ImVec2(r.rect.min.x + 34 + label_size.x + 6, middle - detail_size.y / 2), *detail,
                       detail_font, ui::style::text_dim);
    if (r.hovered) show_tooltip(ctx, badge.label, badge.tier, badge.description, true, badge.earned_at);
    return r;
}

ui::Response draw_badge_card(const toolkit::Context& ctx, const social::EarnedBadge& badge, float width)
{
    ImGui::PushID(badge.id.c_str());
    ui::Response r = hover_area("badge-card", ImVec2(width, 84));
    ImGui::PopID();
    const Rgba tc = tier_colour(badge.tier, badge.icon);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, to_imgui(lerp(view_base, tc, 0.05)), 12);
    list->AddRect(r.rect.min, r.rect.max, to_imgui(scale(tc, 0.22)), 12, 0, 1);
    const float left = r.rect.min.x, top = r.rect.min.y;
    paint_badge(list, badge.icon, badge.tier, ImVec2(left + 42, r.rect.center().y), 24);
    // 80 px on the left for the medallion and 14 px of margin on the right: a 300 px card leaves
    // 206 px of text.
    const float text_width = width - 94;
    const toolkit::Rect label = ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_TOP, badge.label,
                                                    ui::semibold_font(15), left + 80, top + 18, text_width,
                                                    ui::style::text);
    // The tier word is placed from the rectangle the label's painting returned, so the label has
    // to be painted first.
    if (badge.tier) {
        const std::string word = util::to_upper(tier_word(*badge.tier));
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, word, ui::semibold_font(10.5f),
                            label.max.x + 8, label.center().y + 1, 1000, to_imgui(tc));
    }
    if (!badge.description.empty()) {
        // Two wrapped lines at most; the second ends in "…" when the text goes on.
        const toolkit::FontId font{toolkit::proportional, 12.5f};
        const toolkit::ResolvedFont f = ctx.fonts().resolve(font);
        if (f.font) {
            // Keeps the wrap width positive on cards narrower than the medallion and margins.
            const float wrap = std::max(text_width, 10.0f);
            const char* begin = badge.description.data();
            const char* end = begin + badge.description.size();
            float y = label.max.y + 5;
            for (int line = 0; line < 2 && begin < end; ++line) {
                // ImGui takes a scale here, not a pixel size: the wanted size divided by the size
                // the font was built at.
                const char* cut = f.font->CalcWordWrapPositionA(f.size / f.font->FontSize, begin, end, wrap);
                // Moves on by at least one byte, so no line is empty while text remains.
                if (cut == begin) cut = begin + 1;
                std::string text(begin, cut);
                const bool last = line == 1 && cut < end;
                // cut_text gets the whole remainder, not just the wrapped piece: that piece
                // already fits and would show no sign that text is missing.
                if (last) text = ui::cut_text(ctx, std::string(begin, end), font, wrap);
                ui::paint_text(ctx, list, ImVec2(left + 80, y), util::trim_end(text), font, ui::style::text_secondary);
                y += f.size;
                // The next line begins behind the blanks and newlines at the break, so it is not
                // indented.
                begin = cut;
                while (begin < end && (*begin == ' ' || *begin == '\n')) ++begin;
            }
        }
    }
    if (r.hovered) show_tooltip(ctx, badge.label, badge.tier, badge.description, true, badge.earned_at);
    return r;
}

// The pointer leads into the caller's vector and is valid only while that vector is alive and
// unchanged; null for an unknown id.
const social::CatalogFrame* find_frame(const std::vector<social::CatalogFrame>& frames, std::string_view id)
{
    const auto it = std::find_if(frames.begin(), frames.end(), [&](const social::CatalogFrame& f) { return f.id == id; });
    return it == frames.end() ? nullptr : &*it;
}

bool frame_unlocked(const std::vector<social::CatalogFrame>& frames, std::string_view id,
                    const std::vector<social::EarnedBadge>& earned)
{
    const social::CatalogFrame* frame = find_frame(frames, id);
    // An unknown frame counts as locked, while a known one without a condition is open even to a
    // person with no badges, so that test comes before the one for an empty list.
    if (!frame) return false;
    if (!frame->unlock) return true;
    if (earned.empty()) return false;
    return social::meets(*frame->unlock, earned);
}

std::optional<std::string> unlock_text(const std::vector<social::CatalogBadge>& badges,
                                       const social::CatalogFrame& frame)
{
    if (!frame.unlock) return std::nullopt;
    const auto it = std::find_if(badges.begin(), badges.end(),
                                 [&](const social::CatalogBadge& b) { return b.id == frame.unlock->badge; });
    // A badge the catalogue does not list is named by its id with spaces for underscores, here
    // without a capital first letter. A tier follows in lower case, as in "Unlock: Night Owl
    // gold".
    const std::string name = it != badges.end() ? it->label : replace_underscores(frame.unlock->badge);
    if (!frame.unlock->tier) return fmt::format("Unlock: {}", name);
    return fmt::format("Unlock: {} {}", name, util::ascii_lower(tier_word(*frame.unlock->tier)));
}

} // namespace cosmetics
