#include "main/actions.hpp"

namespace launcher {

// Each of these visits every alternative of the action variant: compiled here once.
UiAction::UiAction(const UiAction&) = default;
UiAction::UiAction(UiAction&&) noexcept = default;
UiAction& UiAction::operator=(const UiAction&) = default;
UiAction& UiAction::operator=(UiAction&&) noexcept = default;
UiAction::~UiAction() = default;

} // namespace launcher
