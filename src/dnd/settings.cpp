/*
 * Reads the do-not-disturb settings from JSON and writes them back. The user's choice is nested in
 * them, either as a bare word or as an object whose single key names the variant. Reading passes
 * from the settings record to the choice and from there to the payload of "on", and an error at
 * any of these steps is returned instead of a half-read choice. The writer produces only forms
 * that the reader accepts, so the two must be changed together.
 */
#include "dnd/settings.hpp"

#include <fmt/format.h>

namespace dnd {
namespace {

constexpr std::string_view variants = "one of `unset`, `on`, `off`";

// The payload of "on": {"until": N | null}, [N] or [] (a missing or null end: until turned off).
struct OnPayload {
    std::optional<std::int64_t> until;
};

const json::Record<OnPayload>& on_payload_reader()
{
    static const json::Record<OnPayload> reader{"struct variant Manual::On", {
        json::optional_defaulted("until", &OnPayload::until, json::i64),
    }};
    return reader;
}

util::Result<Manual> read_manual(json::Cursor& cursor)
{
    if (cursor.peek() == json::Cursor::Kind::String) {
        auto name = cursor.text();
        if (!name) return std::unexpected(name.error());
        if (*name == "unset") return Manual::unset();
        if (*name == "off") return Manual::off();
        // "on" has a payload, so the bare word is refused even though the end inside the payload
        // may be missing.
        if (*name == "on") return std::unexpected(cursor.error("invalid type: unit variant, expected struct variant Manual::On"));
        return std::unexpected(cursor.error(fmt::format("unknown variant `{}`, expected {}", *name, variants)));
    }
    if (cursor.peek() != json::Cursor::Kind::Object) return std::unexpected(cursor.invalid_type("enum Manual"));
    if (auto begun = cursor.begin_object("enum Manual"); !begun) return std::unexpected(begun.error());
    auto key = cursor.next_key();
    if (!key) return std::unexpected(key.error());
    // An empty object names no variant and is refused rather than read as "unset".
    if (!*key) return std::unexpected(cursor.error("invalid value: map, expected map with a single key"));
    const std::string name(**key);
    Manual manual;
    if (name == "on") {
        auto payload = on_payload_reader().read(cursor);
        if (!payload) return std::unexpected(payload.error());
        manual = Manual::on(payload->until);
    } else if (name == "unset" || name == "off") {
        // These two carry no data, so null is the only value accepted: {"off": null} reads,
        // {"off": true} is an error.
        if (!cursor.null()) return std::unexpected(cursor.invalid_type("null"));
        manual = name == "off" ? Manual::off() : Manual::unset();
    } else {
        return std::unexpected(cursor.error(fmt::format("unknown variant `{}`, expected {}", name, variants)));
    }
    // Asking for another key must report the end of the object. This finishes the object and also
    // refuses two variants at once, as in {"off": null, "unset": null}.
    auto end = cursor.next_key();
    if (!end) return std::unexpected(end.error());
    if (*end) return std::unexpected(cursor.error("invalid value: map, expected map with a single key"));
    return manual;
}

void write_manual(json::Writer& out, const Manual& manual)
{
    switch (manual.kind) {
    case Manual::Kind::Unset: out.value("unset"); return;
    case Manual::Kind::Off: out.value("off"); return;
    case Manual::Kind::On:
        out.begin_object();
        // The object form is needed even without an end time, because read_manual refuses a bare
        // "on".
        out.key("on").begin_object();
        out.member("until", manual.until);
        out.end_object();
        out.end_object();
        return;
    }
}

} // namespace

void Settings::serialize(json::Writer& out) const
{
    out.begin_object();
    // The key is "auto" although the field is named automatic; it has to stay the same as in
    // settings_reader, or a saved value would not be found again.
    out.member("auto", automatic);
    out.member("invites_through", invites_through);
    out.key("manual");
    write_manual(out, manual);
    out.end_object();
}

const json::CustomReader<Manual>& manual_reader()
{
    static const json::CustomReader<Manual> reader = json::custom<Manual>(read_manual);
    return reader;
}

const json::Record<Settings>& settings_reader()
{
    // Missing keys take their defaults, so {} gives both switches on and no explicit choice. The
    // order of the entries is part of the format too, since an array is read by position: [false]
    // sets only "auto".
    static const json::Record<Settings> reader{"struct Settings", {
        json::defaulted("auto", &Settings::automatic),
        json::defaulted("invites_through", &Settings::invites_through),
        json::defaulted("manual", &Settings::manual, manual_reader()),
    }};
    return reader;
}

} // namespace dnd
