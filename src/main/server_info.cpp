/*
 * Finds the support address to show. Opening the help window calls set_open, which claims the
 * shared slot and starts a worker; fetch_server_info asks the social server and records the
 * outcome in the slot under its mutex. support_address reads the slot at any time and falls back
 * to the built-in address.
 */
#include "main/server_info.hpp"

#include "main/app.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "json/json.hpp"
#include "net/http.hpp"
#include "social/url.hpp"
#include "util/job.hpp"

namespace help {
namespace {

// The answer is a small object; anything larger is not the server we expect.
constexpr std::uint64_t max_info_bytes = 64 * 1024;

std::optional<std::string> announced_address(const std::string& url)
{
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(5);
    // With redirects off, the answer has to come from the configured server; a 3xx status fails
    // the range check below.
    options.max_redirects = 0;
    options.user_agent.clear();
    net::HttpClient client(options);
    auto response = client.send(net::Request::get(url));
    if (!response) return std::nullopt;
    if (response->status() < 200 || response->status() > 299) return std::nullopt;
    auto body = response->read_all(max_info_bytes);
    if (!body) return std::nullopt;
    auto value = json::read(*body, json::AnyReader{});
    if (!value) return std::nullopt;
    const json::Value* member = value->find("support_email");
    if (!member) return std::nullopt;
    const std::string* text = member->as_string();
    // A member that is not a string gives a null pointer, tested before the text is checked.
    if (!text || !is_plausible_email(*text)) return std::nullopt;
    return *text;
}

} // namespace

void set_open(launcher::LauncherApp& app, bool open)
{
    if (!open || !app.config) return;
    const std::string& social = app.config->social_url;
    if (social.empty() || !social::is_secure_url(social)) return;
    {
        // Testing for idle and calling begin under one lock keeps two openings from both starting
        // a request.
        std::lock_guard lock(app.server_info.slot->mutex);
        if (!app.server_info.slot->support_email.idle()) return;
        app.server_info.slot->support_email.begin();
    }
    std::string url = social;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/v1/info";
    // The worker shares ownership of the slot, so it can still write its result after the
    // application has let go of it.
    util::start_job("fetching the server information", std::bind_front(fetch_server_info, std::move(url), app.server_info.slot));
}

std::string support_address(launcher::ServerInfoSlot& slot)
{
    // The text is copied while the lock is held, as the worker may be storing it at the same time.
    std::lock_guard lock(slot.mutex);
    const std::string* announced = slot.support_email.value();
    return announced ? *announced : std::string(DEFAULT_SUPPORT_EMAIL);
}

void fetch_server_info(const std::string& url, std::shared_ptr<launcher::ServerInfoSlot> slot)
{
    try {
        // The request runs before the lock is taken, so readers of the slot don't wait for the
        // network.
        std::optional<std::string> address = announced_address(url);
        if (!slot) return;
        std::lock_guard lock(slot->mutex);
        if (address) slot->support_email.succeed(std::move(*address));
        else slot->support_email.fail("the server announced no usable support address");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: server information: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "warning: server information: unknown failure\n");
    }
}

bool is_plausible_email(std::string_view text)
{
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    if (text.size() > 254) return false;
    std::string_view domain = text.substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.starts_with('.') ||
        domain.find('@') != std::string_view::npos || text.ends_with('.'))
        return false;
    for (char ch : text) {
        // Unsigned, so bytes above 127 compare as large values; spaces, control characters and
        // non-ASCII text are all refused.
        auto c = static_cast<unsigned char>(ch);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.' || c == '@' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string join_url(std::string_view base, std::string_view path)
{
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // One slash joins the two whatever they brought along: "a//" and "/b" give "a/b", and an empty
    // path gives "a/".
    std::string out(base);
    out += '/';
    out += path;
    return out;
}

} // namespace help
