#pragma once
// The notice stack's model: the cards kept, their lifetimes and phases, how they age, which are drawn and
// where, the "+N more" pill and the repaint the stack asks for. No drawing here: the frame code passes the
// clock reading, the window focus and what the cards' drawing reported, so every rule runs under a fake clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace toasts {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// The smallest form of a social notice that the stack needs: its kind, the ids its key and its answered
// check read, and for the busy summary the notices held back. The social layer's full record replaces it.
struct Notice {
    enum class Kind {
        FriendPlaying,
        FriendOnline,
        Invite,
        FriendRequest,
        FriendAccepted,
        Badge,
        Busy,
        Achievement,
        PartyInvite,
        PartyJoining,
        Problem, // something of the launcher's own went wrong (a failed save)
        Refused, // an action the launcher left undone, and why (an update while the game runs)
    };
    Kind kind = Kind::FriendOnline;
    std::uint64_t user_id = 0; // the friend, the sender or the party leader
    std::string id;            // invite, earned badge, achievement or party-invite id; Refused: which action
    std::string app;           // app id; for an achievement empty when it names none
    std::vector<Notice> held;  // Busy
    std::string tier;          // Badge: "bronze", "silver", "gold" or empty
    std::string icon;          // Badge: its icon name; Achievement: its icon file, if any
    // What the cards tell, in the notice's own copy.
    std::string name;                // the person's display name; Problem, Refused: the whole sentence
    std::string label;               // Badge: its display name; Achievement, Problem, Refused: its name
    std::string description;         // Badge, Achievement; Problem: the cause, shortly; Refused: what to do
    std::optional<std::string> join; // Invite: the join string it carries
    std::int64_t sent_at = 0;        // Invite: Unix seconds
    double percent = 0;              // Achievement: share of players who have it
    std::uint32_t members = 0;       // PartyInvite: members besides the sender
    bool hosting = false;            // FriendPlaying: the friend hosts the app being played

    // Two notices with the same key replace each other on screen.
    std::string key() const;
};

inline constexpr std::size_t MAX_CARDS = 20;
inline constexpr std::size_t DRAWN_CARDS = 3;
inline constexpr float CARD_WIDTH = 320.0f;
inline constexpr float CARD_GAP = 10.0f;
inline constexpr Duration ENTER_TIME = std::chrono::milliseconds(260);
inline constexpr Duration LEAVE_TIME = std::chrono::milliseconds(280);
inline constexpr Duration GLIDE_TIME = std::chrono::milliseconds(220);

Duration lifetime(Notice::Kind kind);
// Fixed by kind, never measured: the kinds with a row of buttons are taller.
float card_height(Notice::Kind kind);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// The card's accent: its left bar, tint, emblem glow and accent words.
Rgb accent(const Notice& notice);

struct NoticeCard {
    Notice notice;
    Duration remaining{};
    std::optional<Instant> shown_at;     // the first draw
    std::optional<Instant> dismissed_at; // set: the card is leaving
    std::uint64_t seq = 0;
    bool held = false; // the pointer was inside the card when last drawn; a held card does not age

    bool leaving() const { return dismissed_at.has_value(); }
};

enum class CardPhase { Waiting, Entering, Shown, Leaving };
CardPhase phase(const NoticeCard& card, Instant now);

struct NoticeStack {
    std::vector<NoticeCard> cards; // oldest first
    std::optional<Instant> last_tick;
    bool was_focused = false;
    std::uint64_t next_seq = 0;
};

// Adds a card at the end with its kind's full lifetime. A live card with the same key goes at once (a
// leaving one finishes its exit); then the oldest cards go while more than 20 remain.
void show(NoticeStack& stack, Notice notice);

// Counts down the cards that are not held, but only for time during which the window had focus at the
// previous step; a card that reaches zero starts leaving; cards that finished leaving are removed.
void age_cards(NoticeStack& stack, Instant now, bool focused);

// The pending things behind invite, request and party-invite cards. An empty set holds nothing.
struct Answers {
    std::set<std::string> party_invites; // pending party-invite ids
    std::set<std::string> invites;       // pending lobby-invite ids
    std::set<std::uint64_t> requests;    // user ids of incoming friend requests
};
// Which of the sets the frame has to build: only those a present card needs.
struct NeededAnswers {
    bool party_invites = false;
    bool invites = false;
    bool requests = false;
    bool operator==(const NeededAnswers&) const = default;
};
NeededAnswers needed_answers(const std::vector<NoticeCard>& cards);

// Starts the exit of every question card whose pending thing has gone.
void drop_answered(std::vector<NoticeCard>& cards, Instant now, const Answers& answers);

// Start of the frame's step: answered cards, then ageing. Returns whether any card is left to draw.
bool settle(NoticeStack& stack, Instant now, bool focused, const Answers& answers);

// 1 − (1 − t)³ on t clamped to [0, 1].
float ease(float t);

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Rect {
    Point min, max;
};
// The stack's bottom-right corner: 12 px above the friends dock, aligned with its right edge; without a dock
// 24 px in from the screen's bottom-right corner. A stack `height` tall that would not fit between the
// screen's top and an open, tall dock sits beside the dock instead, 12 px to its left and level with its
// bottom (where the screen has room there), so no card is cut off above the window.
Point anchor(const std::optional<Rect>& friends_dock, const Rect& screen, float height = 0);

// How tall the drawn stack is: the newest cards, their gaps and the pill for hidden ones.
float stack_height(const NoticeStack& stack);

// Where one drawn card goes this frame. `top` is the target; the toolkit glides the drawn top towards it.
struct CardPlace {
    std::uint64_t seq = 0;
    float x = 0;
    float top = 0;
    float height = 0;
    float enter = 0;
    float leave = 0;
    float opacity = 0;
    bool takes_input = true;  // a leaving card takes no input
    bool animating = false;   // entering or leaving: the frame needs another repaint
};

struct Layout {
    std::vector<CardPlace> cards; // newest first
    std::size_t hidden = 0;       // cards beyond the newest three
    std::string pill_text;        // "+{} more"; empty without hidden cards
    Point pill_bottom_right;      // right-aligned with the stack, 10 px above the topmost drawn card
};

// Places the newest three cards from the anchor upwards; a card never drawn before counts as first
// drawn now (mark_drawn records that once it was).
Layout layout(const NoticeStack& stack, Instant now, Point anchor);

// Records `now` as the first draw of the cards among `seqs` that had none: their entry starts.
void mark_drawn(NoticeStack& stack, const std::vector<std::uint64_t>& seqs, Instant now);

// What a click on the pill dismisses: the hidden (oldest) cards.
std::vector<std::uint64_t> pill_dismissals(const NoticeStack& stack);

// The drawn card's report: whether the pointer is inside it.
void set_held(NoticeStack& stack, std::uint64_t seq, bool held);

struct Repaint {
    enum class Kind { None, Now, After };
    Kind kind = Kind::None;
    Duration after{};
    bool operator==(const Repaint&) const = default;
};

// End of the frame's step: the dismissed cards start leaving, the new notices become cards (batches and
// notices in order), then the repaint: now while something animates (`animating`: any drawn card was
// entering, leaving or still gliding), else while focused after the soonest expiry (next_expiry), else
// none.
Repaint finish(NoticeStack& stack, Instant now, bool focused, const std::vector<std::uint64_t>& dismissed,
               const std::vector<std::vector<Notice>>& new_notices, bool animating);

// While focused, the time until the soonest card that is neither leaving nor held runs out.
std::optional<Duration> next_expiry(const NoticeStack& stack, bool focused);

// ---- One frame in the launcher --------------------------------------------------------------------------
// The stack lives in the application. Each frame the core ages it before drawing (age_cards, and wakes
// the window at next_expiry); drawing reads it, lays it out and paints it, and reports what it saw and
// was asked in a DrawReport, which the action drain applies after the frame. Drawing never changes the
// stack itself.

struct DrawReport {
    Instant at{};                           // the frame's clock reading
    std::vector<std::uint64_t> drawn;       // the cards drawn (a first draw starts a card's entry)
    std::vector<std::uint64_t> held;        // drawn cards that take input and have the pointer inside
    std::vector<std::uint64_t> dismissed;   // closed, clicked, or hidden behind a clicked pill
    std::vector<std::vector<Notice>> shown; // batches of notices to show (the busy summary's held ones)
};

// Whether applying the report would change the stack. A report that changes nothing is not sent, so a
// resting stack asks for no frame.
bool changes(const NoticeStack& stack, const DrawReport& report);

// First draws, then the drawn cards' held marks, then finish's dismissals and new notices.
void apply(NoticeStack& stack, const DrawReport& report);

} // namespace toasts
