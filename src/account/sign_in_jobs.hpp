#pragma once
// The bodies of the browser sign-in threads. They report through two callbacks, which the
// application object turns into its job events (the browser is waiting; the sign-in ended)
// followed by a repaint; this module knows nothing of the job channel.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/files.hpp"
#include "config/config.hpp"

namespace account {

struct SignInReports {
    // The browser was sent to this address and the sign-in waits for it.
    std::function<void(const std::string& url)> browser;
    // The sign-in ended: none on success, else the error's chain joined by ": ".
    std::function<void(std::optional<std::string> error)> finished;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The GitLab sign-in: start, open the browser, report it (the launcher's own sign-in only, not
// publishing), finish, report the end.
void gitlab_sign_in_job(const SignInReports& reports, OAuthApp app, bool publish, CancelFlag cancel,
                        const auth::Env& env);
// The social server's Discord sign-in, the same way.
void server_sign_in_job(const SignInReports& reports, std::string server_url, CancelFlag cancel, const auth::Env& env);

} // namespace account
