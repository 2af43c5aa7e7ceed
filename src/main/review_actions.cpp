#include "main/review_actions.hpp"

#include "main/actions.hpp"
#include "social/hub/hub.hpp"
#include "social/checks.hpp"
#include "util/overload.hpp"

namespace launcher {

// Each visits every alternative of the review action variant: compiled here once.
ReviewAction::ReviewAction(const ReviewAction&) = default;
ReviewAction::ReviewAction(ReviewAction&&) noexcept = default;
ReviewAction& ReviewAction::operator=(const ReviewAction&) = default;
ReviewAction& ReviewAction::operator=(ReviewAction&&) noexcept = default;
ReviewAction::~ReviewAction() = default;

} // namespace launcher

namespace reviews {

namespace {

using util::Overload;

using launcher::ReviewAction;
using launcher::UiAction;
using Follow = std::vector<UiAction>;

} // namespace

Follow apply_review_action(hub::Hub& hub, ReviewAction action)
{
    const std::string& id = action.app;
    return std::visit(Overload{
                          [&](ReviewAction::SetRecommend&) -> Follow {
                              hub.clear_review_error(id);
                              return {};
                          },
                          [&](ReviewAction::Edit&) -> Follow {
                              hub.clear_review_error(id);
                              return {};
                          },
                          [&](ReviewAction::Post& a) -> Follow {
                              auto checked = social::check_text(social::review_rule, a.body);
                              if (!checked) return {};
                              if (hub.save_review(id, a.recommended, std::move(*checked)))
                                  return {UiAction::Review{ReviewAction{id, ReviewAction::Sent{}}}};
                              // Nothing was sent: the editor stays with what was typed, and says
                              // why when the user is not known yet (a save on its way just ignores
                              // the second press).
                              if (!hub.me()) hub.fail_review_save(id, profile_unknown_text);
                              return {};
                          },
                          [&](ReviewAction::Delete&) -> Follow {
                              hub.delete_review(id);
                              return {};
                          },
                          [&](ReviewAction::LoadMore&) -> Follow {
                              hub.load_more_reviews(id);
                              return {};
                          },
                          // The section's own record only.
                          [&](ReviewAction::SetText&) -> Follow { return {}; },
                          [&](ReviewAction::Sent&) -> Follow { return {}; },
                          [&](ReviewAction::AskDelete&) -> Follow { return {}; },
                          [&](ReviewAction::ToggleExpanded&) -> Follow { return {}; },
                      },
                      action.action);
}

} // namespace reviews
