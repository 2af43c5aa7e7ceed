/*
 * Turns the text of a push frame into a Push and maps between kinds and their wire names. One
 * tagged reader looks at "type", hands the object to the reader of that kind and falls back to
 * Push::Other for a name it does not list. The payload readers borrow those of the people,
 * comment, feed, party and other records, so a change to such a record reaches pushes too. The
 * names stand both in wire_tags and in the variant list of push_reader, and the two must agree.
 */
#include "social/push.hpp"

#include <array>

// The readers are never destroyed: the push thread may still read while the program ends.

namespace social {

namespace {

// The position of each name is the number of its Push::Tag, which in turn is its index in
// Push::Value. A new kind needs its place in all three, before Other, and a variant in
// push_reader. Keep the count exact: a spare entry would be an empty string, and tag_from_name("")
// would then match it.
constexpr std::array<std::string_view, 14> wire_tags = {
    "hello",   "invite", "invite_withdrawn", "friend_request", "friendship",   "presence",
    "comment", "feed",   "badge",            "achievement",    "party",        "party_invite",
    "party_invite_withdrawn", "party_launch",
};

// Each call allocates a reader that is never freed, so call this only to initialize a static. The
// object-only form is used because the payload's keys share the object with "type", which an array
// could not express.
template <class T>
const json::Record<T>& record(std::string expected, std::initializer_list<json::Field<T>> fields)
{
    return *new json::Record<T>{std::move(expected), fields, json::Form::ObjectOnly};
}

// The statics are built in order on the first call, and the language makes other threads wait
// until that is done. The payload readers must stay above the tagged reader that uses them.
const json::Tagged<Push>& push_reader()
{
    using T = json::Tagged<Push>;
    // The id has a default, so a hello without one is accepted with user_id 0.
    static const auto& hello = record<Push::Hello>("struct variant Push::Hello", {
        json::defaulted("user_id", &Push::Hello::user_id),
    });
    static const auto& invite = record<Push::Invite>("struct variant Push::Invite", {
        json::required("invite", &Push::Invite::invite, invite_reader()),
    });
    static const auto& invite_withdrawn = record<Push::InviteWithdrawn>("struct variant Push::InviteWithdrawn", {
        json::required("id", &Push::InviteWithdrawn::id),
    });
    // A missing count stays empty, which is different from 0: the first says nothing about the
    // waiting requests, the second says there are none.
    static const auto& friend_request = record<Push::FriendRequest>("struct variant Push::FriendRequest", {
        json::required("from", &Push::FriendRequest::from, user_summary_reader()),
        json::optional("incoming_requests", &Push::FriendRequest::incoming_requests),
    });
    static const auto& friendship = record<Push::Friendship>("struct variant Push::Friendship", {
        json::required("user", &Push::Friendship::user, user_summary_reader()),
        json::required("friendship", &Push::Friendship::friendship, relation_reader()),
        json::optional("incoming_requests", &Push::Friendship::incoming_requests),
    });
    static const auto& presence = record<Push::Presence>("struct variant Push::Presence", {
        json::required("user", &Push::Presence::user, user_summary_reader()),
    });
    static const auto& comment = record<Push::Comment>("struct variant Push::Comment", {
        json::required("comment", &Push::Comment::comment, comment_reader()),
        json::optional("new_comments", &Push::Comment::new_comments),
    });
    static const auto& feed = record<Push::Feed>("struct variant Push::Feed", {
        json::required("event", &Push::Feed::event, feed_event_reader()),
    });
    static const auto& badge = record<Push::Badge>("struct variant Push::Badge", {
        json::required("badge", &Push::Badge::badge, earned_badge_reader()),
    });
    static const auto& achievement = record<Push::Achievement>("struct variant Push::Achievement", {
        json::required("achievement", &Push::Achievement::achievement, achievement_reader()),
    });
    // A push without a party is valid and means the user is in none, so this key must not become
    // required.
    static const auto& party = record<Push::Party>("struct variant Push::Party", {
        json::optional("party", &Push::Party::party, party_reader()),
    });
    static const auto& party_invite = record<Push::PartyInvite>("struct variant Push::PartyInvite", {
        json::required("invite", &Push::PartyInvite::invite, party_invite_reader()),
    });
    static const auto& party_invite_withdrawn =
        record<Push::PartyInviteWithdrawn>("struct variant Push::PartyInviteWithdrawn", {
            json::required("id", &Push::PartyInviteWithdrawn::id),
        });
    // This kind has no key of its own around the payload, so follow_reader reads the push object
    // itself and the result is wrapped afterwards. A failure there is passed on and rejects the
    // whole frame.
    static const auto party_launch = json::custom<Push::PartyLaunch>(
        [](json::Cursor& cursor) -> util::Result<Push::PartyLaunch> {
            auto follow = follow_reader().read(cursor);
            if (!follow) return std::unexpected(follow.error());
            return Push::PartyLaunch{std::move(*follow)};
        });

    // These names are what deserialize goes by, while tag_from_name and name_of use wire_tags. The
    // last argument makes the value for an unlisted "type".
    static const auto& reader = *new T{"type", "internally tagged enum Push",
                          {
                              T::variant("hello", hello),
                              T::variant("invite", invite),
                              T::variant("invite_withdrawn", invite_withdrawn),
                              T::variant("friend_request", friend_request),
                              T::variant("friendship", friendship),
                              T::variant("presence", presence),
                              T::variant("comment", comment),
                              T::variant("feed", feed),
                              T::variant("badge", badge),
                              T::variant("achievement", achievement),
                              T::variant("party", party),
                              T::variant("party_invite", party_invite),
                              T::variant("party_invite_withdrawn", party_invite_withdrawn),
                              T::variant("party_launch", party_launch),
                          },
                          [] { return Push(Push::Other{}); }};
    return reader;
}

} // namespace

util::Result<Push> Push::deserialize(std::string_view text) { return json::read(text, push_reader()); }

// A linear search is enough for so short a table. "invite" is found at index 1, which is
// Tag::Invite, while "Invite" matches nothing and gives Other.
Push::Tag Push::tag_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < wire_tags.size(); ++i) {
        if (wire_tags[i] == name) return static_cast<Tag>(i);
    }
    return Tag::Other;
}

std::string_view Push::name_of(Tag tag)
{
    // Other stands one past the last name, at 14, so the bounds check yields the empty view for
    // it. The other views point at string literals and never dangle.
    const auto index = static_cast<std::size_t>(tag);
    return index < wire_tags.size() ? wire_tags[index] : std::string_view{};
}

} // namespace social
