/*
 * Builds the notices for updates and installs skipped because a game is running. Both public
 * functions word the text for their case, pack it through refusal() and show it on app.notices,
 * with the app's id attached when a single app is concerned.
 */
#include "main/refusals.hpp"

#include <fmt/format.h>

#include "main/app.hpp"
#include "toasts/stack.hpp"

namespace launcher {

namespace {

// "Alpha", "Alpha and Beta", "Alpha, Beta and Gamma".
std::string joined_names(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first: with three names, i = 1 adds ", " and
        // i = 2, the last, adds " and ".
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// Label takes the title, description the short advice, and name the full sentence rather than an
// app's name.
toasts::Notice refusal(std::string id, std::string title, std::string what_to_do, std::string sentence)
{
    toasts::Notice notice;
    notice.kind = toasts::Notice::Kind::Refused;
    notice.id = std::move(id);
    notice.label = std::move(title);
    notice.description = std::move(what_to_do);
    notice.name = std::move(sentence);
    return notice;
}

} // namespace

void notice_updates_left_out(LauncherApp& app, const std::vector<std::size_t>& running, bool others_started)
{
    std::vector<std::string> names;
    for (std::size_t index : running)
        if (index < app.apps.size()) names.push_back(app.apps[index].app.name);
    if (names.empty()) return;
    const bool one = names.size() == 1;
    // The title names at most two apps and beyond that gives a count; the sentence below still
    // lists them all.
    const std::string title = one                 ? fmt::format("{} is running", names.front())
                              : names.size() == 2 ? fmt::format("{} are running", joined_names(names))
                                                  : fmt::format("{} apps are running", names.size());
    // For Alpha and Beta with others started: "Alpha and Beta are running, so they weren't
    // updated; the other updates have started. Quit them to update them."
    const std::string sentence =
        fmt::format("{} {} running, so {} updated{}. Quit {} to update {}.", joined_names(names), one ? "is" : "are",
                    one ? "it wasn't" : "they weren't", others_started ? "; the other updates have started" : "",
                    one ? names.front() : "them", one ? "it" : "them");
    toasts::Notice notice = refusal("update-all", title, one ? "Quit it to update it." : "Quit them to update them.",
                                    sentence);
    if (one) notice.app = app.apps[running.front()].app.id;
    toasts::show(app.notices, std::move(notice));
}

void notice_version_left_out(LauncherApp& app, std::size_t index, const std::string& version)
{
    // A row outside the list shows nothing.
    if (index >= app.apps.size()) return;
    const std::string& name = app.apps[index].app.name;
    toasts::Notice notice = refusal(
        "install-version", fmt::format("{} is running", name), fmt::format("Quit it to install {}.", version),
        fmt::format("{} is running, so version {} wasn't installed. Quit {} to install it.", name, version, name));
    notice.app = app.apps[index].app.id;
    toasts::show(app.notices, std::move(notice));
}

} // namespace launcher
