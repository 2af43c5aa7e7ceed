// The HQ page and its sidebar entry.
//
// Sections: the sidebar entry; the page and its states; the dev log and its posts.

#include "ui/hq/page.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "main/app.hpp"
#include "playtime/texts.hpp"
#include "social/hub/hq_state.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/hq/card.hpp"
#include "ui/hq/pieces.hpp"
#include "ui/social_hub.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/style.hpp"
#include "ui/whats_new/window.hpp"
#include "ui/text_block.hpp"

namespace hq {

namespace {

namespace style = ui::style;
void text_line(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour)
{
    ui::label(ctx, ui::styled_text(text, font, colour));
}

} // namespace

// ---- the sidebar entry --------------------------------------------------------------------

void paint_nav_icon(ImDrawList* list, ImVec2 c, ImU32 colour)
{
    // The corners run clockwise on screen, from the narrow left edge to the wide right one.
    // ImGui's convex fill needs the outline in this order for its smoothed edges.
    const ImVec2 horn[4] = {ImVec2(c.x - 3, c.y - 2.5f), ImVec2(c.x + 5, c.y - 7), ImVec2(c.x + 5, c.y + 7),
                            ImVec2(c.x - 3, c.y + 2.5f)};
    list->AddConvexPolyFilled(horn, 4, colour);
    list->AddRectFilled(ImVec2(c.x - 7, c.y - 2.5f), ImVec2(c.x - 2.5f, c.y + 2.5f), colour, 1);
    list->AddLine(ImVec2(c.x - 5, c.y + 2.5f), ImVec2(c.x - 3.5f, c.y + 7), colour, 2);
}

// One invisible button takes up the row and handles the mouse. Everything visible is then painted
// over it through the draw list, which leaves the layout cursor alone.
ui::Response nav_entry(const toolkit::Context& ctx, bool selected, bool has_news)
{
    constexpr float height = 42;
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button of zero size, so a panel with no room left still gets
    // one point of width.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    r.clicked = ImGui::InvisibleButton("nav-hq", ImVec2(width, height));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.rect = ui::Rect{pos, ImVec2(pos.x + width, pos.y + height)};
    // GetItemID refers to the last item, so this has to come before another item is submitted. The
    // ID keys the fade between frames.
    const float hover = ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ui::Rect& b = r.rect;
    // A selected row takes the full hover colour at once; the others fade from transparent to the
    // panel colour as the pointer enters.
    const ImU32 fill = selected ? style::hover : style::blend(style::transparent, style::panel, hover);
    list->AddRectFilled(b.min, b.max, fill, 8);
    if (selected) list->AddRectFilled(ImVec2(b.min.x, b.min.y + 10), ImVec2(b.min.x + 3, b.max.y - 10), style::accent, 2);
    const float y = b.center().y;
    paint_nav_icon(list, ImVec2(b.min.x + 15, y), style::text_secondary);
    const toolkit::FontId font = regular(14);
    const ImVec2 ts = ui::text_size(ctx, "Ovra HQ", font);
    ui::paint_text(ctx, list, ImVec2(b.min.x + 40, y - ts.y / 2), "Ovra HQ", font, style::text);
    if (has_news) list->AddCircleFilled(ImVec2(b.max.x - 15, y), 4, style::accent);
    return r;
}

void draw_nav_entry(const launcher::CoreView& core, const toolkit::Context& ctx, bool lit, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub || !hub->hq_available()) return;
    const bool selected = lit;
    // The tooltip below depends on the same flag as the dot, so a row without the mark has no
    // tooltip either.
    const bool news = !selected && hub->hq_has_news(core.state.hq);
    const ui::Response r = nav_entry(ctx, selected, news);
    if (news && r.hovered) ImGui::SetTooltip("News from the studio");
    if (r.clicked) actions.push_back(ui::UiAction::ShowPage{launcher::Page::Hq});
}

// ---- the page -----------------------------------------------------------------------------

void draw_empty_card(const toolkit::Context& ctx, float width, const char* title, const char* line)
{
    CardStyle s;
    s.fill = style::with_alpha(style::panel, 153);
    s.border = style::outline;
    s.rounding = 14;
    s.pad_min = ImVec2(28, 24);
    s.pad_max = ImVec2(28, 24);
    // The card paints its background in its destructor, at the end of this function, so whatever
    // is drawn from here on counts towards its height.
    Card card(width, s);
    text_line(ctx, title, ui::bold_font(18), style::text);
    space(2);
    ui::text_block(ctx, line, regular(14), style::text_secondary, card.inner_width());
}

namespace {

void draw_post_meta(const launcher::LauncherApp& app, const toolkit::Context& ctx, const social::DevlogPost& post,
                    ui::Actions& actions)
{
    bool first = true;
    // Puts each piece after the first on the same line, 10 points on. The pieces are optional, so
    // none of them can know whether it comes first; calling this before each one settles it.
    auto next = [&] {
        if (!first) ImGui::SameLine(0, 10);
        first = false;
    };
    if (post.pinned) {
        next();
        text_line(ctx, "PINNED", ui::semibold_font(11), style::accent);
    }
    next();
    text_line(ctx, playtime::date_text(post.published_at), regular(12), style::text_dim);
    if (!post.app) return;
    next();
    // An app found in the launcher's list becomes a button with its name that opens it. For one
    // that isn't there, the post's own app string is shown as plain text.
    if (auto index = app.index_of(*post.app)) {
        const std::string& name = app.apps[*index].app.name;
        ImGui::PushID("post-app");
        const ui::Response r = ui::colored_button(ctx, name, style::panel, 0, 24, 12);
        ImGui::PopID();
        // The name goes in as an argument because SetTooltip takes a printf format, and a "%" in
        // the name would otherwise be read as one.
        if (r.hovered) ImGui::SetTooltip("Open %s", name.c_str());
        if (r.clicked) actions.push_back(ui::UiAction::OpenApp{*post.app});
    } else {
        text_line(ctx, *post.app, ui::semibold_font(12), style::text_secondary);
    }
}

void draw_hero(const toolkit::Texture& texture, float width)
{
    const ImVec2 size = texture.size();
    // Keeps the division below from dividing by zero when the texture reports no width.
    const float image_w = size.x > 0 ? size.x : 1;
    // The picture keeps its proportions until it would be taller than 280. At a width of 760, a
    // 1600x400 picture is 190 high, while a 1600x900 one would be 427.5 and is held to 280.
    const float height = std::min(280.0f, width * size.y / image_w);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ui::Rect rect{pos, ImVec2(pos.x + width, pos.y + height)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The height cap can leave the rectangle flatter than the picture, so the part to show is
    // worked out from both sizes. A texture at most one pixel wide uses the default window
    // instead.
    ui::UvWindow uv = size.x <= 1 ? ui::UvWindow{} : ui::image_fill_uv(size, ImVec2(rect.width(), rect.height()));
    list->AddImageRounded(texture.id(), rect.min, rect.max, uv.min, uv.max, IM_COL32_WHITE, 12,
                          ImDrawFlags_RoundCornersTop);
    // The draw list doesn't move the cursor, so this reserves the picture's space for the text
    // that follows.
    ImGui::Dummy(ImVec2(width, height));
}

// Draws one post inside the card that draw_devlog has opened. The hero picture spans the full
// width, and the rest sits in a second card that has no fill or border and serves only as padding.
void draw_post(const launcher::LauncherApp& app, const toolkit::Context& ctx, const PreparedPost& prepared,
               const toolkit::Texture* hero, bool busy, float width, ui::Actions& actions)
{
    const social::DevlogPost& post = prepared.post;
    // Posts repeat the same widgets, so the post's ID keeps their ImGui IDs apart.
    ImGui::PushID(static_cast<int>(post.id));
    if (hero) draw_hero(*hero, width);
    {
        CardStyle s;
        s.pad_min = s.pad_max = ImVec2(20, 20);
        // This card has its own splitter and closes at the end of this block, before the outer
        // card merges its channels, so the two nest properly.
        Card inner(width, s);
        draw_post_meta(app, ctx, post, actions);
        space(2);
        ui::text_block(ctx, post.title, ui::bold_font(21), style::text, inner.inner_width());
        // ImGui measures the wrap position from the window's left edge, not from the cursor, so
        // the cursor's x is added to the width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner.inner_width());
        whats_new::blocks(ctx, static_cast<std::size_t>(post.id), prepared.blocks, actions);
        ImGui::PopTextWrapPos();
        space(14);
        const std::string text = fmt::format("{}  {}", post.hearted ? "♥" : "♡", post.hearts);
        ImGui::BeginDisabled(busy);
        const ImU32 fill = post.hearted ? style::with_alpha(style::heart, 41) : style::panel;
        ImGui::PushStyleColor(ImGuiCol_Text, post.hearted ? style::heart : style::text_secondary);
        const ui::Response r = ui::colored_button(ctx, text, fill, 64, 32, 13);
        ImGui::PopStyleColor();
        ImGui::EndDisabled();
        if (r.hovered) ImGui::SetTooltip("%s", post.hearted ? "Take your heart back" : "Heart this post");
        // The action carries the state wanted, not a toggle: a post without the user's heart sends
        // true, one with it sends false. The post isn't changed here, so the button shows the old
        // state until the hub's copy differs.
        if (r.clicked && !busy) actions.push_back(ui::UiAction::Hq{HqAction{HqAction::Heart{post.id, !post.hearted}}});
    }
    ImGui::PopID();
}

void draw_devlog(const launcher::LauncherApp& app, const toolkit::Context& ctx, const hub::Hub& hub,
                 const hub::HqState& hq, float width, ui::Actions& actions)
{
    text_line(ctx, "Dev log", ui::bold_font(20), style::text);
    space(10);
    if (hq.posts.empty()) {
        // An empty list means "nothing posted" only once the dev log has loaded; before that it
        // gets a spinner.
        if (hq.devlog_loaded)
            draw_empty_card(ctx, width, "Nothing posted yet", "News about what we're building shows up here.");
        else ui::spinner(ctx, 24, style::text_secondary);
        return;
    }
    for (const auto& ref : hq.posts) {
        if (!ref) continue;
        // Stays null when the post has no picture or its image isn't available yet. The post is
        // then drawn without one, and the next frame asks again.
        const toolkit::Texture* hero = nullptr;
        if (ref->post.hero_url) {
            auto image = ui::take(actions, hub.hq_hero_image(*ref->post.hero_url));
            if (image) hero = ui::picture_textures(ctx).texture(ctx, "hero:" + *ref->post.hero_url, image);
        }
        CardStyle s;
        s.fill = style::card;
        s.border = style::outline;
        // With no padding the hero picture reaches the card's edges; draw_post adds the padding
        // for the text itself.
        s.pad_min = s.pad_max = ImVec2(0, 0);
        {
            // The block ends the card before the space below, which keeps that gap outside the
            // border.
            Card card(width, s);
            draw_post(app, ctx, *ref, hero, hq.hearting.contains(ref->post.id), width, actions);
        }
        space(16);
    }
    if (hq.devlog_more) {
        const char* text = hq.devlog_loading ? "Loading…" : "Load more";
        // The width is worked out before the button is drawn so that it can be centred. Text 68
        // wide gives 100, raised to 160, and a 760 column then indents the button by 300.
        const float w = std::max(160.0f, ui::text_size(ctx, text, ui::semibold_font(14)).x + 32);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - w) / 2));
        ImGui::BeginDisabled(hq.devlog_loading);
        const ui::Response r = ui::colored_button(ctx, text, style::panel, 160, 36, 14);
        ImGui::EndDisabled();
        if (r.clicked && !hq.devlog_loading) actions.push_back(ui::UiAction::Hq{HqAction{HqAction::LoadMore{}}});
    }
}

} // namespace

// The order of the checks decides what shows: a server without HQ first, then any loaded content,
// then the loading line, and the offline card last.
void draw_page_header(const launcher::LauncherApp& app, const toolkit::Context& ctx, const hub::HqState& hq,
                      float width, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(app);
    if (!hub) return;
    text_line(ctx, "Ovra HQ", ui::bold_font(30), style::text);
    space(4);
    text_line(ctx, "What we're building, and a say in what we build next", regular(14), style::text_secondary);
    space(22);
    if (!hub->hq_available()) {
        draw_empty_card(ctx, width, "Ovra HQ isn't available", "This server has no dev log or polls.");
        return;
    }
    // One loaded half is enough to show the page. This comes before the reachability check, so
    // content that has loaded stays up while the server can't be reached, with any error above it.
    if (hq.devlog_loaded || hq.polls_loaded) {
        if (hq.hq_error) {
            ui::text_block(ctx, *hq.hq_error, regular(13), style::danger, width);
            space(10);
        }
        draw_polls(app, ctx, hq, width, actions);
        draw_devlog(app, ctx, *hub, hq, width, actions);
        return;
    }
    if (hub->status() == hub::ServerStatus::Reachable) {
        ui::spinner(ctx, 18, style::text_secondary);
        ImGui::SameLine(0, 10);
        text_line(ctx, "Loading Ovra HQ…", regular(14), style::text_secondary);
        return;
    }
    draw_empty_card(ctx, width, "Ovra HQ is offline",
                    "We can't reach Ovra Server right now. The dev log and polls come back as soon as it does.");
}

void draw_page(const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(app);
    if (!hub) return;
    const hub::HqState hq = ui::take(actions, hub->hq());
    // mark_hq works on this copy, so the saved marks aren't touched while drawing. A true result
    // queues MarkSeen to update them.
    social::Seen seen = app.state.hq;
    if (hub::mark_hq(seen, hub->hq_seen_marks())) actions.push_back(ui::UiAction::Hq{HqAction{HqAction::MarkSeen{}}});

    // A child window reads its padding when it begins, so this is pushed before BeginChild and
    // popped after EndChild.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 30));
    ImGui::BeginChild("hq-page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    // With no item spacing, the vertical gaps on the page come from the space() calls and the
    // widgets' own sizes.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The column follows the window's width but stops at 760, which keeps lines readable on wide
    // windows.
    const float width = std::min(760.0f, ImGui::GetContentRegionAvail().x);
    ImGui::BeginGroup();
    draw_page_header(app, ctx, hq, width, actions);
    ImGui::EndGroup();
    // These 54 points and the child's bottom padding of 30 leave 84 below the column when it is
    // scrolled to the end.
    space(84 - 30);
    ImGui::PopStyleVar();
    // ImGui requires EndChild whatever BeginChild returned, so its result isn't checked.
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

} // namespace hq
