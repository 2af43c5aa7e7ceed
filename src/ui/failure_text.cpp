/*
 * Turns an error's text into a readable sentence through the net layer and draws it as a label or
 * a tooltip. The label and the hover helper both end in the same tooltip, which splits the message
 * again itself, so callers pass on the raw text.
 */
#include "ui/failure_text.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "net/failure.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace ui {

namespace {

constexpr float tooltip_max_width = 420;
constexpr toolkit::FontId detail_font{toolkit::proportional, 12};

} // namespace

std::string failure_sentence(std::string_view message) { return net::shown_failure(message).sentence; }

float tooltip_wrap_width()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetIO().DisplaySize.x - 2 * (style.WindowPadding.x + style.DisplaySafeAreaPadding.x) -
                       2 * style.WindowBorderSize;
    // The lower bound keeps the wrap position positive, since ImGui reads a negative one as no
    // wrapping. A window with 276 px of room wraps at 276, one with 900 at 420.
    return std::clamp(room, 40.f, tooltip_max_width);
}

void failure_label(const toolkit::Context& ctx, std::string_view message, toolkit::FontId font, ImU32 color)
{
    const net::ShownFailure shown = net::shown_failure(message);
    const bool own_wrap = ImGui::GetCurrentWindow()->DC.TextWrapPos < 0;
    if (own_wrap) ImGui::PushTextWrapPos(0);
    label(ctx, styled_text_owned(shown.sentence, font, color));
    if (own_wrap) ImGui::PopTextWrapPos();
    // The hover test looks at the last item, so nothing may be submitted between the label and
    // this line.
    if (!shown.detail.empty() && ImGui::IsItemHovered()) failure_tooltip(ctx, message);
}

void failure_detail_on_hover(const toolkit::Context& ctx, std::string_view message)
{
    if (ImGui::IsItemHovered() && net::read_failure(message)) failure_tooltip(ctx, message);
}

void failure_tooltip(const toolkit::Context& ctx, std::string_view message)
{
    const net::ShownFailure shown = net::shown_failure(message);
    // EndTooltip may only follow a BeginTooltip that returned true.
    if (!ImGui::BeginTooltip()) return;
    ImGui::PushTextWrapPos(tooltip_wrap_width());
    ImGui::TextUnformatted(shown.sentence.data(), shown.sentence.data() + shown.sentence.size());
    if (!shown.detail.empty()) {
        ImGui::Dummy(ImVec2(0, 2));
        label(ctx, styled_text_owned(shown.detail, detail_font, style::text_secondary));
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace ui
