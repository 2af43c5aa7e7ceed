/*
 * Takes a launch request from the UI thread to a started game. start_launch checks the join
 * string, enters the app in the shared Launching set and starts a job. On that job launch_thread
 * lets game_environment fetch the token, write the input file and fill the LaunchSpec, then passes
 * it to launch_game. The set's entry is made before the job starts and removed when its work ends
 * or no thread could start, so a second launch of the same app is refused in between.
 */
#include "main/launch.hpp"

#include <cstdio>
#include <exception>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "json/write.hpp"
#include "records/state.hpp"
#include "controllers/prefs.hpp"
#include "social/client.hpp"
#include "util/fs.hpp"
#include "util/job.hpp"
#include "util/text.hpp"

namespace launcher {

namespace fs = std::filesystem;

const json::Record<AppToken>& app_token_reader()
{
    // Allocated once and never freed, so a launch thread still running while the program exits
    // cannot find it destroyed.
    static const auto& reader = *new json::Record<AppToken>{"struct AppToken", {
        json::required("token", &AppToken::token),
        json::defaulted("expires_at", &AppToken::expires_at),
        json::defaulted("app", &AppToken::app),
        json::optional("udp", &AppToken::udp),
    }};
    return reader;
}

LaunchSocial launch_social(const social::SocialClient& client, std::optional<std::string> dev_user)
{
    LaunchSocial out;
    out.base_url = client.base_url();
    out.send_token = client.sends_token();
    out.dev_user = std::move(dev_user);
    // Captures the client by value: the request is carried to another thread and may outlive the
    // reference this function was given.
    out.app_token = [client](const std::string& app) -> std::expected<AppToken, std::string> {
        auto token = client.app_token(app, app_token_reader());
        if (!token) return std::unexpected(token.error().debug_text());
        return std::move(*token);
    };
    out.dev_token = [client](const std::string& user, const std::string& app) -> std::expected<AppToken, std::string> {
        auto token = client.dev_token(user, app, app_token_reader());
        if (!token) return std::unexpected(token.error().debug_text());
        return std::move(*token);
    };
    return out;
}

bool Launching::try_insert(const std::string& app)
{
    std::lock_guard lock(mutex_);
    // Test and insertion are one step under the lock, so of two callers with the same app exactly
    // one gets true.
    return apps_.insert(app).second;
}

void Launching::remove(const std::string& app)
{
    std::lock_guard lock(mutex_);
    apps_.erase(app);
}

bool Launching::contains(const std::string& app) const
{
    std::lock_guard lock(mutex_);
    return apps_.contains(app);
}

std::string input_file_name(std::string_view app)
{
    std::string name;
    std::size_t pos = 0;
    while (pos < app.size()) {
        const char c = app[pos];
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        if (kept) {
            name.push_back(c);
            ++pos;
        } else {
            // decode_utf8 moves pos past the whole character, which is also what lets the loop
            // advance here.
            util::decode_utf8(app, pos); // one "_" per character, however many bytes it takes
            name.push_back('_');
        }
    }
    // With nothing but dots, or no characters at all, find_first_not_of gives npos and the erase
    // empties the name, which then becomes "app". For example "..a/b" turns into "..a_b", then
    // "a_b", and returns "a_b.json".
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty()) name = "app";
    return name + ".json";
}

std::string input_file_text(const LaunchRequest& request)
{
    json::Writer out(json::Writer::Style::Pretty);
    out.begin_object();
    out.member("v", request.v);
    out.member("controller", request.controller);
    out.member("padFamily", request.pad_family);
    out.member("deadzone", request.deadzone);
    out.member("rumble", request.rumble);
    out.member("swapConfirm", request.swap_confirm);
    out.member("invertY", request.invert_y);
    out.member("glyphs", request.glyphs);
    controllers::write_mappings_field(out, request.mappings);
    out.end_object();
    auto text = out.finish();
    // An empty text stands for a failed write of the JSON; write_input_file tests for it and
    // reports it.
    return text ? std::move(*text) : std::string();
}

namespace {

struct KeptToken {
    std::string token;
    std::optional<std::string> udp;
    std::string api;
};

std::optional<KeptToken> fetch_token(const std::string& app, const std::optional<LaunchSocial>& social)
{
    if (!social || !social->send_token) return std::nullopt;
    std::expected<AppToken, std::string> answer = std::unexpected(std::string("no token request"));
    // A development identity uses only the development request: when that function is missing, the
    // launch goes without a token instead of asking for an ordinary one.
    if (social->dev_user && social->dev_token) answer = social->dev_token(*social->dev_user, app);
    else if (!social->dev_user && social->app_token) answer = social->app_token(app);
    else return std::nullopt;
    if (!answer) {
        fmt::print(stderr, "no app token for {} ({}); launching without one\n", app, answer.error());
        return std::nullopt;
    }
    // A token without the expected prefix is dropped without a message, and the game starts as if
    // none had been given.
    if (answer->token.size() < 6 || !answer->token.starts_with(app_token_prefix)) return std::nullopt;
    return KeptToken{answer->token, answer->udp, social->base_url};
}

std::optional<fs::path> write_input_file(const LaunchRequest& request)
{
    const fs::path folder = data_folder() / "input";
    const fs::path path = folder / input_file_name(request.app);
    std::error_code ec;
    // A folder that already exists leaves ec clear, so only a real failure skips the write.
    fs::create_directories(folder, ec);
    util::Status written;
    if (ec) written = std::unexpected(util::error_from(ec));
    else if (std::string text = input_file_text(request); text.empty()) written = util::fail("the input settings could not be written as JSON");
    else written = write_atomic(path, text);
    if (!written) {
        fmt::print(stderr, "couldn't write {}'s input.json: {}\n", request.app, written.error().to_string());
        return std::nullopt;
    }
    // The game gets its program's folder as working folder, where a relative path would lead
    // somewhere else. If the absolute form cannot be had, the path is passed on as it is.
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute;
}

// Control characters of a text from elsewhere, written as escapes so a log line stays one
// harmless line on the terminal.
std::string printable(std::string_view text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t from = pos;
        const char32_t cp = util::decode_utf8(text, pos);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        else out.append(text.substr(from, pos - from));
    }
    return out;
}

} // namespace

LaunchSpec game_environment(const LaunchRequest& request)
{
    LaunchSpec spec;
    spec.program = request.program;
    const auto token = fetch_token(request.app, request.social);
    const auto input = write_input_file(request);

    auto& env = spec.env;
    env.emplace_back("OVRA_APP", request.app);
    env.emplace_back("OVRA_VERSION", request.dev ? std::string("dev") : request.version);
    env.emplace_back("OVRA_FULLSCREEN", request.fullscreen ? "1" : "0");
    if (request.controller) env.emplace_back("OVRA_CONTROLLER", "1");
    if (request.pad_family) env.emplace_back("OVRA_PAD_FAMILY", *request.pad_family);
    if (input) env.emplace_back("OVRA_INPUT", input->string());
    // The server's address goes along only with a token, so the game sees both variables or
    // neither.
    if (token) {
        env.emplace_back("OVRA_API", token->api);
        env.emplace_back("OVRA_TOKEN", token->token);
        if (token->udp && !token->udp->empty()) env.emplace_back("OVRA_UDP", *token->udp);
    }
    if (request.join) {
        // A lobby is passed twice, as a variable and as the --join argument; other join targets go
        // only as the argument.
        if (const auto* lobby = std::get_if<LobbyLink>(&*request.join))
            env.emplace_back("OVRA_LOBBY", format_join_string(lobby->id, lobby->code));
        spec.args = {"--join", join_text(*request.join)};
    }
    if (!request.mappings.empty()) env.emplace_back("SDL_GAMECONTROLLERCONFIG", controllers::joined_mappings(request.mappings));

    // A bare program name has no parent path, and working_dir then keeps its default.
    if (request.program.has_parent_path()) spec.working_dir = request.program.parent_path();
    return spec;
}

void launch_thread(LaunchRequest request, presence::PresenceState presence, std::shared_ptr<Launching> launching,
                   util::Repaint gui)
{
    // Nothing may escape from here: an exception would skip the removal below, and the app would
    // count as launching for good.
    try {
        const LaunchSpec spec = game_environment(request);
        if (auto started = launch_game(presence, request.app, spec); !started)
            fmt::print(stderr, "couldn't launch {}: {}\n", request.app, started.error().to_string());
    } catch (const std::exception& e) {
        fmt::print(stderr, "couldn't launch {}: {}\n", request.app, e.what());
    } catch (...) {
        fmt::print(stderr, "couldn't launch {}\n", request.app);
    }
    // Removal comes before the repaint request, so the frame it causes already finds the app free
    // to launch again.
    launching->remove(request.app);
    gui.request_repaint();
}

bool start_launch(LaunchRequest request, const std::optional<std::string>& join, const presence::PresenceState& presence,
                  const std::shared_ptr<Launching>& launching, const util::Repaint& gui)
{
    // The join string is parsed before the app enters the set, so a refusal here leaves no entry
    // to take back.
    if (join) {
        auto target = parse_join_string(*join);
        if (!target) {
            fmt::print(stderr, "not launching {}: unusable join string {}\n", request.app, printable(*join));
            return false;
        }
        request.join = std::move(*target);
    }
    if (!launching->try_insert(request.app)) return false;
    // Copied because the request is moved into the job below, while the job's name and the failure
    // handler still need the id.
    const std::string app = request.app;
    util::JobOptions options;
    // Only reached when no thread could start: the app must not stay "launching".
    options.on_failure = [app, launching, gui](const std::string& sentence) {
        fmt::print(stderr, "couldn't launch {}: {}\n", app, sentence);
        launching->remove(app);
        gui.request_repaint();
    };
    // bind_front keeps its own copies of presence, the shared pointer and gui, so the thread does
    // not depend on the caller's references.
    util::start_job("launching " + app, std::bind_front(launch_thread, std::move(request), presence, launching, gui),
                    std::move(options));
    // True means the launch was handed over; whether the game started shows only later, on stderr.
    return true;
}

} // namespace launcher
