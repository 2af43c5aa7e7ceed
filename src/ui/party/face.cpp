/*
 * Paints a face around a point, as a picture when a texture is available and otherwise as initials
 * on a disc, with one fading factor applied to whichever is drawn.
 */
#include "ui/party/face.hpp"

#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/app_icon.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/style.hpp"

namespace party {

namespace {

// Scales alpha along with the colour channels, so the result gets darker as well as more
// transparent. 255 at 0.55 gives 140; k is expected within 0 to 1.
ImU32 faded(ImU32 colour, float k)
{
    const auto channel = [&](int shift) {
        return static_cast<unsigned>(static_cast<float>((colour >> shift) & 0xff) * k + 0.5f);
    };
    return IM_COL32(channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT),
                    channel(IM_COL32_A_SHIFT));
}

} // namespace

void paint_face(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float size, hub::Hub& hub,
                const social::UserSummary& user, bool dim, float opacity)
{
    const float r = size / 2;
    const float k = (dim ? 0.55f : 1.0f) * opacity;
    // Asked for on each draw, so the picture replaces the initials as soon as a texture is
    // returned.
    const toolkit::Texture* picture = user.avatar_url ? ui::avatar_texture(ctx, hub, *user.avatar_url) : nullptr;
    if (picture) {
        const ImU32 tint = faded(ui::style::white, k);
        list->AddImageRounded(picture->id(), ImVec2(centre.x - r, centre.y - r), ImVec2(centre.x + r, centre.y + r),
                              ImVec2(0, 0), ImVec2(1, 1), tint, r);
        return;
    }
    list->AddCircleFilled(centre, r, faded(ui::style::accent, k), 32);
    const std::string letters = ui::initials(user.display_name.empty() ? std::string_view("?")
                                                                       : std::string_view(user.display_name));
    // Two fifths of the face, but at least 7: a 24 px face gets 9.6, a 16 px one gets 7.
    const toolkit::FontId font{ui::bold, std::max(size * 0.4f, 7.0f)};
    const ImVec2 extent = ui::text_size(ctx, letters, font);
    ui::paint_text(ctx, list, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), letters, font,
                   faded(ui::style::white, k));
}

} // namespace party
