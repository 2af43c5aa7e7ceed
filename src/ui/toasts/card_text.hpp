#pragma once
// What a notice card says: its title, body (a plain part and an accent part) and third line, the
// invite's label (the busy card's phrases are notices::count_phrases). Pure text: the drawing code looks the app up in
// the library and passes what it found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toasts/stack.hpp"

namespace toasts {

// What the card needs to know about the app a notice names.
struct AppFacts {
    std::string name;         // the library's display name, else the id itself
    bool in_library = false;
    bool installed = false;   // an installed version whose program is still there
};

struct CardText {
    std::string title;
    std::string body;                  // the plain run
    std::optional<std::string> accent; // the accent run after it
    std::optional<std::string> third;
    bool operator==(const CardText&) const = default;
};

// `now`: Unix seconds, for the invite's age.
CardText card_text(const Notice& notice, const AppFacts& app, std::int64_t now);

// "Invite" without a join string, "Lobby invite" for a lobby link, "Hosting" for any other.
std::string invite_label(const std::optional<std::string>& join);

// "0%", "<0.1%", one decimal below 10 (".0" dropped), whole numbers from 10.
std::string percent_text(double percent);

// The party size limit the invite card names.
inline constexpr int PARTY_LIMIT = 8;

} // namespace toasts
