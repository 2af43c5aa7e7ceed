#include "main/notice_step.hpp"

#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "social/party.hpp"
#include "toasts/stack.hpp"

namespace notices {

namespace {

// What the hub still has pending, for the kinds of question cards shown.
toasts::Answers pending_answers(const hub::Hub& hub, const toasts::NeededAnswers& needed)
{
    toasts::Answers answers;
    if (needed.party_invites)
        for (const social::PartyInvite& invite : hub.party_invites()) answers.party_invites.insert(invite.id);
    if (needed.invites)
        for (const social::Invite& invite : hub.invites()) answers.invites.insert(invite.id);
    if (needed.requests)
        if (const auto friends = hub.friends())
            for (const social::UserSummary& from : friends->incoming)
                answers.requests.insert(static_cast<std::uint64_t>(from.id));
    return answers;
}

} // namespace

std::optional<std::chrono::steady_clock::time_point> age_stack(toasts::NoticeStack& stack,
                                                               const launcher::LibraryState& library,
                                                               const hub::Hub* hub, bool focused,
                                                               std::chrono::steady_clock::time_point now)
{
    // The stack is drawn over the library only; elsewhere its cards wait as they are.
    if (!library.is<ui::LibraryState::Ready>()) return std::nullopt;
    // Invites and requests answered elsewhere (another device, the server) take their cards along.
    if (hub) toasts::drop_answered(stack.cards, now, pending_answers(*hub, toasts::needed_answers(stack.cards)));
    toasts::age_cards(stack, now, focused);
    const auto due = toasts::next_expiry(stack, focused);
    if (!due) return std::nullopt;
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(*due);
}

std::optional<std::chrono::steady_clock::time_point> age_stack(launcher::LauncherApp& app,
                                                               std::chrono::steady_clock::time_point now)
{
    return age_stack(app.notices, app.library, app.hub ? &*app.hub : nullptr, app.window.has_focus(), now);
}

} // namespace notices
