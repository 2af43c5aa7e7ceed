/*
 * Writes presence beacons as compact JSON and turns received datagrams back into checked ones.
 * Reading has two stages: Beacon::deserialize parses by the field table in beacon_reader, then
 * beacon_from_datagram checks size and version and passes the texts through clean_text. Writing
 * checks no lengths or control characters, so a beacon that can be written may still be refused on
 * receipt.
 */
#include "presence/beacon.hpp"

#include "util/text.hpp"

namespace presence {

namespace {

const json::Record<Beacon>& beacon_reader()
{
    // Never destroyed: the LAN threads may still read beacons while the process exits.
    static const auto& reader = *new json::Record<Beacon>{"struct Beacon", {
        json::required("v", &Beacon::v),
        json::defaulted("user", &Beacon::user),
        json::required("app", &Beacon::app),
        json::required("state", &Beacon::state, play_state_reader()),
        json::optional("join", &Beacon::join),
        json::defaulted("host", &Beacon::host),
        json::optional("id", &Beacon::id),
    }, json::Form::ObjectOnly};
    return reader;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

} // namespace

std::string_view play_state_name(PlayState state) { return state == PlayState::Hosting ? "hosting" : "playing"; }

std::optional<PlayState> play_state_from_name(std::string_view name)
{
    if (name == "playing") return PlayState::Playing;
    if (name == "hosting") return PlayState::Hosting;
    return std::nullopt;
}

const json::Enum<PlayState>& play_state_reader()
{
    // Never destroyed either, since the beacon reader is built with it and stays in use during
    // exit.
    static const auto& reader = *new json::Enum<PlayState>(
        json::strict_enum<PlayState>({{"playing", PlayState::Playing}, {"hosting", PlayState::Hosting}}));
    return reader;
}

void write_play_state(json::Writer& out, PlayState state) { out.member("state", play_state_name(state)); }

std::string Beacon::write() const
{
    auto text = [](const std::string& s) { return util::to_valid_utf8(s); };
    json::Writer out(json::Writer::Style::Compact);
    out.begin_object();
    out.member("v", v);
    out.member("user", text(user));
    out.member("app", text(app));
    write_play_state(out, state);
    if (join) out.member("join", text(*join));
    out.member("host", text(host));
    if (id) out.member("id", text(*id));
    out.end_object();
    // Every text is valid UTF-8 and the brackets balance, so the writer has nothing to refuse.
    auto written = out.finish();
    return written ? std::move(*written) : std::string();
}

util::Result<Beacon> Beacon::deserialize(std::string_view bytes) { return json::read(bytes, beacon_reader()); }

std::size_t Beacon::field_index(std::string_view key) { return beacon_reader().field_index(key); }

std::optional<std::string> clean_text(std::string_view text, std::size_t limit)
{
    // Trimming comes first, so outer white space doesn't count toward the limit.
    const std::string_view t = util::trim(text);
    if (t.empty()) return std::nullopt;
    std::size_t pos = 0, chars = 0;
    // decode_utf8 moves pos past one character, so the limit counts characters rather than bytes:
    // 64 two-byte letters pass a limit of 64, a 65th fails.
    while (pos < t.size()) {
        if (is_control(util::decode_utf8(t, pos))) return std::nullopt;
        if (++chars > limit) return std::nullopt;
    }
    return std::string(t);
}

std::optional<Beacon> beacon_from_datagram(std::string_view bytes)
{
    // Checked before parsing, so oversized input costs no JSON work.
    if (bytes.size() > max_datagram_bytes) return std::nullopt;
    auto read = Beacon::deserialize(bytes);
    if (!read || read->v != 1) return std::nullopt;
    Beacon beacon = std::move(*read);

    // A blank user is allowed and becomes empty; clean_text gives none for blank text, hence the
    // separate branch. A user that is too long or holds a control character drops the whole
    // beacon.
    if (util::trim(beacon.user).empty()) {
        beacon.user.clear();
    } else {
        auto user = clean_text(beacon.user, max_name_chars);
        if (!user) return std::nullopt;
        beacon.user = std::move(*user);
    }
    auto app = clean_text(beacon.app, max_name_chars);
    if (!app) return std::nullopt;
    beacon.app = std::move(*app);
    // A bad host name only costs the label, never the beacon.
    beacon.host = clean_text(beacon.host, max_name_chars).value_or("");
    if (beacon.join) {
        // An empty join counts as absent and the beacon survives; a non-empty one that fails
        // clean_text drops it.
        if (beacon.join->empty()) {
            beacon.join.reset();
        } else {
            auto join = clean_text(*beacon.join, 256);
            if (!join) return std::nullopt;
            beacon.join = std::move(*join);
        }
    }
    // Unlike join, an empty id isn't taken as absent: it gets the beacon refused.
    if (beacon.id) {
        auto id = clean_text(*beacon.id, max_name_chars);
        if (!id) return std::nullopt;
        beacon.id = std::move(*id);
    }
    return beacon;
}

} // namespace presence
