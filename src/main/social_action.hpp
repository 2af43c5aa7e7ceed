#pragma once
// What the social pages ask for. Drawing pushes a SocialAction inside UiAction::Social; after the
// frame the interface changes its pages' own records (an open profile, its editor, the dock's
// search) and the drain hands each one to friends::handle_social_action, which changes a few
// fields of the application or starts a hub request. Records that are large or only
// forward-declared here (an invite, a profile edit, a party action) travel boxed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "social/hub/fwd.hpp"
#include "social/hub/want.hpp"

namespace social {
struct Invite;
struct ProfileEdit;
} // namespace social

namespace party {
// The party page's own sub-kinds; performed by party::handle_action.
struct PartyAction;
} // namespace party

namespace games {

// A leaderboard entry the moderator asked to remove, awaiting the confirmation.
struct BoardRemoval {
    std::string board;
    std::int64_t entry = 0;
    bool operator==(const BoardRemoval&) const = default;
};

// The game page's leaderboards card, kept per app by the window. A missing one is
// made with these defaults when an action needs it.
struct BoardView {
    std::optional<BoardRemoval> removal;
    std::optional<std::string> board; // none: the first of the app's boards
    hub::BoardPeriod period = hub::BoardPeriod::All; // Current: this week (weekly boards only)
    hub::BoardScope scope = hub::BoardScope::Global;
    bool operator==(const BoardView&) const = default;
};

} // namespace games

namespace launcher {

struct SocialAction {
    struct OpenProfile {
        std::int64_t user = 0;
    };
    struct SetFriendsOpen {
        bool open = false;
    };
    struct ToggleFindPeople {};
    // The people search's field as it now reads.
    struct Search {
        std::string text;
    };
    struct AddFriend {
        std::int64_t user = 0;
    };
    struct RemoveFriend {
        std::int64_t user = 0;
    };
    struct InviteToLobby {
        std::string app;
        std::int64_t friend_id = 0;
    };
    struct AcceptInvite {
        std::shared_ptr<const social::Invite> invite;
    };
    struct DeclineInvite {
        std::string invite;
    };
    struct JoinFriend {
        std::string app;
        std::string join;
    };
    struct EditProfile {};
    struct CancelEdit {};
    struct SaveProfile {
        std::shared_ptr<const social::ProfileEdit> edit;
    };
    struct PostComment {
        std::int64_t user = 0; // the wall's owner
        std::string body;
    };
    struct ConfirmDelete {
        std::optional<std::int64_t> comment; // none: cancel the question
    };
    struct DeleteComment {
        std::int64_t user = 0; // the wall's owner
        std::int64_t comment = 0;
    };
    struct OlderComments {
        std::int64_t user = 0;
    };
    struct OlderFeed {};
    struct SetBoardView {
        std::string app;
        games::BoardView view;
    };
    struct SetBoardRemoval {
        std::string app;
        std::optional<games::BoardRemoval> pending;
    };
    struct RemoveBoardEntry {
        std::string app;
        std::string board;
        std::int64_t entry = 0;
    };
    struct Party {
        std::shared_ptr<const party::PartyAction> action;
    };
    // A fetch a cached view found due while the page drew it.
    struct Fetch {
        hub::Want want;
    };
    // The profile page cleared its comment draft for the posted comment on this wall.
    struct CommentPostedSeen {
        std::int64_t user = 0;
    };
    // The profile page closed its editor on the finished save.
    struct ProfileSavedSeen {};

    using Variant = std::variant<OpenProfile, SetFriendsOpen, ToggleFindPeople, Search, AddFriend, RemoveFriend,
                                 InviteToLobby, AcceptInvite, DeclineInvite, JoinFriend, EditProfile, CancelEdit,
                                 SaveProfile, PostComment, ConfirmDelete, DeleteComment, OlderComments, OlderFeed,
                                 SetBoardView, SetBoardRemoval, RemoveBoardEntry, Party, Fetch,
                                 CommentPostedSeen, ProfileSavedSeen>;
    Variant action;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    SocialAction(A&& a) : action(std::forward<A>(a))
    {}
    // Compiled once, in social_actions.cpp, instead of in every page that pushes one.
    SocialAction(const SocialAction&);
    SocialAction(SocialAction&&) noexcept;
    SocialAction& operator=(const SocialAction&);
    SocialAction& operator=(SocialAction&&) noexcept;
    ~SocialAction();

    template <class A>
    const A* get() const
    {
        return std::get_if<A>(&action);
    }
};

} // namespace launcher
