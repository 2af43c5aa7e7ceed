#pragma once
// The enumerations that several social records share, with their wire names.
//
// Each reader serves a reply body and a buffered value alike (json::read, json::read_buffered,
// or as the reader of a record's field). Names are compared whole and case-sensitively.
//  - strict (BadgeTier, Relation, PlayState): a wire name as a string, or the one-key object
//    {"gold": null} (in a buffered value {"gold": {}} too); any other name fails the read with
//    "unknown variant `{}`, expected ...";
//  - lenient (PollStatus, LobbyState, LobbyVisibility): the same two forms, but any other name
//    reads as Other;
//  - read as text (BoardFormat, ShowcaseStyle, BannerSource): any JSON string, mapped afterwards;
//    anything but a string fails.

#include <string_view>

#include "json/read.hpp"
#include "presence/beacon.hpp"
#include "util/error.hpp"

namespace social {

// A badge's tier, in rising order: bronze is the lowest, gold the highest.
enum class BadgeTier { Bronze, Silver, Gold };
// The state of a poll; a state this version does not know is Other.
enum class PollStatus { Draft, Scheduled, Open, Closed, Other };
// How a leaderboard's scores are written: a plain score, a time in milliseconds, a count.
enum class BoardFormat { Plain, TimeMs, Count };
// How a profile's showcase is laid out.
enum class ShowcaseStyle { Covers, Playtime, Spotlight, Badges };
// Which art of the banner app a profile's banner shows.
enum class BannerSource { Hero, Cover };
// The signed-in user's relation to the person a record is about.
enum class Relation { None, Friends, Outgoing, Incoming, Self };
// What a person does in an app: the state a LAN beacon announces.
using presence::PlayState;
// The state and the visibility of a lobby; a name this version does not know is Other.
enum class LobbyState { Open, InGame, Closed, Other };
enum class LobbyVisibility { Group, Friends, Code, Other };

const json::Enum<BadgeTier>& badge_tier_reader();
const json::Enum<PollStatus>& poll_status_reader();
const json::Enum<BoardFormat>& board_format_reader();     // "time_ms", "count"; any other text: Plain
const json::Enum<ShowcaseStyle>& showcase_style_reader(); // any text but the three others: Covers
const json::Enum<BannerSource>& banner_source_reader();   // exactly "cover": Cover; any other text: Hero
const json::Enum<Relation>& relation_reader();
const json::Enum<PlayState>& play_state_reader();
const json::Enum<LobbyState>& lobby_state_reader();
const json::Enum<LobbyVisibility>& lobby_visibility_reader();

// A tier named on its own, by the same strict rule.
util::Result<BadgeTier> badge_tier_from_name(std::string_view name);

// Wire names; "" for Other, which has none.
std::string_view wire_name(BadgeTier tier);
std::string_view wire_name(PollStatus status);
std::string_view wire_name(BoardFormat format); // "" for Plain
std::string_view wire_name(ShowcaseStyle style);
std::string_view wire_name(BannerSource source);
std::string_view wire_name(Relation relation);
std::string_view wire_name(PlayState state);
std::string_view wire_name(LobbyState state);
std::string_view wire_name(LobbyVisibility visibility);

} // namespace social
