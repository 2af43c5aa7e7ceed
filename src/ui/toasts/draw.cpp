// Sections: colours and painters; line layout; the card (frame, emblem, icon, texts, buttons, close,
// body); the pill; the stack's step.

#include "ui/toasts/draw.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "main/party_actions.hpp"
#include "records/jobs.hpp"
#include "social/notices/holding.hpp"
#include "social/achievements.hpp"
#include "social/hub/hub.hpp"
#include "social/party.hpp"
#include "ui/achievements/icons.hpp"
#include "ui/app_icon.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/kit.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/style/style.hpp"
#include "ui/toasts/card_text.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"
#include "util/text.hpp"

namespace toasts {
namespace {

// ---- Colours and painters -----------------------------------------------------------------

constexpr float rounding = 10;

// Halves round up before the limit to a colour byte: 25.5 gives 26 and 300 gives 255. The cast to
// int comes before the clamp, so v itself must fit an int.
int channel(double v) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255); }

ImU32 opaque(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// The accent scaled by k with alpha a, a premultiplied colour in ImGui's straight alpha.
ImU32 scaled(Rgb c, double k, int a)
{
    // For a tint, callers pass k and a in step, a being k × 255 rounded (0.1 with 26, 0.12 with
    // 31), so the result is the accent at that opacity. Alpha 255 with a smaller k gives a darker
    // opaque shade instead.
    return ui::style::from_premultiplied(channel(c.r * k), channel(c.g * k), channel(c.b * k), a);
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

std::int64_t unix_now()
{
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A system clock set before 1970 reads as 0.
    return std::max<std::int64_t>(0, s.count());
}

// A horizontal gradient over a rounded rectangle: every vertex gets the colour of its x, so the
// tint follows the card's rounded corners. The shape must lie within [x0, x1] (the colour is
// linear there, so the renderer's interpolation is exact).
void rounded_gradient(ImDrawList* list, ImVec2 min, ImVec2 max, ImDrawFlags corners, ImU32 left, ImU32 right)
{
    // PathRect only lends its corner geometry: the points are copied out and the path is cleared,
    // or the next path built on this list would begin with them.
    list->PathRect(min, max, rounding, corners);
    std::vector<toolkit::Vertex> vertices;
    // Vertex 0 is the centre, the hub of a triangle fan. That covers the shape exactly because a
    // rounded rectangle is convex.
    vertices.push_back({ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), {}, 0});
    for (const ImVec2& p : list->_Path) vertices.push_back({p, {}, 0});
    list->PathClear();
    // At least 1, so a shape without width does not divide by zero.
    const float w = std::max(max.x - min.x, 1.f);
    for (toolkit::Vertex& v : vertices) {
        float t = std::clamp((v.pos.x - min.x) / w, 0.f, 1.f);
        ImVec4 a = ImGui::ColorConvertU32ToFloat4(left), b = ImGui::ColorConvertU32ToFloat4(right);
        v.color = ImGui::ColorConvertFloat4ToU32(ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                                        a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t));
    }
    std::vector<std::uint32_t> indices;
    const auto n = static_cast<std::uint32_t>(vertices.size());
    // Each outline point makes a triangle with the centre and its successor, and the last one
    // wraps to vertex 1 rather than 0. With four outline points n is 5 and the triangles are
    // 0-1-2, 0-2-3, 0-3-4 and 0-4-1.
    for (std::uint32_t i = 1; i < n; ++i) indices.insert(indices.end(), {0, i, i + 1 < n ? i + 1 : 1});
    toolkit::add_colored_mesh(list, vertices, indices);
}

// Everything drawn from `from` on fades by `opacity` (straight alpha: scaling alpha is enough).
void fade_vertices(ImDrawList* list, int from, float opacity)
{
    if (opacity >= 1.f) return;
    // Recolouring finished vertices spares the painting helpers from knowing about opacity. The
    // start index must have been taken from this same list before the drawing it should cover.
    for (int i = from; i < list->VtxBuffer.Size; ++i) {
        ImU32& c = list->VtxBuffer[i].col;
        ImU32 a = (c >> IM_COL32_A_SHIFT) & 0xFF;
        a = static_cast<ImU32>(channel(a * std::clamp(opacity, 0.f, 1.f)));
        c = ui::style::with_alpha(c, a);
    }
}

// The people the cards name have no picture here: a disc in a colour of their own and their initials.
void paint_person(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, const Notice& notice)
{
    // The modulo keeps the index inside the table and gives one person the same colour on every
    // card.
    const ImU32 disc = ui::style::person_discs[notice.user_id % std::size(ui::style::person_discs)];
    list->AddCircleFilled(centre, 23, disc, 48);
    // A notice without a name still gets a letter, from "?", so the disc is not left blank.
    std::string letters = ui::initials(notice.name.empty() ? std::string_view("?") : std::string_view(notice.name));
    toolkit::FontId font{ui::bold, 16};
    ImVec2 size = ui::text_size(ctx, letters, font);
    ui::paint_text(ctx, list, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), letters, font, ui::style::white);
}

// Chooses in paint_emblem between the initials disc and the symbols. A kind listed in neither
// place reaches the default of both switches and gets no emblem.
bool person_kind(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::FriendPlaying:
    case Notice::Kind::FriendOnline:
    case Notice::Kind::FriendRequest:
    case Notice::Kind::FriendAccepted:
    case Notice::Kind::PartyJoining:
    case Notice::Kind::Invite:
    case Notice::Kind::PartyInvite: return true;
    default: return false;
    }
}

// The achievement glint: a slanted band sweeping once across the card after it entered.
void paint_glint(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, const NoticeCard& card,
                 Instant now)
{
    // Without shown_at the sweep has no start time, so nothing is drawn and no frame is asked for.
    if (!card.shown_at) return;
    // t runs from 0 to 1 in 1.1 s after a pause of 0.156 s: at 0.706 s it is 0.5. A negative t
    // means the pause is still running, and frames are requested until it ends.
    double t = (seconds(now - *card.shown_at) - 0.156) / 1.1;
    // The next frame by a deadline: a wake-up would be answered with a frame more once the sweep
    // ends, the same as the one before it.
    if (t < 0) {
        ctx.request_repaint_after({});
        return;
    }
    if (t >= 1) return;
    // x0 is the band's leftmost corner and its rightmost lies 98 px further on. With ease at 0
    // that right corner touches the card's left edge; with ease at 1 the left corner is 70 px past
    // the right edge, so the band enters and leaves completely.
    float x0 = rect.min.x - 98 + ease(static_cast<float>(t)) * (rect.width() + 168);
    // Past the card's right edge (within its frame) nothing of the band shows: the sweep ends.
    if (x0 >= rect.max.x - 1) return;
    // Asked for only after both end tests, so the repaints stop by themselves when the sweep is
    // over.
    ctx.request_repaint_after({});
    const ImU32 band = ui::style::from_premultiplied(34, 31, 24, 34);
    const ImU32 clear = ui::style::with_alpha(band, 0);
    const float top = rect.min.y, bottom = rect.max.y;
    // Three pairs of a top and a bottom point, each top 28 px right of its bottom for the slant.
    // Only the middle pair has alpha, so the band fades out to both sides; the two quads between
    // the pairs share that middle edge.
    const toolkit::Vertex vertices[] = {
        {ImVec2(x0 + 28, top), {}, clear}, {ImVec2(x0, bottom), {}, clear},
        {ImVec2(x0 + 63, top), {}, band},  {ImVec2(x0 + 35, bottom), {}, band},
        {ImVec2(x0 + 98, top), {}, clear}, {ImVec2(x0 + 70, bottom), {}, clear},
    };
    const std::uint32_t indices[] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    // One pixel inside the frame, so the sweep does not brighten the card's outline.
    list->PushClipRect(ImVec2(rect.min.x + 1, rect.min.y + 1), ImVec2(rect.max.x - 1, rect.max.y - 1), true);
    toolkit::add_colored_mesh(list, vertices, indices);
    list->PopClipRect();
}

// Draws the mark at the card's left, centred 35 px down, which is the middle of the 70 px the
// texts are centred in. Person kinds return early with a disc of initials; the others pick a
// symbol by kind. Actions is passed on because loading an achievement's icon may need to queue
// work.
void paint_emblem(const launcher::CoreView& core, const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect,
                  const NoticeCard& card, Rgb accent, Instant now, ui::Actions& actions)
{
    const Notice& n = card.notice;
    const ImVec2 c(rect.min.x + 39, rect.min.y + 35);
    if (person_kind(n.kind)) {
        paint_person(ctx, list, c, n);
        if (n.kind == Notice::Kind::FriendPlaying || n.kind == Notice::Kind::FriendOnline) {
            // The corner of the square around the 23 px disc, pulled in by 3.5 px. The larger
            // circle in the card's own colour goes first, leaving a ring that separates the dot
            // from the disc.
            ImVec2 dot(c.x + 23 - 3.5f, c.y + 23 - 3.5f);
            list->AddCircleFilled(dot, 7, ui::style::dialog, 24);
            list->AddCircleFilled(dot, 5, ui::style::players_dot, 24);
        }
        return;
    }
    switch (n.kind) {
    case Notice::Kind::Badge:
        list->AddCircleFilled(c, 27, scaled(accent, 0.06, 15), 48);
        list->AddCircleFilled(c, 24, scaled(accent, 0.1, 26), 48);
        // The badge medal: a hexagon in the tier's colour with a darker heart.
        list->AddNgonFilled(c, 10.5f, opaque(accent), 6);
        list->AddNgonFilled(c, 6.f, scaled(accent, 0.55, 255), 6);
        break;
    case Notice::Kind::Busy:
        list->AddCircleFilled(c, 27, scaled(accent, 0.06, 15), 48);
        list->AddCircleFilled(c, 23, scaled(accent, 0.12, 31), 48);
        dnd::paint_moon(list, opaque(accent), c, 12);
        break;
    case Notice::Kind::Achievement: {
        list->AddCircleFilled(c, 28, scaled(accent, 0.07, 18), 48);
        list->AddCircleFilled(c, 25, scaled(accent, 0.12, 31), 48);
        // The achievement's own icon, once its app's repository gave it; the golden trophy until then.
        social::Achievement unlocked;
        // The notice's fields are put into an achievement so the shared icon painter can draw it.
        // Empty strings leave icon and app unset, which skips the loading below.
        unlocked.name = n.label;
        unlocked.unlocked = true;
        if (!n.icon.empty()) unlocked.icon = n.icon;
        if (!n.app.empty()) unlocked.app = n.app;
        const toolkit::Texture* texture = nullptr;
        // Loading needs the library entry as well as the icon, so an app outside the library
        // leaves the texture null.
        if (unlocked.icon && unlocked.app)
            if (const auto index = core.index_of(*unlocked.app))
                texture = achievements::load_icon(core, ctx, core.apps[*index], *unlocked.icon, actions);
        achievements::paint_icon(ctx, list, toolkit::Rect{ImVec2(c.x - 21, c.y - 21), ImVec2(c.x + 21, c.y + 21)},
                                 unlocked, texture);
        // Painted after the icon but before notice_card draws its texts and buttons, so the band
        // passes over the emblem and under the words.
        paint_glint(ctx, list, rect, card, now);
        break;
    }
    case Notice::Kind::Problem:
    case Notice::Kind::Refused: {
        list->AddCircleFilled(c, 24, scaled(accent, 0.12, 31), 48);
        toolkit::FontId font{ui::bold, 22};
        ImVec2 size = ui::text_size(ctx, "!", font);
        ui::paint_text(ctx, list, ImVec2(c.x - size.x / 2, c.y - size.y / 2), "!", font, opaque(accent));
        break;
    }
    default: break;
    }
}

// The app a notice names, as the card needs it; none when it names none.
struct NamedApp {
    std::optional<std::size_t> index; // in the library
    AppFacts facts;
};

std::optional<NamedApp> named_app(const launcher::CoreView& core, const Notice& notice)
{
    if (notice.app.empty()) return std::nullopt;
    NamedApp out;
    // The id serves as the name until the library has a better one. An app outside the library is
    // returned with just this name, no index and both flags false.
    out.facts.name = notice.app;
    out.index = core.index_of(notice.app);
    if (!out.index) return out;
    const launcher::LibraryEntry& entry = core.apps[*out.index];
    // A library entry can have an empty name, in which case the id stays.
    out.facts.name = entry.app.name.empty() ? notice.app : entry.app.name;
    out.facts.in_library = true;
    out.facts.installed = core.installed_version(*out.index).has_value();
    return out;
}

// An achievement can name an app too, but is left out here: its emblem already holds a picture of
// its own.
bool shows_game_icon(Notice::Kind kind)
{
    return kind == Notice::Kind::FriendPlaying || kind == Notice::Kind::Invite ||
           kind == Notice::Kind::PartyInvite || kind == Notice::Kind::PartyJoining;
}

// The height decides, so card_height must stay in step with the button switch in notice_card. A
// kind that is made taller than 100 without a case there gets an empty row.
bool has_buttons(Notice::Kind kind) { return card_height(kind) > 100; }

// Clicks are queued and not carried out while drawing, which has only a const view of the core.
void push_social(ui::Actions& actions, launcher::SocialAction social)
{
    actions.push_back(ui::UiAction::Social{std::move(social)});
}

void push_party(ui::Actions& actions, party::PartyAction action)
{
    // The action is held through a shared pointer to const, so copies of the queued entry refer to
    // one unchanging object.
    push_social(actions, launcher::SocialAction::Party{std::make_shared<const party::PartyAction>(std::move(action))});
}

// The friend, the sender or the party leader the card names.
std::int64_t person_of(const Notice& notice) { return static_cast<std::int64_t>(notice.user_id); }

void show_profile(ui::Actions& actions, std::int64_t user) { push_social(actions, launcher::SocialAction::OpenProfile{user}); }

// The lobby invite a card was made from: the notice carries every field the answer reads.
std::shared_ptr<const social::Invite> invite_of(const Notice& notice)
{
    // A separate object that owns its strings, so the queued answer does not depend on the notice
    // still being in the stack when it is handled.
    auto invite = std::make_shared<social::Invite>();
    invite->id = notice.id;
    invite->from.id = person_of(notice);
    invite->from.display_name = notice.name;
    invite->app = notice.app;
    invite->join = notice.join;
    invite->sent_at = notice.sent_at;
    return invite;
}

// The height equals the band notice_card clips the row to, from bottom - 42 to bottom - 12. A
// taller button would be cut off.
constexpr float button_height = 30, button_text = 13, button_gap = 8;

// The flag acted is set here and not cleared, so one variable gathers the whole row. notice_card
// then uses it to dismiss the card and to keep the same click from counting as one on the body.
bool row_button(const toolkit::Context& ctx, std::string_view text, ImU32 fill, bool& acted)
{
    const bool clicked = ui::colored_button(ctx, text, fill, 0, button_height, button_text).clicked;
    acted |= clicked;
    return clicked;
}

// What a click on the card body asks for, besides dismissing the card.
void body_click(const launcher::CoreView& core, const NoticeCard& card, const std::optional<NamedApp>& named,
                std::vector<std::vector<Notice>>& new_notices, ui::Actions& actions)
{
    const Notice& notice = card.notice;
    // True only for an app found in the library. Without a library entry to open, the person's
    // profile is shown instead where the notice has one.
    const bool opens_app = named && named->index;
    switch (notice.kind) {
    case Notice::Kind::FriendPlaying:
    case Notice::Kind::Invite:
    case Notice::Kind::PartyJoining:
        if (opens_app)
            actions.push_back(ui::UiAction::OpenApp{notice.app});
        else
            show_profile(actions, person_of(notice));
        break;
    case Notice::Kind::FriendOnline:
    case Notice::Kind::FriendRequest:
    case Notice::Kind::FriendAccepted:
    case Notice::Kind::PartyInvite: show_profile(actions, person_of(notice)); break;
    case Notice::Kind::Badge:
        // The badge shows on the user's own profile, once that has loaded.
        if (core.hub)
            if (const auto me = core.hub->me()) show_profile(actions, me->user.id);
        break;
    case Notice::Kind::Achievement:
        if (opens_app) actions.push_back(ui::UiAction::OpenApp{notice.app});
        break;
    // The held notices go over as one group, which notice_stack passes on in its report as notices
    // to show.
    case Notice::Kind::Busy: new_notices.push_back(notice.held); break;
    case Notice::Kind::Problem:
    case Notice::Kind::Refused: break;
    }
}

} // namespace

// ---- Line layout --------------------------------------------------------------------------

Line line_layout(const toolkit::Context& ctx, std::vector<Run> runs, float width)
{
    // The floor keeps a zero or negative width from a very narrow card out of the fitting below.
    width = std::max(width, 10.f);
    Line line;
    // Widths add up, while the height is that of the tallest run.
    auto measure = [&](const std::vector<Run>& rs) {
        ImVec2 size(0, 0);
        for (const Run& r : rs) {
            ImVec2 s = ui::text_size(ctx, r.text, r.font);
            size.x += s.x;
            size.y = std::max(size.y, s.y);
        }
        return size;
    };
    line.size = measure(runs);
    // A line that fits passes through unchanged, so the search for a cut runs only when something
    // must go.
    if (line.size.x <= width || runs.empty()) {
        line.runs = std::move(runs);
        return line;
    }
    // Keep the longest start that still fits with "…" after it, in the font of the run it ends in.
    float used = 0;
    // Here used is the width of the runs already kept whole, and each turn either keeps one more
    // or makes the cut and stops.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        const float ellipsis = ui::text_size(ctx, "…", r.font).x;
        std::size_t keep = 0, pos = 0;
        bool whole = true;
        while (pos < r.text.size()) {
            std::size_t next = pos;
            // Moves next past one character, so a cut falls between characters and not inside a
            // multi-byte sequence. The loop ends only because next advances each time.
            util::decode_utf8(r.text, next);
            float w = ui::text_size(ctx, std::string_view(r.text).substr(0, next), r.font).x;
            // The ellipsis is counted in from the start. With a width of 100, 40 used and an
            // ellipsis of 8, this run may keep a prefix of up to 52 px.
            if (used + w + ellipsis > width) {
                whole = false;
                break;
            }
            keep = next;
            pos = next;
        }
        // A whole run may stay only if some later text still fits behind it with its "…".
        if (whole && i + 1 < runs.size()) {
            const Run& after = runs[i + 1];
            float rest = used + ui::text_size(ctx, r.text, r.font).x;
            if (rest + ui::text_size(ctx, "…", after.font).x <= width) {
                line.runs.push_back(r);
                used = rest;
                continue;
            }
        }
        // When not even one character fits, keep is 0 and the run is just the "…". The runs after
        // it are dropped. The last run always ends here if reached, since the full line was
        // already found too wide.
        Run cut{r.font, r.text.substr(0, keep) + "…", r.color};
        line.runs.push_back(std::move(cut));
        break;
    }
    // Measured again because the cut line may be lower as well as narrower: a taller run that was
    // dropped no longer counts.
    line.size = measure(line.runs);
    return line;
}

void paint_line(const toolkit::Context& ctx, ImDrawList* list, ImVec2 pos, const Line& line)
{
    for (const Run& r : line.runs) {
        ImVec2 s = ui::text_size(ctx, r.text, r.font);
        // Runs of different sizes share one baseline-ish bottom edge.
        ui::paint_text(ctx, list, ImVec2(pos.x, pos.y + line.size.y - s.y), r.text, r.font, r.color);
        pos.x += s.x;
    }
}

// ---- The card -----------------------------------------------------------------------------

void invite_buttons(const launcher::CoreView& core, const toolkit::Context& ctx, const Notice& notice,
                    ui::Actions& actions, bool& acted)
{
    // The first item answers the invite the way the app allows here; none for an app outside the
    // library or one that cannot be installed on this machine.
    if (const auto index = core.index_of(notice.app)) {
        const launcher::LibraryEntry& entry = core.apps[*index];
        const bool joins = notice.join.has_value();
        std::optional<std::pair<const char*, ImU32>> answer;
        // Tested first, so an app with a job under way shows its status instead of a button even
        // when a version is installed.
        if (entry.job.busy()) {
            const ui::StatusLine status = ui::app_status_line(core, *index);
            const toolkit::FontId font{toolkit::proportional, 12};
            const ImVec2 size = ui::text_size(ctx, status.text, font);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + (button_height - size.y) / 2),
                           status.text, font, ui::style::text_secondary);
            // The status text goes straight to the draw list and takes no layout space. The dummy
            // reserves its width at button height, so that Dismiss lands beside it on the same
            // row.
            ImGui::Dummy(ImVec2(size.x, button_height));
            ImGui::SameLine(0, button_gap);
        } else if (core.installed_version(*index)) {
            answer = {joins ? "Join" : "Launch", ui::style::success};
        } else if (launcher::needs_install(core, entry)) {
            answer = {joins ? "Install & join" : "Install", ui::style::accent};
        }
        if (answer) {
            // All four labels queue the same AcceptInvite. The wording follows the join string and
            // the installed state, and the join string travels along in the invite.
            if (row_button(ctx, answer->first, answer->second, acted))
                push_social(actions, launcher::SocialAction::AcceptInvite{invite_of(notice)});
            ImGui::SameLine(0, button_gap);
        }
    }
    // On an invite this button also declines it, unlike Dismiss on the busy card, which only
    // closes the card.
    if (row_button(ctx, "Dismiss", ui::style::hover, acted))
        push_social(actions, launcher::SocialAction::DeclineInvite{notice.id});
}

void request_buttons(const toolkit::Context& ctx, const Notice& notice, ui::Actions& actions, bool& acted)
{
    // Accepting is expressed as adding the sender as a friend, so the sender's id is sent and not
    // the notice's.
    if (row_button(ctx, "Accept", ui::style::accent, acted))
        push_social(actions, launcher::SocialAction::AddFriend{person_of(notice)});
    ImGui::SameLine(0, button_gap);
    if (row_button(ctx, "View", ui::style::hover, acted)) show_profile(actions, person_of(notice));
}

void busy_buttons(const toolkit::Context& ctx, const NoticeCard& card, std::vector<std::vector<Notice>>& new_notices,
                  bool& acted)
{
    if (row_button(ctx, "Show all", ui::style::accent, acted)) new_notices.push_back(card.notice.held);
    ImGui::SameLine(0, button_gap);
    // The result is not needed: setting acted is enough for notice_card to dismiss the card.
    row_button(ctx, "Dismiss", ui::style::hover, acted);
}

// Both answers name the invite by the notice's id, while its body click uses the sender's id to
// open a profile.
void party_invite_buttons(const toolkit::Context& ctx, const Notice& notice, ui::Actions& actions, bool& acted)
{
    if (row_button(ctx, "Accept", ui::style::accent, acted))
        push_party(actions, party::PartyAction{party::PartyAction::Accept{notice.id}});
    ImGui::SameLine(0, button_gap);
    if (row_button(ctx, "Decline", ui::style::hover, acted))
        push_party(actions, party::PartyAction{party::PartyAction::Decline{notice.id}});
}

// Draws one card and collects what its clicks ask for, appending to the three output lists and
// leaving the stack alone. It must run inside a window of the card's own, since the ids "card" and
// the button labels repeat from card to card. The order of steps is also the order of layers:
// shadow, fill, tint, outline, accent strip, emblem, texts, then controls. Returns whether the
// mouse is over the card, buttons included.
bool notice_card(const launcher::CoreView& core, const toolkit::Context& ctx, toolkit::Rect rect,
                 const NoticeCard& card, std::vector<std::uint64_t>& dismissed,
                 std::vector<std::vector<Notice>>& new_notices, ui::Actions& actions)
{
    const Notice& notice = card.notice;
    const Instant now = ctx.now();
    const float left = rect.min.x, top = rect.min.y, right = rect.max.x, bottom = rect.max.y;

    // 1. The card response; later items (buttons, close) take the clicks over it.
    ImGui::SetCursorScreenPos(rect.min);
    ImGui::SetNextItemAllowOverlap();
    // The button spans the whole card and comes first. Without the overlap flag set just above, it
    // would keep hover and clicks from the controls placed on it.
    const bool body_clicked = ImGui::InvisibleButton("card", ImVec2(rect.width(), rect.height()));
    const bool body_hovered = ImGui::IsItemHovered();
    // Unlike body_hovered, this stays true over the card's buttons and while one is held down. The
    // false argument tests the plain rectangle without cutting it to the current clip area.
    const bool inside = ImGui::IsMouseHoveringRect(rect.min, rect.max, false) &&
                        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

    // 2–3. Accent and frame.
    const Rgb accent = toasts::accent(notice);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The window is just as large as the card, so the shadow needs a wider clip that replaces the
    // window's instead of being intersected with it. The extra 8 px below match the shadow's
    // offset.
    list->PushClipRect(ImVec2(left - 40, top - 40), ImVec2(right + 40, bottom + 48), false);
    toolkit::paint_shadow(list, rect.min, rect.max, rounding, toolkit::Shadow{{0, 8}, 24, 0, ui::style::scrim(160)});
    list->PopClipRect();
    list->AddRectFilled(rect.min, rect.max, inside ? ui::style::blend(ui::style::dialog, ui::style::hover, 0.5f) : ui::style::dialog, rounding);
    // The tint fades from alpha 26 to 0 over 150 px. The minimum keeps it inside a narrower card,
    // and only the left corners are rounded because the right end lies within the card.
    rounded_gradient(list, rect.min, ImVec2(std::min(left + 150, right), bottom), ImDrawFlags_RoundCornersLeft,
                     scaled(accent, 0.1, 26), scaled(accent, 0.1, 0));
    list->AddRect(rect.min, rect.max, ui::style::outline, rounding, 0, 1);
    // The accent strip is the full rounded card seen through a 4 px clip. A shape only 4 px wide
    // could not hold the 10 px corner radius and would not follow the card's corners.
    list->PushClipRect(rect.min, ImVec2(left + 4, bottom), true);
    list->AddRectFilled(rect.min, rect.max, opaque(accent), rounding, ImDrawFlags_RoundCornersLeft);
    list->PopClipRect();

    // 4. Emblem (with the achievement's glint).
    paint_emblem(core, ctx, list, rect, card, accent, now, actions);

    // 5. The game's icon when the app is in the library.
    const std::optional<NamedApp> named = named_app(core, notice);
    bool icon = false;
    if (named && named->index && shows_game_icon(notice.kind)) {
        const launcher::LibraryEntry& entry = core.apps[*named->index];
        ui::AppIconArt art = ui::icon_art(ctx, entry);
        // Uses the same name as the texts, which falls back to the id when the library entry has
        // none.
        art.name = named->facts.name;
        ui::app_icon(ctx, list, {ImVec2(right - 72, top + 15), ImVec2(right - 32, top + 55)}, art);
        icon = true;
    }

    // 6. Texts, centred in the top 70 px.
    const CardText text = card_text(notice, named ? named->facts : AppFacts{}, unix_now());
    // Texts start 74 px in and stop 30 px before the right edge, clear of the close button. With
    // an icon they stop at 82 px, 10 px short of where it begins.
    const float column = std::max(10.f, (icon ? right - 82 : right - 30) - (left + 74));
    std::vector<Line> lines;
    lines.push_back(line_layout(ctx, {{toolkit::FontId{ui::bold, 14}, text.title, ui::style::text}}, column));
    // Body and accent are two runs of one line, so a line that is too long loses the end of the
    // accent first.
    std::vector<Run> body{{toolkit::FontId{toolkit::proportional, 12.5f}, text.body, ui::style::text_secondary}};
    if (text.accent) body.push_back({toolkit::FontId{ui::semibold, 12.5f}, *text.accent, opaque(accent)});
    lines.push_back(line_layout(ctx, std::move(body), column));
    if (text.third)
        lines.push_back(line_layout(ctx, {{toolkit::FontId{toolkit::proportional, 11.5f}, *text.third, ui::style::text_dim}},
                                    column));
    // Title and body are both in the list, so size() - 1 cannot wrap. Lines of 17, 15 and 14 px
    // with two 2 px gaps make a block of 50, which starts 10 px below the card's top.
    float block = 0;
    for (const Line& l : lines) block += l.size.y;
    block += 2 * static_cast<float>(lines.size() - 1);
    float y = top + (70 - block) / 2;
    for (const Line& l : lines) {
        paint_line(ctx, list, ImVec2(left + 74, y), l);
        y += l.size.y + 2;
    }

    // 7. The button row.
    bool acted = false;
    if (has_buttons(notice.kind)) {
        // A row that is too wide is cut off 12 px before the card's edge instead of running across
        // the border.
        ImGui::PushClipRect(ImVec2(left + 74, bottom - 42), ImVec2(right - 12, bottom - 12), true);
        ImGui::SetCursorScreenPos(ImVec2(left + 74, bottom - 42));
        switch (notice.kind) {
        case Notice::Kind::Invite: invite_buttons(core, ctx, notice, actions, acted); break;
        case Notice::Kind::FriendRequest: request_buttons(ctx, notice, actions, acted); break;
        case Notice::Kind::Busy: busy_buttons(ctx, card, new_notices, acted); break;
        case Notice::Kind::PartyInvite: party_invite_buttons(ctx, notice, actions, acted); break;
        default: break;
        }
        ImGui::PopClipRect();
    }

    // 8. Close button.
    const ImVec2 xc(right - 14, top + 14);
    const ImRect xb(ImVec2(xc.x - 10, xc.y - 10), ImVec2(xc.x + 10, xc.y + 10));
    const ImGuiID xid = ImGui::GetID(fmt::format("notice-x{}", card.seq).c_str());
    bool x_hovered = false, x_held = false, x_clicked = false;
    // Using ItemAdd and ButtonBehavior directly places the hit area without moving the layout
    // cursor. If ItemAdd reports the item as clipped, the three flags keep their false values.
    if (ImGui::ItemAdd(xb, xid)) x_clicked = ImGui::ButtonBehavior(xb, xid, &x_hovered, &x_held);
    // The cross is drawn only while the mouse is over the card, though its hit area is registered
    // regardless.
    if (inside) {
        if (x_hovered) list->AddCircleFilled(xc, 10, ui::style::hover, 24);
        toolkit::FontId font{toolkit::proportional, 15};
        ImVec2 s = ui::text_size(ctx, "×", font);
        ui::paint_text(ctx, list, ImVec2(xc.x - s.x / 2, xc.y - s.y / 2), "×", font,
                       x_hovered ? ui::style::text : ui::style::text_dim);
    }
    if (x_hovered) ImGui::SetTooltip("Dismiss");

    // 9. The body.
    const ImGuiID hovered_id = ImGui::GetHoveredID();
    // body_hovered was read before the buttons and the cross existed, so it can still be true when
    // the mouse is on one of them. The hovered id, read after them, settles it; GetID gives the
    // same id the card's button got in this window.
    const bool over_control = x_hovered || (hovered_id != 0 && hovered_id != ImGui::GetID("card"));
    if (inside && !card.leaving()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (body_hovered && !over_control && notice.kind == Notice::Kind::Busy)
        ImGui::SetTooltip("%s\nClick to see them", notices::summary_line(notice.held).c_str());
    // These two kinds print the label and description on the card, which leaves name to appear
    // here when it is filled. It goes through "%s" so that a percent sign in it is not read as a
    // format.
    if (body_hovered && !over_control &&
        (notice.kind == Notice::Kind::Problem || notice.kind == Notice::Kind::Refused) && !notice.name.empty())
        ImGui::SetTooltip("%s", notice.name.c_str());
    // The cross comes before the body click and only dismisses: no page opens, and on an invite no
    // decline is queued here.
    if (x_clicked) {
        dismissed.push_back(card.seq);
    } else if (body_clicked && !acted) {
        body_click(core, card, named, new_notices, actions);
        dismissed.push_back(card.seq);
    }

    // 11. Any button also dismisses.
    if (acted) dismissed.push_back(card.seq);
    return inside;
}

// ---- The pill -----------------------------------------------------------------------------

bool more_pill(const toolkit::Context& ctx, ImVec2 bottom_right, std::size_t hidden)
{
    const std::string text = fmt::format("+{} more", hidden);
    const toolkit::FontId font = ui::semibold_font(12);
    const ImVec2 ts = ui::text_size(ctx, text, font);
    // The extra 22 and 10 px are twice the 11 and 5 px by which the text is inset below.
    const ImVec2 size(ts.x + 22, ts.y + 10);

    // The pivot (1, 1) pins the window's bottom-right corner to the given point, so a longer count
    // grows to the left.
    ImGui::SetNextWindowPos(bottom_right, ImGuiCond_Always, ImVec2(1, 1));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // ImGui's default minimum window size could make the window larger than the pill.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    bool clicked = false;
    if (ImGui::Begin("##notice-more", nullptr, flags)) {
        // Raised each frame so other windows do not cover it, while the flags keep it from taking
        // focus when it appears.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImVec2 min = ImGui::GetCursorScreenPos();
        clicked = ImGui::InvisibleButton("pill", size);
        const bool hovered = ImGui::IsItemHovered();
        const float h = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImVec2 max(min.x + size.x, min.y + size.y);
        // A radius far beyond half the height is limited by ImGui to what fits, which gives the
        // pill its round ends at any text size.
        list->AddRectFilled(min, max, ui::style::blend(ui::style::dialog, ui::style::hover, h), 255);
        list->AddRect(min, max, ui::style::outline, 255, 0, 1);
        ui::paint_text(ctx, list, ImVec2(min.x + 11, min.y + 5), text, font, ui::style::blend(ui::style::text_secondary, ui::style::text, h));
        if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("Dismiss older notifications");
        }
    }
    // End and the three pops also run when Begin returned false, since ImGui needs every Begin and
    // push matched.
    ImGui::End();
    ImGui::PopStyleVar(3);
    return clicked;
}

// ---- The stack's step ---------------------------------------------------------------------

void notice_stack(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const launcher::CoreView& core = view.core;
    // The stack is read-only while drawing. What happens to the cards in this frame is gathered in
    // one report and queued as a single action at the end.
    const NoticeStack& stack = view.notices;
    if (stack.cards.empty()) return;
    const Instant now = ctx.now();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect screen{{viewport->Pos.x, viewport->Pos.y},
                      {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y}};
    // The dock's rectangle comes from the context's temporary memory under a shared id. When none
    // is stored there, anchor is given no dock and has only the screen to go by.
    std::optional<Rect> dock;
    if (const toolkit::Rect* r = ctx.memory().temp<toolkit::Rect>(toolkit::make_id("friends-dock")))
        dock = Rect{{r->min.x, r->min.y}, {r->max.x, r->max.y}};
    // The total height is needed before the corner can be chosen, and the corner before the cards
    // can be placed.
    const Point corner = anchor(dock, screen, stack_height(stack));
    const Layout places = layout(stack, now, corner);

    DrawReport report;
    report.at = now;
    bool animating = false;
    for (const CardPlace& place : places.cards) {
        // Places refer to cards by seq and not by position, and one without a matching card is
        // skipped.
        auto it = std::ranges::find(stack.cards, place.seq, &NoticeCard::seq);
        if (it == stack.cards.end()) continue;
        // The animation is keyed by the card's seq, so a card keeps its own movement when others
        // come or go and its place in the list changes.
        const float drawn_top =
            ctx.animate_value(toolkit::make_id(toolkit::make_id("notice-y"), place.seq), place.top, 0.22f);
        // Half a pixel counts as arrived, so a remaining fraction that cannot be seen does not
        // keep requesting frames.
        const bool moving = place.animating || std::fabs(drawn_top - place.top) > 0.5f;
        animating |= moving;

        ImGui::SetNextWindowPos(ImVec2(place.x, drawn_top));
        ImGui::SetNextWindowSize(ImVec2(CARD_WIDTH, place.height));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoScrollWithMouse;
        // Such a card lets the mouse through to whatever lies below, and it is also kept out of
        // the held list further down.
        if (!place.takes_input) flags |= ImGuiWindowFlags_NoInputs;
        bool held = false;
        // The seq gives each card a window and an id scope of its own, kept from frame to frame
        // while the card lives.
        const std::string id = fmt::format("##notice{}", place.seq);
        if (ImGui::Begin(id.c_str(), nullptr, flags)) {
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            ImDrawList* list = ImGui::GetWindowDrawList();
            // Taken before the card draws, so the fade reaches its vertices and none that were
            // already on the list.
            const int first_vertex = list->VtxBuffer.Size;
            const toolkit::Rect rect{ImVec2(place.x, drawn_top),
                                     ImVec2(place.x + CARD_WIDTH, drawn_top + place.height)};
            // The card is its window's animated area, moving or not: while it slides in or out,
            // glides or fades, and when it comes or goes, the window repaints where it was and
            // is, not the page under it; at rest it is drawn alike at its place, and an animation
            // elsewhere (the store's banner) repaints its own part alone.
            toolkit::AnimatedArea area(list);
            held = notice_card(core, ctx, rect, *it, report.dismissed, report.shown, actions);
            // Runs after the whole card, so shadow, texts and buttons fade together by one factor.
            fade_vertices(list, first_vertex, place.opacity);
            area.end();
        }
        ImGui::End();
        ImGui::PopStyleVar(3);
        report.drawn.push_back(place.seq);
        if (held && place.takes_input) report.held.push_back(place.seq);
    }

    // The pill is laid out and drawn only when cards are hidden, because the count is tested
    // first.
    if (places.hidden > 0 && more_pill(ctx, ImVec2(places.pill_bottom_right.x, places.pill_bottom_right.y),
                                       places.hidden)) {
        // The cards to dismiss are worked out from the stack itself, since hidden ones have no
        // place in the list drawn above. They join any dismissed by their own controls in this
        // frame.
        std::vector<std::uint64_t> older = pill_dismissals(stack);
        report.dismissed.insert(report.dismissed.end(), older.begin(), older.end());
    }

    // The drain applies what changed after the frame, and the frame that follows draws it.
    if (changes(stack, report)) actions.push_back(ui::UiAction::Notices{std::move(report)});
    // A deadline, not a wake-up, which would be answered with one frame more after the last one
    // that moved, the same as it.
    if (animating) ctx.request_repaint_after({});
}

} // namespace toasts
