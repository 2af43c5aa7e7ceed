/*
 * Runs a browser sign-in from start to finish on the calling thread: it obtains a pending sign-in,
 * opens that one's address, then gives the pending state and the cancel flag to the finishing
 * call. Both jobs do this inside guarded, so an early error, a normal result and an exception all
 * reach the finished callback through report_end.
 */
#include "account/sign_in_jobs.hpp"

#include <exception>

#include <fmt/format.h>

#include "auth/oauth.hpp"
#include "ovra_session/session.hpp"
#include "platform/process.hpp"

namespace account {

namespace {

void report_end(const SignInReports& reports, const util::Status& status)
{
    if (!reports.finished) return;
    // A status that tests true means success and is sent as nullopt.
    reports.finished(status ? std::nullopt : std::optional<std::string>(status.error().to_string()));
}

// Runs one sign-in; an escaped exception becomes the sign-in's failure.
template <class Body>
void guarded(const SignInReports& reports, Body&& body)
{
    try {
        report_end(reports, body());
    } catch (const std::exception& e) {
        report_end(reports, util::failf("sign-in stopped: {}", e.what()));
    } catch (...) {
        report_end(reports, util::fail("sign-in stopped"));
    }
}

} // namespace

void gitlab_sign_in_job(const SignInReports& reports, OAuthApp app, bool publish, CancelFlag cancel,
                        const auth::Env& env)
{
    guarded(reports, [&]() -> util::Status {
        // The finishing call takes the flag by reference, so a null pointer is replaced before it
        // is dereferenced.
        if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
        auto pending = auth::start_sign_in(std::move(app), publish, env.redirect);
        if (!pending) return std::unexpected(std::move(pending.error()));
        platform::open_external(pending->url);
        if (!publish && reports.browser) reports.browser(pending->url);
        // The address has to be used before this line, because pending is moved from here.
        return auth::finish_sign_in(std::move(*pending), *cancel, env);
    });
}

void server_sign_in_job(const SignInReports& reports, std::string server_url, CancelFlag cancel, const auth::Env& env)
{
    guarded(reports, [&]() -> util::Status {
        if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
        auto pending = ovra_session::start_sign_in(std::move(server_url), env.redirect);
        if (!pending) return std::unexpected(std::move(pending.error()));
        platform::open_external(pending->url);
        if (reports.browser) reports.browser(pending->url);
        return ovra_session::finish_sign_in(std::move(*pending), *cancel, env);
    });
}

} // namespace account
