// The editor's "Banner" block: the banner app, the kind of art, and the crop window over it.

#include <algorithm>
#include <cmath>

#include "art/records.hpp"
#include "records/jobs.hpp"
#include "social/people.hpp"
#include "ui/art_cache.hpp"
#include "ui/kit.hpp"
#include "ui/profile/editor.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/style/style.hpp"

namespace profile {

// The preview scales the art to fit 260 by 120 px and keeps its aspect. The window is the slice of
// that height the real banner would show, found by giving the preview's width the banner's
// proportions. Art of 1000 by 500 in a window 1224 px wide gives a 240 by 120 preview. The banner
// is then 960 px wide, so the slice is 240 * 240 / 960 = 60 px and the travel is the other 60.
CropGeometry crop_geometry(ImVec2 art, float window_width)
{
    // A picture without height would divide by zero, so its height counts as 1.
    const float h = art.y == 0 ? 1.0f : art.y;
    const float aspect = art.x / h;
    CropGeometry g;
    g.height = std::min(260.0f / aspect, 120.0f);
    g.width = aspect * g.height;
    // The banner is as wide as the window less the side panel, at least 400 px, and 240 high.
    const float window = g.width * 240.0f / std::max(window_width - 264.0f, 400.0f);
    // Very wide art would need a slice taller than the picture. Capping it makes travel 0, which
    // the callers read as nothing to move. A NaN slice ends the same way, with the full height
    // shown.
    g.window = std::isnan(window) ? g.height : std::min(g.height, window);
    g.travel = g.height - g.window;
    return g;
}

// The inverse of how draw_banner_crop places the window (top plus focus times travel), taking the
// pointer as the window's middle. With the picture's top at 100 and both window and travel 60, a
// pointer at 160 gives (160 - 100 - 30) / 60 = 0.5, and a pointer above 130 gives 0.
float focus_at(const CropGeometry& crop, float pointer_y, float picture_top)
{
    // Written as a negated test so that a NaN travel also lands on the centre instead of reaching
    // the division.
    if (!(crop.travel > 0)) return 0.5f;
    return std::clamp((pointer_y - picture_top - crop.window / 2) / crop.travel, 0.0f, 1.0f);
}

// The focus can change here in three ways: a drag on the picture, the slider, or the button in the
// read-out. The drag is handled before the window is painted and so shows in the same frame; the
// other two show in the next.
void draw_banner_crop(const toolkit::Context& ctx, ImTextureID art, ImVec2 art_size, float& banner_focus)
{
    const CropGeometry g = crop_geometry(art_size, ImGui::GetIO().DisplaySize.x);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button with a zero side, and art without width gives a preview
    // of width 0, hence the minimum of 1 px.
    ImGui::InvisibleButton("banner-crop", ImVec2(std::max(g.width, 1.0f), std::max(g.height, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    // An item stays active while the mouse button is held, even when the pointer leaves it, so a
    // drag can run past the picture; focus_at clamps the result.
    if (active && g.travel > 0) banner_focus = focus_at(g, ImGui::GetIO().MousePos.y, top_left.y);
    if (hovered && g.travel > 0) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 bottom_right(top_left.x + g.width, top_left.y + g.height);
    list->AddImageRounded(art, top_left, bottom_right, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 8);
    // Only the painted position is corrected here, and banner_focus keeps its value. NaN has to be
    // caught first because clamp lets it through.
    const float focus = std::clamp(std::isnan(banner_focus) ? 0.5f : banner_focus, 0.0f, 1.0f);
    const float window_top = top_left.y + focus * g.travel;
    const float window_bottom = window_top + g.window;
    const ImU32 veil = ui::style::from_premultiplied(0, 0, 0, 150);
    // Each veil covers a strip the banner cuts off and is skipped when that strip has no height,
    // as at focus 0 for the upper one. The rounding matches the picture's 8 px corners.
    if (window_top > top_left.y)
        list->AddRectFilled(top_left, ImVec2(bottom_right.x, window_top), veil, 8, ImDrawFlags_RoundCornersTop);
    if (window_bottom < bottom_right.y)
        list->AddRectFilled(ImVec2(top_left.x, window_bottom), bottom_right, veil, 8, ImDrawFlags_RoundCornersBottom);
    list->AddRect(ImVec2(top_left.x, window_top), ImVec2(bottom_right.x, window_bottom), ui::style::white, 3, 0, 1.5f);

    ImGui::SameLine(0, 10);
    ImGui::BeginDisabled(g.travel <= 0);
    // The range runs from 1 at the bottom to 0 at the top: the slider's top is the art's top.
    ImGui::VSliderFloat("##banner-focus", ImVec2(18, std::max(g.height, 1.0f)), &banner_focus, 1.0f, 0.0f, "");
    ImGui::EndDisabled();
    // By default a disabled item does not count as hovered, so the flag keeps the tooltip working
    // when there is nothing to move.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Where the banner's crop sits, top to bottom");
    ImGui::SameLine(0, 8);
    draw_crop_readout(ctx, banner_focus);
}

void draw_banner_app_row(const toolkit::Context& ctx, std::optional<std::string>& banner_app,
                         social::BannerSource& banner_source, const Apps& apps)
{
    const std::string shown = banner_app ? ui::app_name(apps, *banner_app) : std::string("None");
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##banner-app", shown.c_str())) {
        if (ImGui::Selectable("None", !banner_app)) banner_app.reset();
        for (const launcher::LibraryEntry& entry : apps) {
            // The id comes from the app, so two apps that share a name remain separate entries.
            ImGui::PushID(entry.app.id.c_str());
            if (ImGui::Selectable(entry.app.name.c_str(), banner_app && *banner_app == entry.app.id))
                banner_app = entry.app.id;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Tested after the list, so choosing "None" hides the two art chips in the same frame. The art
    // kind itself is left as it was.
    if (!banner_app) return;
    ImGui::SameLine(0, 8);
    if (ui::chip(ctx, "Hero art", banner_source == social::BannerSource::Hero).clicked)
        banner_source = social::BannerSource::Hero;
    ImGui::SameLine(0, 8);
    if (ui::chip(ctx, "Cover art", banner_source == social::BannerSource::Cover).clicked)
        banner_source = social::BannerSource::Cover;
}

void draw_banner_editor(const toolkit::Context& ctx, const Apps& apps, const social::Profile& saved,
                        hub::ProfileDraft& draft, const hub::Hub& hub, launcher::Actions& actions)
{
    (void)hub;
    field_label(ctx, "Banner");
    ImGui::PushID("banner");
    draw_banner_app_row(ctx, draft.banner_app, draft.banner_source, apps);
    // Built after the app row has written to the draft, so a choice made this frame already
    // decides which art is looked up below.
    const social::Profile shown = hub::preview_profile(draft, saved);
    const toolkit::Texture* art = nullptr;
    if (shown.banner_app) {
        const auto entry = std::find_if(apps.begin(), apps.end(),
                                        [&](const launcher::LibraryEntry& e) { return e.app.id == *shown.banner_app; });
        if (entry != apps.end()) {
            const bool cover = shown.banner_source == social::BannerSource::Cover;
            const art::ArtKind wanted = cover ? art::ArtKind::Cover : art::ArtKind::Hero;
            const art::ArtKind other = cover ? art::ArtKind::Hero : art::ArtKind::Cover;
            art = ui::art_texture(ctx, *entry, wanted);
            // When the wanted kind has no usable texture, the other kind stands in, and the crop
            // is then measured on the art that is really drawn. The next line folds an empty
            // texture into null, so one test decides between crop and hint.
            if (!art || !*art) art = ui::art_texture(ctx, *entry, other);
            if (art && !*art) art = nullptr;
        }
    }
    if (art) {
        ImGui::Dummy(ImVec2(0, 10));
        ImGui::BeginGroup();
        draw_banner_crop(ctx, art->id(), art->size(), draft.banner_focus);
        ImGui::EndGroup();
        hint_text(ctx, "Drag the picture or the slider to choose what the banner shows.");
    } else {
        hint_text(ctx, "That app's art sits at the top of your profile.");
    }
    ImGui::PopID();
}

} // namespace profile
