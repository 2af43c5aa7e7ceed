#pragma once
// The friends pages' small widgets: the 42-point person row, the pill and round icon buttons,
// the count badge, section headings, and the one way drawing hands a social request on.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "main/actions.hpp"
#include "main/social_action.hpp"
#include "ui/friends/presence.hpp"
#include "ui/kit.hpp"

namespace hub {
class Hub;
}
namespace social {
struct Friends;
struct UserSummary;
}

namespace friends {

// Appends UiAction::Social carrying the action.
void push_social_action(launcher::Actions& actions, launcher::SocialAction action);

// The count, or "99+" from 100 on.
std::string count_text(std::int64_t count);
// A blue pill with the count, centred on `centre`.
void count_badge(const toolkit::Context& ctx, ImDrawList* painter, std::int64_t count, ImVec2 centre);

// A round 24 × 24 button centred on `centre`, with its tooltip.
ui::Response circle_icon_button(const toolkit::Context& ctx, std::string_view icon, std::string_view tooltip,
                                ImVec2 centre, ImGuiID id, ImU32 base);

// A pill whose right edge is at anchor.x, centred on anchor.y; a disabled one only hovers.
ui::Response pill_button(const toolkit::Context& ctx, std::string_view label, ImU32 colour, bool enabled,
                         ImVec2 anchor, ImGuiID id);

// The available width, narrowed to the text's width when the text is narrower.
float text_width_within(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float available);

// "TITLE  count" in the hint colour, after 6 points of space.
void section_heading(const toolkit::Context& ctx, std::string_view title, std::size_t count);

// The friends online and offline as places in the lists' friends, each in list order.
struct FriendGroups {
    std::optional<std::uint64_t> version; // of the lists they were made from (hub::VersionedFriends)
    std::vector<std::uint32_t> online;
    std::vector<std::uint32_t> offline;
};
// The groups of `lists`, at `version`: kept under `id` in the toolkit's memory and made again only
// when the version differs from the one they were made from (a list of 100,000 people is not
// walked on every frame).
const FriendGroups& friend_groups(const toolkit::Context& ctx, toolkit::Id id, const social::Friends& lists,
                                  std::uint64_t version);

// A person row at the cursor, full width and 42 points high, its presence line computed unless
// `override_line` is given; `reserved` is the room kept free at its right end.
ui::Response person_row(const toolkit::Context& ctx, const std::vector<launcher::LibraryEntry>& apps, const hub::Hub& hub,
                        const social::UserSummary& person, bool selected, float reserved,
                        const std::optional<PresenceLine>& override_line, ui::Actions& actions);

// How many of a person's featured badges fit beside a name `name_width` wide in `width`.
std::size_t badges_that_fit(std::size_t featured, float name_width, float width);

} // namespace friends
