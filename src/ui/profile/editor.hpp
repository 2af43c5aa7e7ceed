#pragma once
// The profile editor: the body that edits the signed-in user's ProfileDraft in place (display
// name, status, bio, accent colour, the "Look" blocks, the showcase and the comments switch),
// the panel that adds the check's sentence, the save error and the Save/Cancel row, and the
// card the profile page holds it in. Nothing reaches the server until Save.
//
// Sections: the editor body and its fields (editor.cpp); the banner block (editor_banner.cpp);
// the picture block (gamerpics.cpp); the frame and featured badge pickers (editor_pickers.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "main/actions.hpp"
#include "social/enums.hpp"
#include "social/hub/profile_draft.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace social {
struct Catalog;
struct CatalogFrame;
struct EarnedBadge;
struct Profile;
struct UserSummary;
} // namespace social

namespace profile {

using Apps = std::vector<launcher::LibraryEntry>;

// ---- the editor body (editor.cpp) ---------------------------------------------------------

// `enabled` is false while a save is in flight: everything is drawn greyed and ignores input.
void draw_editor(const toolkit::Context& ctx, bool enabled, hub::ProfileDraft& draft, const hub::Hub& hub,
                 const social::Profile& saved, const social::Catalog* catalog, const Apps& apps, launcher::Actions& actions);

// The accent palette in display order; "Default" (no colour) comes before it.
struct AccentSwatch {
    std::string_view name;
    std::string_view value;
};
inline constexpr AccentSwatch accent_palette[] = {
    {"Blue", "#4c8dff"},  {"Teal", "#36b3a8"}, {"Green", "#5cb85c"},  {"Amber", "#e0a030"},
    {"Orange", "#e5793f"}, {"Rose", "#e0607e"}, {"Violet", "#a07ae6"}, {"Slate", "#8c96a8"},
};

// The title field's hint and the apps hint's phrase of a showcase style.
std::string_view title_hint(social::ShowcaseStyle style);
std::string_view apps_phrase(social::ShowcaseStyle style);
// "Covers", "Play time", "Spotlight", "Badges".
std::string_view style_label(social::ShowcaseStyle style);

// Characters of the trimmed text, as the counters show them.
std::size_t counted_chars(std::string_view text);
// "{count}/{limit}", red over the limit.
void draw_field_counter(const toolkit::Context& ctx, std::size_t count, std::size_t limit);
void draw_field_header(const toolkit::Context& ctx, std::string_view label, std::size_t count, std::size_t limit);
void draw_text_line(const toolkit::Context& ctx, std::string& text, std::string_view hint);

void draw_name_field(const toolkit::Context& ctx, std::string_view label, std::string& text, std::size_t limit,
                     std::string_view hint);
void draw_status_field(const toolkit::Context& ctx, std::string_view label, std::string& text, std::size_t limit,
                       std::string_view hint);
void draw_bio_field(const toolkit::Context& ctx, std::string_view label, std::string& text, std::size_t limit,
                    std::string_view hint);
void draw_title_field(const toolkit::Context& ctx, std::string_view label, std::string& text, std::size_t limit,
                      std::string_view hint);

void draw_accent_swatches(const toolkit::Context& ctx, std::optional<std::string>& accent_color);
ui::Response draw_color_swatch(const toolkit::Context& ctx, const std::optional<std::string_view>& value,
                               bool selected);

void draw_showcase_styles(const toolkit::Context& ctx, social::ShowcaseStyle& style);
ui::Response draw_showcase_style_option(const toolkit::Context& ctx, bool selected, social::ShowcaseStyle style);

void draw_featured_apps(const toolkit::Context& ctx, const Apps& apps, std::vector<std::string>& showcase);
ui::Response draw_featured_app_toggle(const toolkit::Context& ctx, std::string_view app_name, bool featured,
                                      bool enabled);

// ---- the panel and its card ---------------------------------------------------------------

// The body, the check's sentence, the save error and the Save/Cancel row.
void draw_editor_panel(const toolkit::Context& ctx, bool saving, hub::ProfileDraft& draft, const hub::Hub& hub,
                       const social::Profile& saved, const social::Catalog* catalog, const Apps& apps,
                       const std::optional<std::string>& save_error, launcher::Actions& actions);
// The framed card around the panel, at most 660 px wide, reading the save status and the
// catalogue from the hub.
void draw_editor_card(const launcher::CoreView& core, const hub::Hub& hub, const social::Profile& profile,
                      hub::ProfileDraft& draft, const toolkit::Context& ctx, launcher::Actions& actions);

// ---- the banner block (editor_banner.cpp) -------------------------------------------------

void draw_banner_editor(const toolkit::Context& ctx, const Apps& apps, const social::Profile& saved,
                        hub::ProfileDraft& draft, const hub::Hub& hub, launcher::Actions& actions);
void draw_banner_app_row(const toolkit::Context& ctx, std::optional<std::string>& banner_app,
                         social::BannerSource& banner_source, const Apps& apps);
// The crop window's geometry over a picture of `art` pixels, for a window `window_width` wide.
struct CropGeometry {
    float width = 0;  // W: the picture as shown
    float height = 0; // H
    float window = 0; // E: the crop window's height
    float travel = 0; // T = H − E
};
CropGeometry crop_geometry(ImVec2 art, float window_width);
// The focus that centres the window on the pointer, held to 0..1.
float focus_at(const CropGeometry& crop, float pointer_y, float picture_top);
void draw_banner_crop(const toolkit::Context& ctx, ImTextureID art, ImVec2 art_size, float& banner_focus);

// ---- the frame and featured badge pickers (editor_pickers.cpp) ----------------------------

void draw_frame_picker(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                       hub::ProfileDraft& draft, const social::Catalog* catalog, launcher::Actions& actions);
void draw_frame_choices(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                        hub::ProfileDraft& draft, const social::Catalog& catalog, launcher::Actions& actions);
ui::Response draw_frame_option(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved, bool selected,
                               bool unlocked, const social::CatalogFrame& frame,
                               const std::optional<std::string>& unlock_text, launcher::Actions& actions);
void draw_frames_loading(const toolkit::Context& ctx);
void draw_featured_badges_editor(const toolkit::Context& ctx, const Apps& apps, hub::ProfileDraft& draft);
void draw_badge_toggles(const toolkit::Context& ctx, const Apps& apps, hub::ProfileDraft& draft);
ui::Response draw_badge_toggle(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                               const std::optional<std::string>& app_name, bool featured, std::size_t position,
                               bool enabled);

} // namespace profile
