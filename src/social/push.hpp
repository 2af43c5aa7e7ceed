#pragma once
// Push messages: what the social server tells the launcher live over the push channel. Each
// WebSocket text frame holds one JSON object whose "type" names the kind of push and whose other
// keys are that kind's payload, in any order ("type" may come last). Every record inside a push
// is read by its own reader from the buffered value, exactly as from a reply.
//
// A frame is read whole or not at all: any failure (syntax, a wrong type, a missing or repeated
// key, nesting deeper than 127 levels, anything after the object) rejects the frame, and nothing
// of it is kept. A "type" this version does not know reads as Push::Other, which is no failure.
//
// A Push owns everything it holds: it may be copied into the replay buffer, moved between
// threads and outlive the frame text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "social/achievements.hpp"
#include "social/badges.hpp"
#include "social/comments.hpp"
#include "social/enums.hpp"
#include "social/feed.hpp"
#include "social/follow.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

struct Push {
    // "hello": the server took the connection; the first push of every connection.
    struct Hello {
        std::int64_t user_id = 0;
        bool operator==(const Hello&) const = default;
    };
    // "invite": a friend invites the user to a game or lobby.
    struct Invite {
        social::Invite invite;
        bool operator==(const Invite&) const = default;
    };
    // "invite_withdrawn": a lobby invite no longer stands.
    struct InviteWithdrawn {
        std::string id;
        bool operator==(const InviteWithdrawn&) const = default;
    };
    // "friend_request": someone asks to be the user's friend.
    struct FriendRequest {
        UserSummary from;
        std::optional<std::int64_t> incoming_requests; // the new count of waiting requests
        bool operator==(const FriendRequest&) const = default;
    };
    // "friendship": the relation to a user changed (accepted, removed, sent elsewhere).
    struct Friendship {
        UserSummary user;
        Relation friendship = Relation::None;
        std::optional<std::int64_t> incoming_requests;
        bool operator==(const Friendship&) const = default;
    };
    // "presence": a friend came online, went away, or plays or hosts something else.
    struct Presence {
        UserSummary user;
        bool operator==(const Presence&) const = default;
    };
    // "comment": a new comment on the user's wall.
    struct Comment {
        social::Comment comment;
        std::optional<std::int64_t> new_comments;
        bool operator==(const Comment&) const = default;
    };
    // "feed": a new activity-feed event.
    struct Feed {
        FeedEvent event;
        bool operator==(const Feed&) const = default;
    };
    // "badge": the user earned a badge.
    struct Badge {
        EarnedBadge badge;
        bool operator==(const Badge&) const = default;
    };
    // "achievement": the user unlocked an achievement (or progressed in one).
    struct Achievement {
        social::Achievement achievement;
        bool operator==(const Achievement&) const = default;
    };
    // "party": the user's party as it stands now; none when the user is in no party.
    struct Party {
        std::optional<social::Party> party;
        bool operator==(const Party&) const = default;
    };
    // "party_invite": someone invites the user into their party.
    struct PartyInvite {
        social::PartyInvite invite;
        bool operator==(const PartyInvite&) const = default;
    };
    // "party_invite_withdrawn": a party invite no longer stands.
    struct PartyInviteWithdrawn {
        std::string id;
        bool operator==(const PartyInviteWithdrawn&) const = default;
    };
    // "party_launch": the party's leader launched; its keys stand in the push object itself.
    struct PartyLaunch {
        social::Follow follow;
        bool operator==(const PartyLaunch&) const = default;
    };
    // Any other "type": nothing of it is read.
    struct Other {
        bool operator==(const Other&) const = default;
    };

    // The kinds in declaration order; the index of each in Value.
    enum class Tag {
        Hello,
        Invite,
        InviteWithdrawn,
        FriendRequest,
        Friendship,
        Presence,
        Comment,
        Feed,
        Badge,
        Achievement,
        Party,
        PartyInvite,
        PartyInviteWithdrawn,
        PartyLaunch,
        Other,
    };

    using Value = std::variant<Hello, Invite, InviteWithdrawn, FriendRequest, Friendship, Presence, Comment, Feed,
                               Badge, Achievement, Party, PartyInvite, PartyInviteWithdrawn, PartyLaunch, Other>;

    Value value = Other{};

    Push() = default;
    template <class Kind>
        requires std::is_constructible_v<Value, Kind&&>
    Push(Kind&& kind) : value(std::forward<Kind>(kind))
    {}

    Tag tag() const { return static_cast<Tag>(value.index()); }
    // Whether a refresh in flight keeps a copy to apply again after its own results: every kind
    // but Hello and Other.
    bool kept_for_replay() const { return tag() != Tag::Hello && tag() != Tag::Other; }
    // The payload when the push is of that kind, else nullptr.
    template <class Kind>
    const Kind* as() const
    {
        return std::get_if<Kind>(&value);
    }

    // Reads the text of one frame: exactly one JSON object, white space around it allowed.
    static util::Result<Push> deserialize(std::string_view text);
    // The kind a "type" string names: one of the fourteen wire tags compared whole and case for
    // case; every other string (the empty one too) is Other.
    static Tag tag_from_name(std::string_view name);
    // The wire tag of a kind; "" for Other.
    static std::string_view name_of(Tag tag);

    bool operator==(const Push&) const = default;
};

} // namespace social
