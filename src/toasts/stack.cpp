/*
 * Keeps the list of notice cards and works out their ageing, placement and next repaint from the
 * clock readings passed in. A notice enters through show; settle ages the cards before drawing,
 * layout says where the newest go, and what the drawing saw comes back through finish or through
 * changes and apply. All of it works on one NoticeStack, where seq identifies a card between
 * frames, so a report about a card that has since gone has no effect. Setting dismissed_at only
 * starts a card's exit; age_cards removes it once LEAVE_TIME has passed.
 */
#include "toasts/stack.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace toasts {

// The prefix keeps equal ids of different kinds apart: id "7" gives "invite:7" for an invite and
// "badge:7" for a badge. FriendPlaying and FriendOnline share one key, so a friend who comes
// online and then starts a game has a single live card. The keys without an id allow one live card
// of their kind.
std::string Notice::key() const
{
    switch (kind) {
    case Kind::FriendPlaying:
    case Kind::FriendOnline: return fmt::format("presence:{}", user_id);
    case Kind::Invite: return fmt::format("invite:{}", id);
    case Kind::FriendRequest: return fmt::format("request:{}", user_id);
    case Kind::FriendAccepted: return fmt::format("accepted:{}", user_id);
    case Kind::Badge: return fmt::format("badge:{}", id);
    case Kind::Busy: return "busy";
    case Kind::Achievement: return fmt::format("achievement:{}:{}", app, id);
    case Kind::PartyInvite: return fmt::format("party-invite:{}", id);
    case Kind::PartyJoining: return "party-joining";
    case Kind::Problem: return fmt::format("problem:{}", id);
    case Kind::Refused: return fmt::format("refused:{}", id);
    }
    return {};
}

// This is counted time, not wall time: age_cards spends it only while the window has focus and the
// card isn't held.
Duration lifetime(Notice::Kind kind)
{
    using std::chrono::seconds;
    switch (kind) {
    case Notice::Kind::Invite: return seconds(20);
    case Notice::Kind::FriendRequest: return seconds(12);
    case Notice::Kind::Busy: return seconds(30);
    case Notice::Kind::Achievement: return seconds(8);
    case Notice::Kind::PartyInvite: return seconds(20);
    case Notice::Kind::PartyJoining: return seconds(10);
    case Notice::Kind::Problem: return seconds(20);
    case Notice::Kind::Refused: return seconds(10);
    case Notice::Kind::FriendAccepted:
    case Notice::Kind::Badge:
    case Notice::Kind::FriendPlaying:
    case Notice::Kind::FriendOnline: return seconds(6);
    }
    return seconds(6);
}

// stack_height and layout both add up these values, so the height given to anchor matches the
// cards placed from it.
float card_height(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::Invite:
    case Notice::Kind::FriendRequest:
    case Notice::Kind::Busy:
    case Notice::Kind::PartyInvite: return 112.0f;
    default: return 70.0f;
    }
}

Rgb accent(const Notice& notice)
{
    switch (notice.kind) {
    case Notice::Kind::FriendPlaying: return {132, 204, 72};
    case Notice::Kind::FriendOnline:
    case Notice::Kind::FriendAccepted: return {88, 166, 255};
    case Notice::Kind::Invite: return {240, 176, 64};
    case Notice::Kind::FriendRequest: return {168, 130, 240};
    case Notice::Kind::Badge:
        // The tier is tested before the icon: a gold badge with the wrench icon gets the gold
        // colour.
        if (notice.tier == "bronze") return {205, 140, 92};
        if (notice.tier == "silver") return {190, 200, 214};
        if (notice.tier == "gold") return {236, 192, 92};
        if (notice.icon == "wrench") return {112, 160, 236};
        if (notice.icon == "seedling") return {126, 198, 118};
        return {176, 182, 198};
    case Notice::Kind::Busy: return {244, 172, 60};
    case Notice::Kind::Achievement: return {244, 194, 78};
    case Notice::Kind::PartyInvite:
    case Notice::Kind::PartyJoining: return {64, 200, 184};
    case Notice::Kind::Problem: return {232, 84, 84};
    case Notice::Kind::Refused: return {240, 176, 64};
    }
    return {176, 182, 198};
}

CardPhase phase(const NoticeCard& card, Instant now)
{
    // Tested first, so a card dismissed before its first draw is Leaving, not Waiting.
    if (card.dismissed_at) return CardPhase::Leaving;
    if (!card.shown_at) return CardPhase::Waiting;
    if (now - *card.shown_at < ENTER_TIME) return CardPhase::Entering;
    return CardPhase::Shown;
}

void show(NoticeStack& stack, Notice notice)
{
    // Taken before the notice is moved into the card below.
    const std::string key = notice.key();
    std::erase_if(stack.cards, [&](const NoticeCard& c) { return !c.leaving() && c.notice.key() == key; });
    // Raised before use, so the first card gets 1. A replacement gets a new number too, and a late
    // report about the card it replaced can't touch it.
    ++stack.next_seq;
    NoticeCard card;
    card.remaining = lifetime(notice.kind);
    card.notice = std::move(notice);
    card.seq = stack.next_seq;
    stack.cards.push_back(std::move(card));
    // Leaving cards count towards the limit as well. With 21 cards the one at the front goes at
    // once, without an exit.
    if (stack.cards.size() > MAX_CARDS)
        stack.cards.erase(stack.cards.begin(),
                          stack.cards.begin() + static_cast<std::ptrdiff_t>(stack.cards.size() - MAX_CARDS));
}

void age_cards(NoticeStack& stack, Instant now, bool focused)
{
    // The first step has no earlier reading and only records the clock. Later the time since the
    // last step is charged by the focus at its start: a window that has just regained focus
    // charges nothing for its time in the background.
    if (stack.last_tick && stack.was_focused) {
        // A clock reading older than the last step counts as no time passed.
        const Duration elapsed = std::max(Duration::zero(), now - *stack.last_tick);
        for (NoticeCard& card : stack.cards) {
            if (card.held) continue;
            card.remaining = std::max(Duration::zero(), card.remaining - elapsed);
            // A card already leaving keeps its first dismissal time. Moving it at each step would
            // restart the exit and the card would never be removed.
            if (card.remaining == Duration::zero() && !card.dismissed_at) card.dismissed_at = now;
        }
    }
    // Recorded without focus too, otherwise the whole unfocused span would be charged at once
    // later.
    stack.last_tick = now;
    stack.was_focused = focused;
    // Runs whatever the focus, so exits also finish in the background. A card dismissed in this
    // very step has left for 0 ms and stays.
    std::erase_if(stack.cards,
                  [&](const NoticeCard& c) { return c.dismissed_at && now - *c.dismissed_at >= LEAVE_TIME; });
}

// A flag must be set whenever a card of its kind is present: drop_answered reads an empty set as
// nothing pending and would dismiss those cards.
NeededAnswers needed_answers(const std::vector<NoticeCard>& cards)
{
    NeededAnswers needed;
    for (const NoticeCard& card : cards) {
        needed.party_invites |= card.notice.kind == Notice::Kind::PartyInvite;
        needed.invites |= card.notice.kind == Notice::Kind::Invite;
        needed.requests |= card.notice.kind == Notice::Kind::FriendRequest;
    }
    return needed;
}

void drop_answered(std::vector<NoticeCard>& cards, Instant now, const Answers& answers)
{
    for (NoticeCard& card : cards) {
        bool answered = false;
        // Requests are matched by user id, both invite kinds by their own id. Other kinds wait for
        // no answer and are never dismissed here.
        switch (card.notice.kind) {
        case Notice::Kind::PartyInvite: answered = !answers.party_invites.contains(card.notice.id); break;
        case Notice::Kind::Invite: answered = !answers.invites.contains(card.notice.id); break;
        case Notice::Kind::FriendRequest: answered = !answers.requests.contains(card.notice.user_id); break;
        default: break;
        }
        if (answered && !card.dismissed_at) card.dismissed_at = now;
    }
}

bool settle(NoticeStack& stack, Instant now, bool focused, const Answers& answers)
{
    drop_answered(stack.cards, now, answers);
    age_cards(stack, now, focused);
    // A card answered or expired in this step still counts, because its exit has yet to be drawn.
    return !stack.cards.empty();
}

// Fast at first and slow at the end: 0.5 gives 1 − 0.125 = 0.875. It reaches exactly 1 at t = 1,
// which layout needs to see that an entry is over.
float ease(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

Point anchor(const std::optional<Rect>& friends_dock, const Rect& screen, float height)
{
    constexpr float margin = 12.0f;
    if (!friends_dock) return {screen.max.x - 24.0f, screen.max.y - 24.0f};
    const Point above{friends_dock->max.x, friends_dock->min.y - margin};
    // With the screen's top at 0 and the dock's at 100, `above` lies at 88: a 70 px stack would
    // start at 18 and fits, a 112 px one would start at −24 and doesn't.
    const bool fits_above = above.y - height >= screen.min.y + margin;
    const bool fits_beside = friends_dock->min.x - margin - CARD_WIDTH >= screen.min.x + margin;
    // When neither place has room, the one above the dock wins.
    if (fits_above || !fits_beside) return above;
    return {friends_dock->min.x - margin, friends_dock->max.y};
}

float stack_height(const NoticeStack& stack)
{
    // The pill is one line of 12 px text with 5 px above and below it.
    constexpr float pill_height = 28.0f;
    const std::size_t n = stack.cards.size();
    const std::size_t hidden = n > DRAWN_CARDS ? n - DRAWN_CARDS : 0;
    float height = 0;
    // Each card brings one gap and the last is taken off below. Five cards of 70 px: 3 × 80 − 10 =
    // 230, then 10 + 28 for the pill makes 268. An empty stack stays 0.
    for (std::size_t i = n; i > hidden; --i) height += card_height(stack.cards[i - 1].notice.kind) + CARD_GAP;
    if (height > 0) height -= CARD_GAP;
    if (hidden > 0) height += CARD_GAP + pill_height;
    return height;
}

namespace {

// Goes through floating-point seconds, since dividing the integer counts would give 0 until the
// whole time had passed.
float fraction(Duration part, Duration whole)
{
    return static_cast<float>(std::chrono::duration<double>(part) / std::chrono::duration<double>(whole));
}

} // namespace

Layout layout(const NoticeStack& stack, Instant now, Point corner)
{
    Layout out;
    const std::size_t n = stack.cards.size();
    out.hidden = n > DRAWN_CARDS ? n - DRAWN_CARDS : 0;
    const float left = corner.x - CARD_WIDTH;
    float bottom = corner.y;
    // Runs from the newest card at the bottom upwards. With the corner at y = 1000, a 112 px card
    // gets top 888, and a 70 px card above it gets 878 − 70 = 808.
    for (std::size_t i = n; i > out.hidden; --i) {
        const NoticeCard& card = stack.cards[i - 1];
        // A card not yet drawn gets entry 0: fully transparent and 56 px right of its place.
        const Instant shown_at = card.shown_at.value_or(now);
        CardPlace place;
        place.seq = card.seq;
        place.height = card_height(card.notice.kind);
        place.enter = ease(std::min(fraction(now - shown_at, ENTER_TIME), 1.0f));
        place.leave = card.dismissed_at ? ease(std::min(fraction(now - *card.dismissed_at, LEAVE_TIME), 1.0f)) : 0.0f;
        place.top = bottom - place.height;
        // A leaving card counts as animating until it is removed, so repaints go on until
        // age_cards can drop it.
        place.animating = place.enter < 1.0f || card.leaving();
        // The two factors are multiplied, so a card dismissed during its entry fades from the
        // opacity it has.
        place.opacity = (1.0f - place.leave) * place.enter;
        place.x = left + (1.0f - place.enter) * 56.0f + place.leave * 36.0f;
        place.takes_input = !card.leaving();
        out.cards.push_back(place);
        bottom -= place.height + CARD_GAP;
    }
    if (out.hidden > 0) out.pill_text = fmt::format("+{} more", out.hidden);
    // The loop has already left a gap above the topmost card, so the pill needs no further offset.
    out.pill_bottom_right = {corner.x, bottom};
    return out;
}

void mark_drawn(NoticeStack& stack, const std::vector<std::uint64_t>& seqs, Instant now)
{
    // A card that already has a first draw keeps it; a new time each frame would restart its
    // entry.
    for (NoticeCard& card : stack.cards)
        if (!card.shown_at && std::ranges::find(seqs, card.seq) != seqs.end()) card.shown_at = now;
}

std::vector<std::uint64_t> pill_dismissals(const NoticeStack& stack)
{
    std::vector<std::uint64_t> seqs;
    const std::size_t n = stack.cards.size();
    // The size is compared before the subtraction, which would wrap around for fewer than three
    // cards. With five cards, indexes 0 and 1 are dismissed.
    for (std::size_t i = 0; n > DRAWN_CARDS && i < n - DRAWN_CARDS; ++i) seqs.push_back(stack.cards[i].seq);
    return seqs;
}

void set_held(NoticeStack& stack, std::uint64_t seq, bool held)
{
    for (NoticeCard& card : stack.cards)
        if (card.seq == seq) card.held = held;
}

namespace {

// The dismissed cards start leaving and the new notices become cards; whether anything changed.
bool dismiss_and_show(NoticeStack& stack, Instant now, const std::vector<std::uint64_t>& dismissed,
                      const std::vector<std::vector<Notice>>& new_notices)
{
    bool changed = false;
    for (std::uint64_t seq : dismissed)
        for (NoticeCard& card : stack.cards)
            if (card.seq == seq && !card.dismissed_at) {
                card.dismissed_at = now;
                changed = true;
            }
    // New notices come after the dismissals: show erases a live card with the same key at once,
    // while one just dismissed finishes its exit.
    for (const std::vector<Notice>& batch : new_notices)
        for (const Notice& notice : batch) {
            show(stack, notice);
            changed = true;
        }
    return changed;
}

// Null when the card was removed or replaced since it was drawn. The pointer holds only until the
// card list changes.
const NoticeCard* find_card(const NoticeStack& stack, std::uint64_t seq)
{
    auto it = std::ranges::find(stack.cards, seq, &NoticeCard::seq);
    return it == stack.cards.end() ? nullptr : &*it;
}

} // namespace

Repaint finish(NoticeStack& stack, Instant now, bool focused, const std::vector<std::uint64_t>& dismissed,
               const std::vector<std::vector<Notice>>& new_notices, bool animating)
{
    const bool changed = dismiss_and_show(stack, now, dismissed, new_notices);
    // A card dismissed or added after drawing has not started to move yet: without a repaint its exit or
    // entry would wait for the next input event.
    if (animating || changed) return {Repaint::Kind::Now, Duration::zero()};
    // The remaining times date from the last age_cards step, so the stack must have been aged in
    // this frame.
    const std::optional<Duration> soonest = next_expiry(stack, focused);
    if (!soonest) return {};
    return {Repaint::Kind::After, *soonest};
}

std::optional<Duration> next_expiry(const NoticeStack& stack, bool focused)
{
    // Without focus no lifetime runs down, so there is no expiry to wake up for.
    if (!focused) return std::nullopt;
    std::optional<Duration> soonest;
    for (const NoticeCard& card : stack.cards)
        if (!card.leaving() && !card.held && (!soonest || card.remaining < *soonest)) soonest = card.remaining;
    return soonest;
}

// Tests the same conditions that apply acts on, without changing anything. A new effect in apply
// needs its test here, or reports carrying only that effect are not sent.
bool changes(const NoticeStack& stack, const DrawReport& report)
{
    if (!report.shown.empty()) return true;
    for (std::uint64_t seq : report.dismissed)
        if (const NoticeCard* card = find_card(stack, seq); card && !card->leaving()) return true;
    for (std::uint64_t seq : report.drawn) {
        const NoticeCard* card = find_card(stack, seq);
        if (!card) continue;
        const bool held = std::ranges::find(report.held, seq) != report.held.end();
        if (!card->shown_at || card->held != held) return true;
    }
    return false;
}

void apply(NoticeStack& stack, const DrawReport& report)
{
    // First draws come before dismissals, so a card clicked in the first frame that shows it has
    // both times set, each to the frame's own reading.
    mark_drawn(stack, report.drawn, report.at);
    // A drawn card missing from report.held loses its mark, so it ages again once the pointer has
    // left.
    for (std::uint64_t seq : report.drawn)
        set_held(stack, seq, std::ranges::find(report.held, seq) != report.held.end());
    dismiss_and_show(stack, report.at, report.dismissed, report.shown);
}

} // namespace toasts
