#pragma once
// The browser sign-in threads of the launcher, reporting through the job channel.

#include "account/sign_in_jobs.hpp"
#include "auth/files.hpp"
#include "config/config.hpp"
#include "records/jobs.hpp"
#include "util/repaint.hpp"

namespace launcher {

// The launcher's own GitLab sign-in (read access, auth.json): SignInBrowser once the browser was
// sent to the authorize page, then SignInFinished.
void gitlab_sign_in_job(JobChannel channel, util::Repaint gui, OAuthApp app, account::CancelFlag cancel,
                        auth::Env env);

// The publishing sign-in (api access, publish-auth.json): PublishSignInFinished only.
void publish_sign_in_job(JobChannel channel, util::Repaint gui, OAuthApp app, account::CancelFlag cancel,
                         auth::Env env);

} // namespace launcher
