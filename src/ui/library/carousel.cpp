#include "ui/library/carousel.hpp"
#include "ui/library/ratings.hpp"

// Sections: slides and calls to action; text and buttons; painting one slide; the frame.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "discover/ratings.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "ui/library/view.hpp"
#include "ui/art/paint.hpp"
#include "ui/art_cache.hpp"
#include "playtime/playtime.hpp"
#include "ui/app_icon.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "main/app_action_state.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/picture.hpp"
#include "util/text.hpp"

namespace carousel {
namespace {

using ui::style::from_premultiplied;

constexpr float corner_radius = 12;

ImU32 white(int alpha) { return ui::style::with_alpha(ui::style::white, static_cast<unsigned>(alpha)); }

// 14 % toward opaque white, as every hover of the slide does.
ImU32 hover_mix(ImU32 color) { return ui::style::blend(color, ui::style::white, 0.14); }


double seconds(toolkit::Memory::Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The id of (name, number) under the current id stack.
ImGuiID child_id(const char* name, int number)
{
    ImGui::PushID(name);
    ImGui::PushID(number);
    ImGuiID id = ImGui::GetID("hit");
    ImGui::PopID();
    ImGui::PopID();
    return id;
}

bool interact(ImGuiID id, toolkit::Rect rect, bool* hovered)
{
    ImRect bb(rect.min, rect.max);
    bool held = false;
    *hovered = false;
    if (!ImGui::ItemAdd(bb, id)) return false;
    return ImGui::ButtonBehavior(bb, id, hovered, &held);
}

ImU32 badge_fill(const discover::NewsBadge& badge)
{
    switch (badge.kind) {
    case discover::NewsBadge::Kind::New:
        return ui::style::success;
    case discover::NewsBadge::Kind::Updated:
        return ui::style::accent;
    case discover::NewsBadge::Kind::Version:
        break;
    }
    return ui::style::scrim(160);
}

float text_inset(bool several) { return several ? 64.f : 36.f; }

// Where the cover card of a wide slide stands (also where the text must stop short of).
toolkit::Rect cover_card_rect(toolkit::Rect slide, bool several)
{
    float height = slide.height() - 56;
    float width = height * 184 / 246;
    float right = slide.max.x - text_inset(several) - 8;
    float top = slide.min.y + 28;
    return {ImVec2(right - width, top), ImVec2(right, top + height)};
}

float text_width(toolkit::Rect slide, bool several)
{
    float left = slide.min.x + text_inset(several);
    float width = 520;
    if (slide.width() >= 620) width = std::min(width, cover_card_rect(slide, several).min.x - 36 - left);
    return std::max(width, 0.f);
}

// The texture cropped to fill `rect`, tinted (the tint's alpha fades it).
void paint_fill_tinted(ImDrawList* list, toolkit::Rect rect, const toolkit::Texture& texture, ImU32 tint)
{
    if (texture.width() <= 0 || texture.height() <= 0) return;
    ui::UvWindow uv = ui::image_fill_uv(texture.size(), ImVec2(rect.width(), rect.height()));
    list->AddImage(texture.id(), rect.min, rect.max, uv.min, uv.max, tint);
}

void paint_corner_fans(ImDrawList* list, toolkit::Rect rect)
{
    // Triangles from each corner point over the arc; the fill's anti-aliased fringe would leave
    // a light seam along every triangle edge.
    ImDrawListFlags flags = list->Flags;
    list->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    struct Corner {
        ImVec2 point, centre;
        float from;
    };
    const float r = corner_radius;
    const Corner corners[] = {
        {rect.min, ImVec2(rect.min.x + r, rect.min.y + r), std::numbers::pi_v<float>},
        {ImVec2(rect.max.x, rect.min.y), ImVec2(rect.max.x - r, rect.min.y + r), 1.5f * std::numbers::pi_v<float>},
        {rect.max, ImVec2(rect.max.x - r, rect.max.y - r), 0},
        {ImVec2(rect.min.x, rect.max.y), ImVec2(rect.min.x + r, rect.max.y - r), 0.5f * std::numbers::pi_v<float>},
    };
    constexpr int steps = 8;
    for (const Corner& c : corners) {
        for (int i = 0; i < steps; ++i) {
            float a0 = c.from + std::numbers::pi_v<float> / 2 * static_cast<float>(i) / steps;
            float a1 = c.from + std::numbers::pi_v<float> / 2 * static_cast<float>(i + 1) / steps;
            list->AddTriangleFilled(c.point, ImVec2(c.centre.x + std::cos(a0) * r, c.centre.y + std::sin(a0) * r),
                                    ImVec2(c.centre.x + std::cos(a1) * r, c.centre.y + std::sin(a1) * r),
                                    ui::style::background);
        }
    }
    list->Flags = flags;
}

void paint_arrow(ImDrawList* list, ImVec2 centre, bool left, float h, bool hovered)
{
    float alpha = (0.45f + 0.55f * h) * (hovered ? 210.f : 150.f);
    list->AddCircleFilled(centre, 18, ui::style::scrim(static_cast<unsigned>(std::lround(alpha))));
    float s = left ? 1.f : -1.f;
    const ImVec2 chevron[] = {ImVec2(centre.x + 3 * s, centre.y - 6), ImVec2(centre.x - 3 * s, centre.y),
                              ImVec2(centre.x + 3 * s, centre.y + 6)};
    list->AddPolyline(chevron, 3, white(static_cast<int>(std::lround((0.5f + 0.5f * h) * 255))), 0, 2.2f);
}

ImVec2 dot_centre(toolkit::Rect rect, std::size_t j, std::size_t n)
{
    float offset = (static_cast<float>(j) - static_cast<float>(n - 1) / 2) * 20;
    return ImVec2(rect.center().x + offset, rect.max.y - 14);
}

// The first point of the slide change after `q` (0 → 1) at which the eased offset, `span`
// pixels in all, has moved `pixels` whole pixels or more from where it is at `q`; 1 when it does
// not before the end.
double next_step(double q, double span, long pixels)
{
    const auto pixel = [&](double at) { return std::lround(eased(at) * std::abs(span)); };
    const long from = pixel(q);
    if (pixel(1) - from < pixels) return 1;
    double lo = q, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (pixel(mid) - from < pixels ? lo : hi) = mid;
    }
    return hi;
}

double next_whole_pixel(double q, double span) { return next_step(q, span, 1); }

// The slowest a slide change is shown: where the ease is slow, a frame waits until the slides
// have moved a sixteenth of their way (the middle of the change moves twice that a frame at
// 60 frames a second) or for 1/30 s, whichever comes first. Frames at the display's rate there
// would each move the slides by a few pixels, and cost what a frame costs.
constexpr long steps_per_span = 16;
constexpr double slowest_frame_seconds = 1.0 / 30;

toolkit::Rect around(ImVec2 centre, float w, float h)
{
    return {ImVec2(centre.x - w / 2, centre.y - h / 2), ImVec2(centre.x + w / 2, centre.y + h / 2)};
}

} // namespace

// ---- Slides and calls to action -----------------------------------------------------------

std::vector<Slide> slides(const launcher::CoreView& core, std::int64_t now)
{
    std::vector<std::vector<gitlab::Build>> builds;
    builds.reserve(core.apps.size());
    for (const auto& entry : core.apps) builds.push_back(entry.builds);
    auto summaries = discover::build_summaries(builds);
    std::vector<Slide> out;
    for (auto& [index, badge] : discover::new_and_updated(summaries, now)) out.push_back({index, std::move(badge)});
    return out;
}

CallToAction slide_action(const launcher::CoreView& core, std::size_t index)
{
    launcher::AppFacts facts = launcher::app_facts(core, index);
    // A stop under way counts only while the game still runs.
    if (!facts.running) facts.stopping = false;
    const launcher::AppActionState now = launcher::app_action_state(facts);
    using Verb = launcher::AppActionState::Verb;
    // Only a free app gets a call to act; a running or busy one is only shown.
    if (now.action && now.verb == Verb::update) return {"Update", ui::style::accent, *now.action};
    if (now.action && now.verb == Verb::install) return {"Install", ui::style::accent, *now.action};
    if (now.action && now.verb == Verb::play) return {"▶  Play", ui::style::success, *now.action};
    return {"View", ui::style::hover, std::nullopt};
}

double eased(double q)
{
    q = std::clamp(q, 0.0, 1.0);
    if (q < 0.5) return 4 * q * q * q;
    double t = 2 - 2 * q;
    return 1 - t * t * t / 2;
}

// ---- Text and buttons ---------------------------------------------------------------------

std::pair<ImVec2, toolkit::Rect> button_rect(const toolkit::Context& ctx, std::string_view text, float left, float top)
{
    ImVec2 size = ui::text_size(ctx, text, ui::semibold_font(14.5f));
    float width = std::max(size.x + 36, 110.f);
    return {size, toolkit::Rect{ImVec2(left, top), ImVec2(left + width, top + 38)}};
}

void gradient_rect(ImDrawList* list, toolkit::Rect rect, ImU32 left, ImU32 right)
{
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const toolkit::Vertex vertices[] = {
        {rect.min, {}, left},
        {ImVec2(rect.max.x, rect.min.y), {}, right},
        {rect.max, {}, right},
        {ImVec2(rect.min.x, rect.max.y), {}, left},
    };
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    toolkit::add_colored_mesh(list, vertices, indices);
}

std::vector<std::string> text_section(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font,
                                      float width, std::size_t max_lines)
{
    std::vector<std::string> lines;
    if (max_lines == 0) return lines;
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < text.size();) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\t' || text[pos] == '\r'))
            ++pos;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\n' && text[pos] != '\t' && text[pos] != '\r')
            ++pos;
        if (pos > start) words.push_back(text.substr(start, pos - start));
    }
    std::size_t next = 0;
    while (next < words.size() && lines.size() < max_lines) {
        std::string line(words[next++]);
        while (next < words.size()) {
            std::string longer = line + " " + std::string(words[next]);
            if (!ui::text_fits(ctx, longer, font, width)) break;
            line = std::move(longer);
            ++next;
        }
        if (lines.size() + 1 == max_lines && next < words.size()) {
            // The last line takes the rest of the text and is cut where it no longer fits.
            for (; next < words.size(); ++next) line += " " + std::string(words[next]);
        }
        lines.push_back(ui::text_fits(ctx, line, font, width) ? line : ui::fit_text(ctx, line, font, width));
    }
    return lines;
}

// ---- Painting one slide -------------------------------------------------------------------

void draw_slide(const launcher::CoreView& core, const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect,
                const Slide& slide, ButtonLook look, bool several, ImVec2 parallax)
{
    if (slide.app >= core.apps.size()) return;
    const auto& entry = core.apps[slide.app];
    const float inset = text_inset(several);
    const float left = rect.min.x + inset;
    const float width = text_width(rect, several);
    const float text_right = left + width;

    // Art.
    const toolkit::Texture* hero = ui::art_texture(ctx, entry, art::ArtKind::Hero);
    const toolkit::Texture* cover = ui::art_texture(ctx, entry, art::ArtKind::Cover);
    if (hero) {
        // The banner tilts with the pointer, its near parts moving more than its far ones.
        art::paint_cover(list, ctx, rect, entry, *hero, parallax.x, parallax.y, 0.5f);
    } else if (cover) {
        float k_big = std::max(rect.height() * 0.06f, 8.f);
        for (int k = 1; k <= 12; ++k) {
            float r = k % 2 == 0 ? k_big : k_big / 2;
            float angle = static_cast<float>(k) / 12 * 2 * std::numbers::pi_v<float>;
            float dx = std::cos(angle) * r, dy = std::sin(angle) * r;
            toolkit::Rect copy{ImVec2(rect.min.x - k_big + dx, rect.min.y - k_big + dy),
                               ImVec2(rect.max.x + k_big + dx, rect.max.y + k_big + dy)};
            paint_fill_tinted(list, copy, *cover, white(255 / (k + 1)));
        }
        list->AddRectFilled(rect.min, rect.max, ui::style::scrim(120));
        if (rect.width() >= 620) {
            toolkit::Rect card = cover_card_rect(rect, several);
            toolkit::paint_shadow(list, card.min, card.max, 8, {ImVec2(0, 10), 30, 0, ui::style::scrim(150)});
            ui::UvWindow uv = ui::image_fill_uv(cover->size(), ImVec2(card.width(), card.height()));
            list->AddImageRounded(cover->id(), card.min, card.max, uv.min, uv.max, ui::style::white, 8);
        }
    } else {
        ui::paint_image_fill(list, rect, ui::placeholder_texture(ctx, entry), 0);
        std::string initials = ui::initials(entry.app.name);
        toolkit::FontId font = ui::bold_font(150);
        ImVec2 size = ui::text_size(ctx, initials, font);
        ui::paint_text(ctx, list, ImVec2(rect.max.x - 104 - size.x, rect.center().y - size.y / 2), initials, font,
                       from_premultiplied(30, 30, 30, 30));
    }

    // Shading, so the white text reads on any art.
    list->AddRectFilled(rect.min, rect.max, from_premultiplied(4, 4, 4, 60));
    float split = rect.min.x + 0.55f * (text_right - rect.min.x);
    float fade_end = std::min(text_right + 0.2f * rect.width(), rect.max.x);
    gradient_rect(list, {rect.min, ImVec2(split, rect.max.y)}, from_premultiplied(15, 15, 17, 235),
                  from_premultiplied(13, 13, 14, 200));
    gradient_rect(list, {ImVec2(split, rect.min.y), ImVec2(fade_end, rect.max.y)}, from_premultiplied(13, 13, 14, 200),
                  ui::style::transparent);
    ui::vertical_gradient(list, {ImVec2(rect.min.x, rect.center().y), rect.max}, ui::style::transparent,
                          from_premultiplied(11, 11, 12, 170));

    // Texts, from the buttons upwards.
    ui::paint_text(ctx, list, ImVec2(left, rect.min.y + 24), "NEW & UPDATED", ui::semibold_font(11.5f), white(150));
    const float buttons_top = rect.max.y - 68;
    float above = buttons_top - 16;
    std::string description(util::trim(entry.app.description));
    if (!description.empty()) {
        toolkit::FontId font{toolkit::proportional, 14};
        auto lines = text_section(ctx, description, font, width, rect.height() >= 270 ? 2 : 1);
        float line_height = ui::text_size(ctx, "Ag", font).y;
        float top = above - line_height * static_cast<float>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            ui::paint_text(ctx, list, ImVec2(left, top + line_height * static_cast<float>(i)), lines[i], font,
                           white(200));
        above = top - 8;
    }
    toolkit::FontId title_font = ui::bold_font(32);
    std::string title = ui::fit_text(ctx, entry.app.name, title_font, width);
    std::string_view measured = title.empty() ? std::string_view("Ag") : std::string_view(title);
    ImVec2 title_size = ui::text_size(ctx, measured, title_font);
    float title_top = above - title_size.y;
    ui::paint_text(ctx, list, ImVec2(left, title_top), title, title_font, ui::style::white);

    std::string badge = discover::badge_text(slide.badge);
    if (!badge.empty()) {
        toolkit::FontId font = ui::bold_font(11);
        ImVec2 size = ui::text_size(ctx, badge, font);
        toolkit::Rect pill{ImVec2(left, title_top - 8 - size.y - 8), ImVec2(left + size.x + 16, title_top - 8)};
        list->AddRectFilled(pill.min, pill.max, badge_fill(slide.badge), 5);
        ui::paint_text(ctx, list, ImVec2(pill.min.x + 8, pill.min.y + 4), badge, font, ui::style::white);
        if (auto rating = ratings::review_summary_label(core, entry.app.id)) {
            toolkit::FontId rating_font = ui::semibold_font(13);
            ImVec2 rs = ui::text_size(ctx, rating->text, rating_font);
            std::uint32_t c = rating->colour;
            ui::paint_text(ctx, list, ImVec2(pill.max.x + 12, pill.center().y - rs.y / 2), rating->text, rating_font,
                           IM_COL32(c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        }
    }

    // Buttons.
    CallToAction cta = slide_action(core, slide.app);
    auto [cta_text, cta_rect] = button_rect(ctx, cta.text, left, buttons_top);
    toolkit::FontId button_font = ui::semibold_font(14.5f);
    list->AddRectFilled(cta_rect.min, cta_rect.max, look.cta_hovered ? hover_mix(cta.fill) : cta.fill, 8);
    ui::paint_text(ctx, list, ImVec2(cta_rect.center().x - cta_text.x / 2, cta_rect.center().y - cta_text.y / 2),
                   cta.text, button_font, ui::style::white);
    if (cta.action) {
        auto [more_text, more_rect] = button_rect(ctx, "Details", cta_rect.max.x + 10, buttons_top);
        ImU32 fill = from_premultiplied(28, 28, 28, 28);
        list->AddRectFilled(more_rect.min, more_rect.max, look.more_hovered ? hover_mix(fill) : fill, 8);
        ui::paint_text(ctx, list,
                       ImVec2(more_rect.center().x - more_text.x / 2, more_rect.center().y - more_text.y / 2),
                       "Details", button_font, ui::style::white);
    }
    if (const auto* downloading = std::get_if<launcher::InstallJob::Downloading>(&entry.job.state)) {
        std::string line = fmt::format("Downloading {}", ui::percent_text(downloading->fraction));
        toolkit::FontId font{toolkit::proportional, 13};
        ImVec2 size = ui::text_size(ctx, line, font);
        ui::paint_text(ctx, list, ImVec2(cta_rect.max.x + 14, cta_rect.center().y - size.y / 2), line, font,
                       white(200));
    }
}

// ---- The frame ----------------------------------------------------------------------------

bool draw(State& state, const library::View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const launcher::CoreView& core = view.core;
    // Every app's builds are looked through when the catalogue, the state or the minute changes,
    // not on every frame.
    const std::int64_t unix_now = playtime::now_secs();
    if (library::ListKey key = library::list_key(core, view.search, view.filters, unix_now);
        !state.slides_key || !(*state.slides_key == key)) {
        state.slides = slides(core, unix_now);
        state.slides_key = std::move(key);
    }
    const std::vector<Slide>& list_of_slides = state.slides;
    if (list_of_slides.empty()) return false;

    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    const float height = std::clamp(width * 0.34f, 240.f, 320.f);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    toolkit::Rect rect{pos, ImVec2(pos.x + width, pos.y + height)};
    ImGui::ItemSize(ImVec2(width, height));

    const double now = seconds(ctx.memory().frame_time());
    if (!state.last_time) state.last_time = now;
    const std::size_t n = list_of_slides.size();
    const bool several = n > 1;
    const std::size_t c = state.current % n;

    ImGui::PushID("new-and-updated");
    const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(rect.min, rect.max);
    // The pointer over the slide, also under a popup or tooltip above it: the slide never turns
    // beneath it.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool pointer_on = ImGui::IsMousePosValid(&mouse) && rect.contains(mouse);
    const float h = ctx.animate_bool(ImGui::GetID("hover"), hovered, 0.15f);
    const bool animating = now - state.switched_at < transition_seconds;
    if (several && !pointer_on && !animating) {
        // Real time counts, also the time the window slept until the slide was due; the cap
        // only keeps one long frame in the middle of a slide from skipping past its due time.
        const double elapsed = std::max(now - *state.last_time, 0.0);
        state.shown_for += std::min(elapsed, std::max(slide_seconds - state.shown_for, max_frame_gap));
    }
    state.last_time = now;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !hovered) state.focused = false;

    // A switch: target and direction; the later rules override the earlier ones.
    std::optional<std::pair<std::size_t, float>> switch_to;
    if (several && (state.focused || (hovered && !ImGui::GetIO().WantTextInput))) {
        if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, false)) switch_to = {{(c + n - 1) % n, -1.f}};
        else if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, false)) switch_to = {{(c + 1) % n, 1.f}};
    }
    if (!switch_to && several && !pointer_on && state.shown_for >= slide_seconds) switch_to = {{(c + 1) % n, 1.f}};

    // Controls over the slide come before the area itself, so they take the pointer first.
    const float mid = rect.center().y;
    const ImVec2 arrow_centres[] = {ImVec2(rect.min.x + 32, mid), ImVec2(rect.max.x - 32, mid)};
    bool arrow_hovered[2] = {false, false};
    if (several) {
        for (int side = 0; side < 2; ++side) {
            ImGuiID id = child_id("arrow", side);
            if (interact(id, around(arrow_centres[side], 36, 36), &arrow_hovered[side])) {
                state.focused = true;
                switch_to = side == 0 ? std::pair{(c + n - 1) % n, -1.f} : std::pair{(c + 1) % n, 1.f};
            }
            if (arrow_hovered[side]) ImGui::SetTooltip("%s", side == 0 ? "Previous" : "Next");
        }
        for (std::size_t j = 0; j < n; ++j) {
            ImGuiID id = child_id("dot", static_cast<int>(j));
            bool dot_hovered = false;
            if (interact(id, around(dot_centre(rect, j, n), 20, 18), &dot_hovered) && j != c) {
                state.focused = true;
                switch_to = {{j, c < j ? 1.f : -1.f}};
            }
        }
    }

    const Slide& shown = list_of_slides[c];
    const float left = rect.min.x + text_inset(several);
    CallToAction cta = slide_action(core, shown.app);
    toolkit::Rect cta_rect = button_rect(ctx, cta.text, left, rect.max.y - 68).second;
    ButtonLook look;
    ImGuiID cta_id = child_id("cta", static_cast<int>(shown.app));
    bool cta_clicked = interact(cta_id, cta_rect, &look.cta_hovered);
    bool more_clicked = false;
    if (cta.action) {
        toolkit::Rect more_rect = button_rect(ctx, "Details", cta_rect.max.x + 10, rect.max.y - 68).second;
        ImGuiID more_id = child_id("more", static_cast<int>(shown.app));
        more_clicked = interact(more_id, more_rect, &look.more_hovered);
    }
    bool area_hovered = false;
    bool area_clicked = interact(ImGui::GetID("area"), rect, &area_hovered);

    if (switch_to) {
        state.previous = c;
        state.current = switch_to->first;
        state.direction = switch_to->second;
        // The change starts where the slides have moved by their first whole pixel: the frame
        // of the change itself would otherwise show the banner as it stood.
        const double span = width * ImGui::GetIO().DisplayFramebufferScale.x;
        state.switched_at = now - next_whole_pixel(0, span) * transition_seconds;
        state.shown_for = 0;
    } else if (animating) {
        // A click while the slides move could meet either one: it does nothing.
    } else if (cta_clicked) {
        actions.push_back(cta.action ? *cta.action : ui::UiAction::OpenApp{core.apps[shown.app].app.id});
    } else if (more_clicked || area_clicked) {
        actions.push_back(ui::UiAction::OpenApp{core.apps[shown.app].app.id});
    }

    // Paint.
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->PushClipRect(rect.min, rect.max, true);
    // While the slides move, this is all that changes on the page.
    toolkit::AnimatedArea sliding(draw_list);
    const double e = eased((now - state.switched_at) / transition_seconds);
    const std::size_t current = state.current % n;
    // Each slide is painted once for the whole change and then moved as one picture: its layers
    // of art, shades and text cost their pixels once, not on every frame.
    const auto slide_picture = [&](const Slide& slide, float dx) {
        toolkit::draw_picture(ctx, draw_list, {ImGui::GetID("slides"), slide.app}, rect, ImVec2(dx, 0),
                              ui::style::background, [&](ImDrawList* into, toolkit::Rect at) {
                                  draw_slide(core, ctx, into, at, slide, {}, several, ImVec2(0, 0));
                              });
    };
    if (e < 1) {
        float offset = static_cast<float>(e) * state.direction * width;
        slide_picture(list_of_slides[state.previous % n], -offset);
        slide_picture(list_of_slides[current], state.direction * width - offset);
        // The next frame once the slides have moved by a step (steps_per_span) or after the
        // slowest frame time, and never before they moved a whole pixel (their pictures stand
        // on whole pixels: a frame sooner would show the same); as soon as the loop's frame cap
        // lets it. A deadline, not a wake-up event, which would be answered with one more frame.
        const double elapsed = now - state.switched_at;
        const double span = width * ImGui::GetIO().DisplayFramebufferScale.x;
        const double q = elapsed / transition_seconds;
        const double pixel_at = next_whole_pixel(q, span) * transition_seconds;
        const long step = std::max(1L, std::lround(span / steps_per_span));
        const double step_at = next_step(q, span, step) * transition_seconds;
        const double next = std::max(pixel_at, std::min(step_at, elapsed + slowest_frame_seconds));
        const auto wait = std::chrono::duration<double>(std::max(next - elapsed, 0.0));
        ctx.request_repaint_after(std::chrono::ceil<toolkit::Context::Clock::duration>(wait));
    } else {
        ButtonLook live = current == c ? look : ButtonLook{};
        const ImVec2 parallax = ui::banner_pointer_offset(ctx, rect);
        const toolkit::PictureId picture{ImGui::GetID("slides"), list_of_slides[current].app};
        if (live == ButtonLook{} && parallax.x == 0 && parallax.y == 0 && toolkit::picture_held(ctx, picture)) {
            // Untouched, the slide that came in looks as its picture does: the frame that ends a
            // change shows that, instead of painting every layer of the slide again.
            slide_picture(list_of_slides[current], 0);
        } else {
            // The pictures wait for the next change; they go when the banner is no longer drawn.
            toolkit::keep_pictures(ctx, ImGui::GetID("slides"));
            draw_slide(core, ctx, draw_list, rect, list_of_slides[current], live, several, parallax);
        }
    }
    paint_corner_fans(draw_list, rect);
    if (several) {
        paint_arrow(draw_list, arrow_centres[0], true, h, arrow_hovered[0]);
        paint_arrow(draw_list, arrow_centres[1], false, h, arrow_hovered[1]);
        for (std::size_t j = 0; j < n; ++j) {
            ImVec2 centre = dot_centre(rect, j, n);
            if (j == current) {
                toolkit::Rect pill = around(centre, 18, 6);
                draw_list->AddRectFilled(pill.min, pill.max, ui::style::white, 3);
            } else {
                toolkit::Rect dot = around(centre, 6, 6);
                draw_list->AddRectFilled(dot.min, dot.max, white(110), 3);
            }
        }
    }
    if (state.focused)
        draw_list->AddRect(ImVec2(rect.min.x + 1, rect.min.y + 1), ImVec2(rect.max.x - 1, rect.max.y - 1),
                           ui::style::accent, corner_radius, 0, 2);
    sliding.end();
    draw_list->PopClipRect();

    if (several && !pointer_on) {
        // The frame at the slide's due time; while sliding the frames come anyway.
        auto wait = std::chrono::duration<double>(std::max(slide_seconds - state.shown_for, 0.0));
        ctx.request_repaint_after(std::chrono::ceil<toolkit::Context::Clock::duration>(wait));
    }
    ImGui::PopID();
    return true;
}

} // namespace carousel
