#pragma once
// Blocking and reporting as the hub keeps them: the block and unblock requests in flight, the
// outcome of the last report, and the report form a page fills in (the request is made from it).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "social/bodies.hpp"
#include "social/hub/fwd.hpp"
#include "social/people.hpp"

namespace hub {

// A block (block = true) or unblock of one user on its way to the server. `listed` is set when
// the block's starter put a provisional entry in the list, so a refusal takes out only that one.
struct PendingBlock {
    std::int64_t user = 0;
    bool block = true;
    bool listed = false;
    bool operator==(const PendingBlock&) const = default;
};

// What the last report came to: nothing yet, sent at a monotonic time, or the sentence of its failure.
struct ReportIdle {
    bool operator==(const ReportIdle&) const = default;
};
struct ReportSent {
    Clock::time_point at;
    bool operator==(const ReportSent&) const = default;
};
struct ReportFailed {
    std::string text;
    bool operator==(const ReportFailed&) const = default;
};
using ReportOutcome = std::variant<ReportIdle, ReportSent, ReportFailed>;

// What the report dialog shows: the outcome, or Sending while a report is in flight.
struct ReportStatus {
    enum class Kind { Idle, Sending, Sent, Error };
    Kind kind = Kind::Idle;
    Clock::time_point sent_at{}; // Sent
    std::string text;            // Error
    bool operator==(const ReportStatus&) const = default;
};

// The sentence of a report the server refused for sending too many.
inline constexpr const char* too_many_reports = "You've sent a lot of reports. Try again later.";

} // namespace hub

namespace safety {

// One open report dialog, as the page that offers "Report" builds it.
struct ReportForm {
    social::UserSummary target;
    social::ReportKind kind = social::ReportKind::Profile;
    std::optional<std::string> app;     // the reviewed app
    std::optional<std::int64_t> ref_id; // the reported comment
    std::optional<social::ReportReason> reason;
    std::string details;
    bool also_block = false;
    bool operator==(const ReportForm&) const = default;
};

} // namespace safety
