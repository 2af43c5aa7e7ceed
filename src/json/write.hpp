#pragma once
// json::Writer: writes JSON with keys in exactly the order they are given.
//
//     json::Writer w(json::Writer::Style::Pretty);
//     w.begin_object();
//     w.member("version", installed.version);      // key, then value
//     if (hide_presence) w.member("hide_presence", true);
//     w.key("pinned").begin_object();
//     ...
//     w.end_object();
//     w.end_object();
//     util::Result<std::string> text = w.finish();
//
// Pretty is two-space indentation, one key or element per line, ": " after keys, "{}" and "[]"
// for empty ones, no final newline; Compact has no white space at all. Texts are written as
// UTF-8 with only ", \ and control characters escaped (\n, \u001f). Floating-point numbers use
// the forms of json/numbers.hpp (1.0 stays 1.0); a value that is not finite is written null.
//
// Misuse (a key outside an object, a value without its key, unbalanced brackets) and a text that
// is not valid UTF-8 make finish() fail; nothing is written half.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.hpp"
#include "util/error.hpp"

namespace json {

class Writer {
public:
    enum class Style { Compact, Pretty };

    explicit Writer(Style style = Style::Compact) : style_(style) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // Inside an object, before each value.
    Writer& key(std::string_view name);

    Writer& null();
    Writer& value(bool flag);
    Writer& value(std::string_view text);
    Writer& value(const std::string& text) { return value(std::string_view(text)); }
    Writer& value(const char* text) { return value(std::string_view(text)); }
    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Writer& value(I number)
    {
        if constexpr (std::is_signed_v<I>) return signed_number(static_cast<std::int64_t>(number));
        else return unsigned_number(static_cast<std::uint64_t>(number));
    }
    // Shortest form that reads back as the same 64-bit value.
    Writer& value(double number);
    // Shortest form that reads back as the same 32-bit value (0.15f as 0.15). Widen to double
    // first to write the 64-bit form instead.
    Writer& value(float number);
    // Entries in their order, repeated keys included.
    Writer& value(const Value& value);
    // none is written as null.
    template <class V>
    Writer& value(const std::optional<V>& maybe)
    {
        if (!maybe) return null();
        return value(*maybe);
    }

    template <class V>
    Writer& member(std::string_view name, const V& v)
    {
        key(name);
        return value(v);
    }

    // The text written, or the first misuse or invalid text.
    util::Result<std::string> finish() const;

private:
    struct Frame {
        bool object = false;
        bool empty = true;
        bool has_key = false;
    };
    void before_value();
    void open(char bracket, bool object);
    void close(char bracket, bool object);
    void newline_and_indent();
    void write_string(std::string_view text);
    void fail(std::string message);
    Writer& signed_number(std::int64_t number);
    Writer& unsigned_number(std::uint64_t number);

    Style style_;
    std::string out_;
    std::vector<Frame> stack_;
    bool done_ = false; // a whole top-level value has been written
    std::optional<std::string> failure_;
};

// The whole value as JSON text.
util::Result<std::string> write(const Value& value, Writer::Style style = Writer::Style::Compact);

} // namespace json
