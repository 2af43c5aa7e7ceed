/*
 * Runs the two browser sign-ins and turns their reports into job events. Each entry point builds
 * callbacks that send its own kind of event, then run_sign_in calls the account job with them and
 * turns an exception into a finished report.
 */
#include "main/sign_in_job_events.hpp"

#include <exception>
#include <utility>

namespace launcher {

namespace {

void run_sign_in(const account::SignInReports& reports, OAuthApp app, bool publish, account::CancelFlag cancel,
                 const auth::Env& env)
{
    // A caller may pass no flag; the job then gets one that starts out false.
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    try {
        account::gitlab_sign_in_job(reports, std::move(app), publish, std::move(cancel), env);
    } catch (const std::exception& e) {
        // Without this report the receiver would wait for a finished event after an exception.
        reports.finished(std::string("signing in: ") + e.what());
    } catch (...) {
        reports.finished(std::string("signing in failed"));
    }
}

} // namespace

void gitlab_sign_in_job(JobChannel channel, util::Repaint gui, OAuthApp app, account::CancelFlag cancel,
                        auth::Env env)
{
    // The callbacks refer to this function's parameters, so they must not be used after it
    // returns.
    account::SignInReports reports{
        [&](const std::string& url) { send_job_event(channel, gui, JobEvent::SignInBrowser{url}); },
        [&](std::optional<std::string> error) {
            send_job_event(channel, gui, JobEvent::SignInFinished{std::move(error)});
        },
    };
    run_sign_in(reports, std::move(app), false, std::move(cancel), env);
}

void publish_sign_in_job(JobChannel channel, util::Repaint gui, OAuthApp app, account::CancelFlag cancel,
                         auth::Env env)
{
    account::SignInReports reports{
        // The publishing sign-in has no browser step of its own on screen.
        [](const std::string&) {},
        [&](std::optional<std::string> error) {
            send_job_event(channel, gui, JobEvent::PublishSignInFinished{std::move(error)});
        },
    };
    run_sign_in(reports, std::move(app), true, std::move(cancel), env);
}

} // namespace launcher
