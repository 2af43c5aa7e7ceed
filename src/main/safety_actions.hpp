#pragma once
// What the safety menus and dialogs ask for (UiAction::Safety): after the frame the interface
// opens and closes its dialogs, and handle_action starts the hub's block, unblock and report
// requests; and the report rules: the reasons each kind of report offers, their labels, and the
// checks that make a form a report.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "social/bodies.hpp"
#include "social/hub/safety.hpp"
#include "social/people.hpp"

namespace hub {
class Hub;
}

namespace safety {

struct SafetyAction {
    struct ConfirmBlock {
        social::UserSummary user;
    };
    struct CancelBlock {};
    struct Block {
        social::UserSummary user;
    };
    struct Unblock {
        std::int64_t user = 0;
    };
    struct OpenReport {
        ReportForm form;
    };
    struct SetReason {
        social::ReportReason reason = social::ReportReason::Other;
    };
    struct SetDetails {
        std::string details;
    };
    struct SetAlsoBlock {
        bool on = false;
    };
    // The report dialog's form as the user sends it.
    struct SendReport {
        ReportForm form;
    };
    struct CloseReport {};
    struct ShowBlockedList {
        bool open = false;
    };
    using Variant = std::variant<ConfirmBlock, CancelBlock, Block, Unblock, OpenReport, SetReason, SetDetails,
                                 SetAlsoBlock, SendReport, CloseReport, ShowBlockedList>;
    Variant action;

    template <class A>
    const A* get() const
    {
        return std::get_if<A>(&action);
    }
};

// Starts the hub requests one action asks for (the drain discards the action without a hub).
void handle_action(hub::Hub& hub, const SafetyAction& action);

// The longest details a report may carry, in characters (after trimming).
inline constexpr std::size_t max_details = 1000;

// The body for POST /v1/reports, or none while the form is not sendable (no reason, details too
// long). A profile reported for an inappropriate name or picture goes out as kind "name".
std::optional<social::Report> report_request(const ReportForm& form);

// The reasons offered for a kind of report, in display order.
std::vector<social::ReportReason> report_reasons(social::ReportKind kind);
// "Harassment or bullying", …, "Something else".
std::string_view reason_label(social::ReportReason reason);

// The details as they are counted and sent: trimmed of white space at both ends; their length
// in characters.
std::string trimmed_details(std::string_view details);
std::size_t character_count(std::string_view text);

} // namespace safety
