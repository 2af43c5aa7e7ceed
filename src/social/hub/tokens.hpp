#pragma once
// The hub's own token sources, beside the application's GitLab one: a fixed text (the
// development identity "dev:{name}" for a server on this machine) and none at all (pictures
// under GitLab while GitLab is reached through the social server's proxy).

#include <optional>
#include <string>

namespace hub {

// Always yields the one text it holds.
struct FixedToken {
    std::string text;
    std::optional<std::string> operator()() const { return text; }
};

// Never yields a token.
struct NoToken {
    std::optional<std::string> operator()() const { return std::nullopt; }
};

} // namespace hub
