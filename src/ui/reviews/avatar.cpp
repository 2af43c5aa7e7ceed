#include "ui/reviews/avatar.hpp"

#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/kit.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace reviews {

social::UserSummary freshest(hub::Hub& hub, const social::UserSummary& user)
{
    if (auto known = hub.user(user.id)) return *known;
    return user;
}

void paint_avatar(const toolkit::Context& ctx, ImDrawList* list, hub::Hub& hub, ImVec2 centre, float diameter,
                  const social::UserSummary& user)
{
    const float r = diameter / 2;
    const ImVec2 min(centre.x - r, centre.y - r), max(centre.x + r, centre.y + r);
    const toolkit::Texture* picture = user.avatar_url ? ui::avatar_texture(ctx, hub, *user.avatar_url) : nullptr;
    if (picture && picture->id()) {
        list->AddImageRounded(picture->id(), min, max, ImVec2(0, 0), ImVec2(1, 1), ui::style::white, r);
        return;
    }
    list->AddCircleFilled(centre, r, ui::style::accent, 32);
    std::string letter;
    const std::string_view name = util::trim(user.display_name.empty() ? user.username : user.display_name);
    if (!name.empty()) {
        std::size_t pos = 0;
        util::decode_utf8(name, pos);
        letter = util::to_upper(name.substr(0, pos));
    }
    const toolkit::FontId font = ui::semibold_font(diameter * 0.42f);
    const ImVec2 size = ui::text_size(ctx, letter, font);
    ui::paint_text(ctx, list, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), letter, font, ui::style::white);
}

} // namespace reviews
