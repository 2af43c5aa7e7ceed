/*
 * Takes the presence text and the count badge from the friends pages and hands the results on in
 * the form the profile page uses.
 */
#include "ui/profile/people.hpp"

#include "records/jobs.hpp"
#include "social/people.hpp"
#include "ui/friends/presence.hpp"
#include "ui/friends/rows.hpp"

namespace profile {

PresenceLine presence_line(const social::UserSummary& user, const std::vector<launcher::LibraryEntry>& apps)
{
    friends::PresenceLine line = friends::presence_text(apps, user, friends::unix_now());
    return {std::move(line.text), line.colour};
}

ui::Response count_badge(const toolkit::Context& ctx, std::int64_t count)
{
    ui::Response r;
    // Comes before the hover test and the rectangle, which both read the last item submitted; the
    // badge is then painted at its centre.
    r.clicked = ImGui::InvisibleButton("new-comments", ImVec2(24, 24));
    r.hovered = ImGui::IsItemHovered();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    friends::count_badge(ctx, ImGui::GetWindowDrawList(), count, r.rect.center());
    return r;
}

} // namespace profile
