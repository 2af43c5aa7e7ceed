#pragma once
// The safety dialogs' own record, kept by the window from frame to frame.

#include <optional>

#include "social/hub/safety.hpp"
#include "social/people.hpp"

namespace safety {

// At most one is drawn, in this order of precedence.
struct Dialogs {
    std::optional<social::UserSummary> confirm_block; // the block confirmation's user
    std::optional<ReportForm> report_form;
    bool blocked_list_open = false;
    bool operator==(const Dialogs&) const = default;
};

} // namespace safety
