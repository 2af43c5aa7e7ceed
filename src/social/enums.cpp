/*
 * Maps enumerations to their wire names and back. Reading a name and writing one with wire_name go
 * through the same reader, so the two directions cannot drift apart. The readers differ in what an
 * unlisted name does: it fails the read, becomes Other or falls back to a chosen value.
 */
#include "social/enums.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Enum<BadgeTier>& badge_tier_reader()
{
    // There is no fallback, so a new tier must be listed here before it can be read.
    static const auto& reader = *new json::Enum<BadgeTier>(json::strict_enum<BadgeTier>({
        {"bronze", BadgeTier::Bronze},
        {"silver", BadgeTier::Silver},
        {"gold", BadgeTier::Gold},
    }));
    return reader;
}

const json::Enum<PollStatus>& poll_status_reader()
{
    // Other is the fallback and has no entry: an unknown name reads without error, but the name
    // itself is lost and cannot be written back.
    static const auto& reader = *new json::Enum<PollStatus>(json::lenient_enum<PollStatus>(
        {
            {"draft", PollStatus::Draft},
            {"scheduled", PollStatus::Scheduled},
            {"open", PollStatus::Open},
            {"closed", PollStatus::Closed},
        },
        PollStatus::Other));
    return reader;
}

const json::Enum<BoardFormat>& board_format_reader()
{
    // Plain has no entry of its own. The match is case-sensitive, so "Count" reads as Plain, not
    // as Count.
    static const auto& reader = *new json::Enum<BoardFormat>(json::text_enum<BoardFormat>(
        {{"time_ms", BoardFormat::TimeMs}, {"count", BoardFormat::Count}}, BoardFormat::Plain));
    return reader;
}

const json::Enum<ShowcaseStyle>& showcase_style_reader()
{
    // Covers is both an entry and the fallback. The entry looks redundant for reading, but it
    // gives wire_name the text "covers" to write.
    static const auto& reader = *new json::Enum<ShowcaseStyle>(json::text_enum<ShowcaseStyle>(
        {
            {"covers", ShowcaseStyle::Covers},
            {"playtime", ShowcaseStyle::Playtime},
            {"spotlight", ShowcaseStyle::Spotlight},
            {"badges", ShowcaseStyle::Badges},
        },
        ShowcaseStyle::Covers));
    return reader;
}

const json::Enum<BannerSource>& banner_source_reader()
{
    // Hero is listed as well as being the fallback, for the same reason as Covers above.
    static const auto& reader = *new json::Enum<BannerSource>(json::text_enum<BannerSource>(
        {{"hero", BannerSource::Hero}, {"cover", BannerSource::Cover}}, BannerSource::Hero));
    return reader;
}

const json::Enum<Relation>& relation_reader()
{
    static const auto& reader = *new json::Enum<Relation>(json::strict_enum<Relation>({
        {"none", Relation::None},
        {"friends", Relation::Friends},
        {"outgoing", Relation::Outgoing},
        {"incoming", Relation::Incoming},
        {"self", Relation::Self},
    }));
    return reader;
}

// The names are kept in presence, so a change there also changes what social records accept.
const json::Enum<PlayState>& play_state_reader() { return presence::play_state_reader(); }

const json::Enum<LobbyState>& lobby_state_reader()
{
    // A misspelt entry here would raise no error: if "in_game" were listed wrongly, lobbies in a
    // game would quietly read as Other.
    static const auto& reader = *new json::Enum<LobbyState>(json::lenient_enum<LobbyState>(
        {{"open", LobbyState::Open}, {"in_game", LobbyState::InGame}, {"closed", LobbyState::Closed}},
        LobbyState::Other));
    return reader;
}

const json::Enum<LobbyVisibility>& lobby_visibility_reader()
{
    static const auto& reader = *new json::Enum<LobbyVisibility>(json::lenient_enum<LobbyVisibility>(
        {{"group", LobbyVisibility::Group}, {"friends", LobbyVisibility::Friends}, {"code", LobbyVisibility::Code}},
        LobbyVisibility::Other));
    return reader;
}

// Unlike wire_name, this can fail: a name outside the three tiers comes back as an error.
util::Result<BadgeTier> badge_tier_from_name(std::string_view name) { return badge_tier_reader().from_name(name); }

// The argument's type picks the overload, so a new enumeration needs both a reader and a line
// here.
std::string_view wire_name(BadgeTier tier) { return badge_tier_reader().name(tier); }
std::string_view wire_name(PollStatus status) { return poll_status_reader().name(status); }
std::string_view wire_name(BoardFormat format) { return board_format_reader().name(format); }
std::string_view wire_name(ShowcaseStyle style) { return showcase_style_reader().name(style); }
std::string_view wire_name(BannerSource source) { return banner_source_reader().name(source); }
std::string_view wire_name(Relation relation) { return relation_reader().name(relation); }
std::string_view wire_name(PlayState state) { return play_state_reader().name(state); }
std::string_view wire_name(LobbyState state) { return lobby_state_reader().name(state); }
std::string_view wire_name(LobbyVisibility visibility) { return lobby_visibility_reader().name(visibility); }

} // namespace social
