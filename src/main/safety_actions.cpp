/*
 * Performs safety actions on the hub and holds the rules of the report form. Blocking, unblocking
 * and clearing the report status go straight to the hub; sending first turns the form into a
 * social::Report through report_request, which gives none for a form that can't be sent. The
 * reasons and their labels are worked out from the arguments alone.
 */
#include "main/safety_actions.hpp"

#include "social/hub/hub.hpp"
#include "util/text.hpp"

namespace safety {

namespace {

// Joins the lambdas into one callable for std::visit. An alternative without a handler fails to
// compile, so a new action has to be dealt with here.
template <class... F>
struct SafetyOverload : F... {
    using F::operator()...;
};

} // namespace

void handle_action(hub::Hub& hub, const SafetyAction& action)
{
    std::visit(SafetyOverload{
                   [&](const SafetyAction::Block& a) { hub.block(a.user); },
                   [&](const SafetyAction::Unblock& a) { hub.unblock(a.user); },
                   // A new dialog never shows an old result.
                   [&](const SafetyAction::OpenReport&) { hub.clear_report_status(); },
                   [&](const SafetyAction::SendReport& a) {
                       const std::optional<social::Report> body = report_request(a.form);
                       // A form refused here blocks no one either, even with also_block set.
                       if (!body) return;
                       if (a.form.also_block) hub.block(a.form.target);
                       hub.report(*body);
                   },
                   // The dialogs' own record only.
                   [&](const SafetyAction::ConfirmBlock&) {},
                   [&](const SafetyAction::CancelBlock&) {},
                   [&](const SafetyAction::SetReason&) {},
                   [&](const SafetyAction::SetDetails&) {},
                   [&](const SafetyAction::SetAlsoBlock&) {},
                   [&](const SafetyAction::CloseReport&) {},
                   [&](const SafetyAction::ShowBlockedList&) {},
               },
               action.action);
}

std::string trimmed_details(std::string_view details) { return std::string(util::trim(details)); }

std::size_t character_count(std::string_view text) { return util::char_count(text); }

std::optional<social::Report> report_request(const ReportForm& form)
{
    // Trimmed before counting, so space around the text doesn't use up the limit and a blank text
    // counts as no details.
    const std::string details = trimmed_details(form.details);
    if (character_count(details) > max_details) return std::nullopt;
    if (!form.reason) return std::nullopt;
    social::Report report;
    report.target_user = form.target.id;
    report.kind = form.kind;
    // A profile reported as Inappropriate is sent as a Name report; for other reasons or kinds the
    // form's own kind stands.
    if (form.kind == social::ReportKind::Profile && *form.reason == social::ReportReason::Inappropriate)
        report.kind = social::ReportKind::Name;
    report.app = form.app;
    report.ref_id = form.ref_id;
    report.reason = *form.reason;
    if (!details.empty()) report.details = details;
    return report;
}

std::vector<social::ReportReason> report_reasons(social::ReportKind kind)
{
    using R = social::ReportReason;
    // Impersonation, Cheating and Inappropriate are offered only for a profile or name.
    if (kind == social::ReportKind::Profile || kind == social::ReportKind::Name)
        return {R::Harassment, R::Hate,     R::Sexual,        R::Violence, R::SelfHarm,
                R::Spam,       R::Impersonation, R::Cheating, R::Inappropriate, R::Other};
    return {R::Harassment, R::Hate, R::Sexual, R::Violence, R::SelfHarm, R::Spam, R::Other};
}

std::string_view reason_label(social::ReportReason reason)
{
    using R = social::ReportReason;
    switch (reason) {
    case R::Harassment: return "Harassment or bullying";
    case R::Hate: return "Hate speech or slurs";
    case R::Sexual: return "Sexual content";
    case R::Violence: return "Threats or violence";
    case R::SelfHarm: return "Self-harm or suicide";
    case R::Spam: return "Spam or scams";
    case R::Impersonation: return "Pretending to be someone else";
    case R::Cheating: return "Cheating";
    case R::Inappropriate: return "Inappropriate name or picture";
    case R::Other: return "Something else";
    }
    // Catches a value the switch doesn't list; with no default case, compilers can warn about a
    // newly added reason.
    return "Something else";
}

} // namespace safety
