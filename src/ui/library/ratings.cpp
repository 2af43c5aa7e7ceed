/*
 * Reads review counts and playtime from the social hub and shapes them for the pages. Labels are
 * given while the hub's status is Reachable or Unreachable, whereas requests and store figures
 * depend on is_active. Each function copes with there being no hub, returning nothing or empty
 * figures. request_summaries queues the asking, and the other functions read what the hub holds at
 * that moment, so a label can appear some frames after the request.
 */
#include "ui/library/ratings.hpp"

#include <chrono>

#include "main/core_view.hpp"
#include "social/hub/hub.hpp"
#include "social/reviews.hpp"
#include "ui/kit.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"


namespace ratings {

namespace {

// Unreachable counts too, so summaries the hub still holds stay on screen while the server is
// away.
bool counts(hub::ServerStatus status)
{
    return status == hub::ServerStatus::Reachable || status == hub::ServerStatus::Unreachable;
}

std::optional<discover::ReviewCounts> to_counts(const std::optional<social::ReviewSummary>& summary)
{
    if (!summary) return std::nullopt;
    return discover::ReviewCounts{summary->positive, summary->total};
}

} // namespace

// Needed because IM_COL32 packs its channels in ImGui's own order. 0x11223344 becomes red 0x11,
// green 0x22, blue 0x33 and alpha 0x44.
ImU32 to_imgui(std::uint32_t rgba)
{
    return IM_COL32((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
}

std::optional<RatingLabel> summary_label(const launcher::CoreView& core, const std::string& id)
{
    const hub::Hub* hub = ui::social_hub(core);
    // Until a request has been answered, a missing summary means "not known yet"; passing it on
    // would claim that the app has no reviews.
    if (!hub || !counts(hub->status()) || !hub->summaries_answered()) return std::nullopt;
    return cover_label(to_counts(hub->review_summary(id)));
}

void summary_line(const toolkit::Context& ctx, ImDrawList* list, std::string_view text, ImU32 colour, float x, float y)
{
    constexpr float max_width = 184;
    const toolkit::FontId label_font = ui::semibold_font(12);
    const toolkit::FontId count_font{toolkit::proportional, 12};
    // "Very Positive (1234)" splits into "Very Positive" and "1234)", whose bracket is stripped
    // below. Text without " (" is all label.
    const std::size_t split = text.find(" (");
    const std::string_view label = text.substr(0, split);
    const std::string shown_label = ui::cut_text(ctx, label, label_font, max_width);
    ui::paint_text(ctx, list, ImVec2(x, y), shown_label, label_font, colour);
    // A label that had to be cut has used up the row, so no count follows its ellipsis.
    if (split == std::string_view::npos || shown_label != label) return;
    std::string_view number = text.substr(split + 2);
    while (!number.empty() && number.back() == ')') number.remove_suffix(1);
    const float used = ui::text_size(ctx, label, label_font).x;
    const std::string rest = ui::cut_text(ctx, std::string("  ") + std::string(number), count_font, max_width - used);
    ui::paint_text(ctx, list, ImVec2(x + used, y), rest, count_font, ui::style::text_dim);
}

std::optional<RatingLabel> review_summary_label(const launcher::CoreView& core, const std::string& id)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub || !counts(hub->status())) return std::nullopt;
    return carousel_label(to_counts(hub->review_summary(id)));
}

} // namespace ratings

namespace reviews {

std::optional<social::ReviewSummary> summary_for(const launcher::CoreView& core, const std::string& id)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub) return std::nullopt;
    const hub::ServerStatus status = hub->status();
    if (status != hub::ServerStatus::Reachable && status != hub::ServerStatus::Unreachable) return std::nullopt;
    return hub->review_summary(id);
}

} // namespace reviews

namespace library {

void request_summaries(const launcher::CoreView& core, const std::vector<std::string>& ids,
                       const toolkit::Context& ctx, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub || !hub->is_active()) return;
    ui::want(actions, hub->review_summaries_wanted(ids));
    // ImGui pages may stay undrawn without input; this wakes an idle page after five minutes so
    // that the hub is asked again.
    ctx.request_repaint_after(std::chrono::seconds(300));
}

discover::SocialFigures social_figures(const launcher::CoreView& core, const std::string& id)
{
    discover::SocialFigures figures;
    const hub::Hub* hub = ui::social_hub(core);
    // A figure the hub lacks stays unset, which keeps "unknown" apart from a real zero.
    if (!hub || !hub->is_active()) return figures;
    if (auto played = hub->played(id)) figures.played = played->playtime_secs;
    if (auto summary = hub->review_summary(id)) figures.reviews = discover::ReviewCounts{summary->positive, summary->total};
    return figures;
}

} // namespace library
