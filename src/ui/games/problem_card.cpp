/*
 * Draws the card for a failed job and words the messages for an app without a build for this
 * machine. The card lays out its content first and paints the panel behind it afterwards, once the
 * height is known. The two text functions are pure: they scan the list of builds and share one
 * test, whether Linux builds exist only for other CPUs, so that heading and sentence agree on when
 * to name a CPU.
 */
#include "ui/games/problem_card.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "main/server_info_slot.hpp"
#include "records/jobs.hpp"
#include "platform/platform.hpp"
#include "ui/failure_text.hpp"
#include "ui/help/help.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace games {
namespace {

// The widest the page's cards get (the changes since the installed version, lobbies, leaderboards,
// reviews): the body's column.
constexpr float column_width = 760;

// Fixes the order of names in the sentence, whatever the order of the builds, and lists each
// system once however many builds it has.
constexpr std::array<platform::Os, 3> os_order = {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux};
constexpr std::array<platform::Cpu, 3> cpu_order = {platform::Cpu::X64, platform::Cpu::Arm64,
                                                    platform::Cpu::Universal};

bool has_build(const std::vector<gitlab::Build>& builds, platform::Os os)
{
    return std::any_of(builds.begin(), builds.end(), [&](const gitlab::Build& b) { return b.os == os; });
}

// The CPU must match exactly: a Universal build does not count as X64 or Arm64.
bool has_build(const std::vector<gitlab::Build>& builds, platform::Os os, platform::Cpu cpu)
{
    return std::any_of(builds.begin(), builds.end(),
                       [&](const gitlab::Build& b) { return b.os == os && b.cpu == cpu; });
}

// Linux builds exist, none of them for this machine's CPU.
bool linux_only_elsewhere(const std::vector<gitlab::Build>& builds)
{
    // On an X64 Linux machine, a single Linux Arm64 build gives true; adding a Linux X64 build
    // makes it false, and so does having no Linux build.
    return has_build(builds, platform::Os::Linux) &&
           !has_build(builds, platform::this_machine.os, platform::this_machine.cpu);
}

} // namespace

void problem_card(const toolkit::Context& ctx, std::string_view message, const launcher::LibraryEntry& entry,
                  const launcher::ServerInfo& server_info, ui::Actions& actions)
{
    constexpr float margin = 14;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The lower bound of 29 px leaves one pixel between the two margins, so the wrap width below
    // stays positive.
    const float width = std::max(std::min(ImGui::GetContentRegionAvail().x, column_width), 2 * margin + 1);
    // The panel's height is known only after the text has wrapped, yet it must lie beneath the
    // text. So the content goes into channel 1 now, the panel into channel 0 later, and the merge
    // puts channel 0 first.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
    ImGui::BeginGroup();
    // Wrap positions are relative to the window, unlike the screen coordinates used for the
    // rectangle.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * margin);
    ui::failure_label(ctx, message, {toolkit::proportional, 14}, ui::style::danger);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
    help::contact_support_button(server_info, ctx, fmt::format("Problem with {}", entry.app.name), std::string(message),
                                 actions);
    ImGui::EndGroup();
    // The last item is now the whole group, so its lower edge covers both the message and the
    // button.
    const ImVec2 end(start.x + width, ImGui::GetItemRectMax().y + margin);
    list->ChannelsSetCurrent(0);
    list->AddRectFilled(start, end, ui::style::from_premultiplied(36, 14, 13, 38), 8);
    list->AddRect(start, end, ui::style::from_premultiplied(96, 38, 35, 102), 8, 0, 1);
    list->ChannelsMerge();
    // Going back and submitting one dummy of the card's size makes the layout count the margins
    // too, so the next section starts below the panel.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, end.y - start.y));
}

std::string builds_elsewhere_text(const std::vector<gitlab::Build>& builds)
{
    std::vector<std::string> names;
    for (platform::Os os : os_order) {
        if (!has_build(builds, os)) continue;
        // For an X64 Linux machine with builds for Windows and Linux Arm64, Windows is added by
        // its system name and Linux once per CPU found.
        if (os == platform::Os::Linux && linux_only_elsewhere(builds)) {
            for (platform::Cpu cpu : cpu_order) {
                if (has_build(builds, os, cpu)) names.push_back(platform::target_label(os, cpu));
            }
        } else {
            names.emplace_back(platform::os_label(os));
        }
    }
    std::string joined;
    for (const auto& name : names) {
        // Every name after the first is preceded by "and", so three names read "macOS and Windows
        // and Linux".
        if (!joined.empty()) joined += " and ";
        joined += name;
    }
    return fmt::format("There are builds for {}.", joined);
}

std::string not_available_heading(const std::vector<gitlab::Build>& builds)
{
    const std::string target = linux_only_elsewhere(builds)
                                   ? platform::target_label(platform::this_machine.os, platform::this_machine.cpu)
                                   : std::string("Linux");
    return fmt::format("Not available for {} yet", target);
}

} // namespace games
