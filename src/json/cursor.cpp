/*
 * Turns JSON text into a flat tape of tokens in one pass, then reads the tape back front to back
 * with typed calls whose failures name a line and column. Cursor::parse drives nlohmann's SAX
 * parser through a counting iterator into TapeBuilder; Cursor::over fills the same kind of tape
 * from a Value in memory. A syntax error isn't returned by parse but stored as a Fail token, and
 * it surfaces when reading gets that far. The reading position is the index next_, so calls must
 * follow the order of the document, with finish last. The tape only views the source text, which
 * must therefore outlive the cursor.
 */
#include "json/cursor.hpp"

// Sections: tape (tokens and their places), parse (nlohmann's SAX events into the tape),
// cursor (reading tokens back), names (how values are named in failures).

#include <algorithm>
#include <bit>
#include <exception>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/numbers.hpp"
#include "util/text.hpp"

namespace json {
namespace detail {

// ---- tape ---------------------------------------------------------------------------------

enum class Token : std::uint8_t {
    // Bool is split in two so that the token alone carries the value and the payload stays unused.
    Null, True, False, Unsigned, Signed, Float, String, Key,
    BeginObject, EndObject, BeginArray, EndArray,
    Fail, // a syntax or limit failure; its text is the whole message, place included
};

// 24 bytes a token: a text of many small values costs a dozen times its size while it is read.
struct Event {
    // First and widest field: with the two 32-bit fields and the one-byte token behind it, padding
    // brings the struct to 24 bytes.
    std::uint64_t payload = 0; // Unsigned value, the bits of a Signed or Float one, or a text's pool offset
    // 32 bits are enough because parse refuses longer texts. Tapes made from a Value store 0 here.
    std::uint32_t end = 0;     // byte offset just after the token in the source
    std::uint32_t length = 0;  // String, Key, Fail: the text's length in the pool
    Token token = Token::Null;

    std::uint64_t u() const { return payload; }
    // Gives back the bits that add_signed stored: -1 sits in the payload as 18446744073709551615
    // and comes out as -1 again.
    std::int64_t i() const { return std::bit_cast<std::int64_t>(payload); }
    double f() const { return std::bit_cast<double>(payload); }
};

// The token list together with the storage it points into. It grows while parse or over runs and
// is only read afterwards, which is what keeps views into the pool valid.
struct Tape {
    std::vector<Event> events;
    // Decoded strings, keys and failure messages back to back without separators; an event's
    // payload and length mark out its part.
    std::string pool;
    std::string_view source;
    // Needed beside `source`, since an empty text also has an empty source, yet its failures must
    // name a line and column.
    bool has_source = false;
    std::string fixed_place; // buffered tapes: where their failures are placed

    // The view points into the pool, so it would dangle if text were appended to the pool later.
    std::string_view text_of(const Event& event) const
    {
        return std::string_view(pool).substr(event.payload, event.length);
    }

    // The returned reference holds only until the next add, which may move the vector's storage.
    Event& add(Token token, std::size_t end, std::uint64_t payload = 0)
    {
        Event& event = events.emplace_back();
        event.token = token;
        event.end = static_cast<std::uint32_t>(end);
        event.payload = payload;
        return event;
    }
    void add_signed(std::size_t end, std::int64_t value)
    {
        add(Token::Signed, end, std::bit_cast<std::uint64_t>(value));
    }
    void add_float(std::size_t end, double value) { add(Token::Float, end, std::bit_cast<std::uint64_t>(value)); }
    void add_text(Token token, std::size_t end, std::string_view text)
    {
        // The pool's size is taken before the text is appended, so it is the text's start: with
        // "ab" in the pool, adding "cde" stores payload 2 and length 3.
        Event& event = add(token, end, pool.size());
        event.length = static_cast<std::uint32_t>(text.size());
        pool.append(text);
    }
};

// serde-style place: line 1-based, column = bytes since the line began (0 before its first byte).
std::string place_in(std::string_view source, std::size_t offset)
{
    // Callers may pass an offset one past the last byte, for instance error_at_next at the end of
    // the text; it is drawn back to the end.
    offset = std::min(offset, source.size());
    const auto before = source.substr(0, offset);
    const auto last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    // The leading space belongs to the place, so callers append it straight to their message.
    return fmt::format(" at line {} column {}", line, offset - line_start);
}

// Just the four characters JSON allows between tokens; std::isspace would also let through
// vertical tab and form feed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view source, std::size_t i)
{
    while (i < source.size() && is_space(source[i])) ++i;
    // Equals source.size() when only white space is left, so callers check it before indexing.
    return i;
}

} // namespace detail

namespace {

using detail::Event;
using detail::Tape;
using detail::Token;

// ---- parse --------------------------------------------------------------------------------

// nlohmann's lexer pulls bytes through this iterator, which counts them, so each SAX event can
// be given the offset where its token ended.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char* base = nullptr;
    // Points to a counter owned by parse, because the parser works on its own copies of the
    // iterator and the count must be visible outside them.
    std::size_t* pulled = nullptr;

    reference operator*() const { return *at; }
    // Stores the distance from the base rather than adding one, so the counter matches the
    // iterator advanced last, whichever copy that is.
    CountingIterator& operator++()
    {
        ++at;
        *pulled = static_cast<std::size_t>(at - base);
        return *this;
    }
    CountingIterator operator++(int)
    {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
};

// Receives the parser's events and appends one token for each. Returning true lets the parser go
// on and false stops it, so after a Fail token nothing more is parsed. pulled_ refers to the live
// counter and holds the bytes read at the moment of each event.
class TapeBuilder {
public:
    TapeBuilder(Tape& tape, const std::size_t& pulled, std::size_t max_depth)
        : tape_(tape), pulled_(pulled), max_depth_(max_depth)
    {}

    // A literal, string or bracket is complete at its own last byte, so pulled_ is already its
    // end; numbers need number_end.
    bool null() { return add(Token::Null); }
    bool boolean(bool value) { return add(value ? Token::True : Token::False); }
    bool number_unsigned(std::uint64_t value)
    {
        // An integer arrives without its source text, so its decimal form is rebuilt to find where
        // it ended.
        tape_.add(Token::Unsigned, number_end(std::to_string(value)), value);
        return true;
    }
    bool number_integer(std::int64_t value)
    {
        // Only numbers written with a minus sign arrive here; "-0" is no integer (as a float it
        // keeps its sign, and every integer field refuses it).
        if (value == 0) {
            // The sign is lost in the integer value 0, so the written form is spelled out here for
            // number_end.
            tape_.add_float(number_end("-0"), -0.0);
            return true;
        }
        tape_.add_signed(number_end(std::to_string(value)), value);
        return true;
    }
    bool number_float(double value, const std::string& written)
    {
        // Uses the text as written, since 1.0 and 1e0 are the same double with different lengths.
        tape_.add_float(number_end(written), value);
        return true;
    }
    bool string(std::string& value)
    {
        // The value has its escapes decoded, so its length can differ from the bytes in the
        // source; the end comes from the counter instead.
        tape_.add_text(Token::String, pulled_, value);
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return false; } // not produced by JSON text
    bool key(std::string& value)
    {
        tape_.add_text(Token::Key, pulled_, value);
        return true;
    }
    bool start_object(std::size_t) { return open(Token::BeginObject); }
    bool end_object() { return close(Token::EndObject); }
    bool start_array(std::size_t) { return open(Token::BeginArray); }
    bool end_array() { return close(Token::EndArray); }

    bool parse_error(std::size_t position, const std::string& /*last_token*/, const nlohmann::json::exception& ex)
    {
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
        if (const auto bracket = what.find("] "); bracket != std::string::npos) what.erase(0, bracket + 2);
        // The library's own line and column are cut because fail appends a place counted in this
        // file's way.
        if (what.starts_with("parse error")) {
            if (const auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
        }
        // The bytes last read may be anything, invalid UTF-8 included; the place says enough.
        if (const auto last_read = what.find("; last read: "); last_read != std::string::npos) what.erase(last_read);
        std::size_t offset = std::min(position, tape_.source.size());
        std::string message;
        // 406 is nlohmann's id for a number too large for a double, such as 1e999.
        if (ex.id == 406) {
            message = "number out of range";
        } else if (what.find("missing closing quote") != std::string::npos) {
            message = "EOF while parsing a string";
            // The text ran out, so the place is its end, whatever position the parser gave.
            offset = tape_.source.size();
        } else if (what.find("unexpected end of input") != std::string::npos) {
            offset = tape_.source.size();
            // The phrase tells what was open: `{"a":` lacks a value, `[1` breaks off in an array,
            // and `{"a"` matches neither and falls to the object case.
            if (what.find("while parsing value") != std::string::npos) {
                message = "EOF while parsing a value";
            } else if (what.find("while parsing array") != std::string::npos) {
                message = "EOF while parsing a list";
            } else {
                message = "EOF while parsing an object";
            }
        } else {
            message = what;
        }
        fail(message, offset);
        return false;
    }

    void fail(std::string_view message, std::size_t offset)
    {
        // The place is worked out now and stored in the text, so broken() can return the message
        // unchanged.
        const std::string text = std::string(message) + detail::place_in(tape_.source, offset);
        tape_.add_text(Token::Fail, offset, text);
    }

private:
    bool add(Token token)
    {
        tape_.add(token, pulled_);
        return true;
    }
    bool open(Token token)
    {
        // Tested before the bracket is recorded: with a limit of 2, the third "[" of "[[[" becomes
        // a Fail token. The limit also bounds how deep Cursor::value recurses on parsed text.
        if (depth_ + 1 > max_depth_) {
            fail("recursion limit exceeded", pulled_);
            return false;
        }
        ++depth_;
        return add(token);
    }
    bool close(Token token)
    {
        // Can't go below zero, since the parser reports an end only for a container that open has
        // counted.
        --depth_;
        return add(token);
    }
    // The lexer reads one byte past a number to see where it ends, except at the end of the
    // text; a number's written form tells which of the two happened.
    std::size_t number_end(std::string_view written) const
    {
        // In "[12]" four bytes are read once 12 is known; the last two are "2]", not "12", so the
        // end is 3. For the text "12" the last two bytes read are the number itself, so the end is
        // 2.
        const auto& source = tape_.source;
        if (pulled_ >= written.size() && source.substr(pulled_ - written.size(), written.size()) == written) {
            return pulled_;
        }
        return pulled_ - 1;
    }

    Tape& tape_;
    const std::size_t& pulled_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
};

// Writes a Value depth first in the order the parser would give, so the same reading methods serve
// both sources. Ends are 0 because such tapes report their fixed place instead of offsets.
void emit(Tape& tape, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null: tape.add(Token::Null, 0); break;
    case Value::Kind::Bool: tape.add(*value.as_bool() ? Token::True : Token::False, 0); break;
    case Value::Kind::Unsigned: tape.add(Token::Unsigned, 0, *value.as_unsigned()); break;
    case Value::Kind::Signed: tape.add_signed(0, *value.as_signed()); break;
    case Value::Kind::Float: tape.add_float(0, *value.as_float()); break;
    case Value::Kind::String: tape.add_text(Token::String, 0, *value.as_string()); break;
    case Value::Kind::Array:
        tape.add(Token::BeginArray, 0);
        for (const auto& item : *value.as_array()) emit(tape, item);
        tape.add(Token::EndArray, 0);
        break;
    case Value::Kind::Object:
        tape.add(Token::BeginObject, 0);
        // Entries go out in stored order, each key directly before its value, as next_key expects.
        for (const auto& [key, item] : *value.as_object()) {
            tape.add_text(Token::Key, 0, key);
            emit(tape, item);
        }
        tape.add(Token::EndObject, 0);
        break;
    }
}

// Tells a value from the tokens that can stand where one is expected: a key, a closing bracket or
// a recorded failure.
bool starts_value(Token token)
{
    switch (token) {
    case Token::Key:
    case Token::EndObject:
    case Token::EndArray:
    case Token::Fail: return false;
    default: return true;
    }
}

// Uses the same wording as describe does for a Value, so a type failure reads alike from either
// side. Change the two together.
std::string describe_event(const Tape& tape, const Event& event)
{
    switch (event.token) {
    case Token::Null: return "null";
    case Token::True: return "boolean `true`";
    case Token::False: return "boolean `false`";
    case Token::Unsigned: return fmt::format("integer `{}`", event.u());
    case Token::Signed: return fmt::format("integer `{}`", event.i());
    case Token::Float: return fmt::format("floating point `{}`", format_f64(event.f()));
    case Token::String: return "string " + quote_debug(tape.text_of(event));
    case Token::BeginObject: return "map";
    case Token::BeginArray: return "sequence";
    default: return "unexpected token";
    }
}

} // namespace

// ---- cursor -------------------------------------------------------------------------------

Cursor Cursor::parse(std::string_view text, const Limits& limits)
{
    auto tape = std::make_shared<Tape>();
    // Not copied: the caller keeps the text alive for as long as places are asked for.
    tape->source = text;
    tape->has_source = true;
    // Shared by the iterators and the builder, which keep a pointer and a reference to it; they
    // end with this function, so neither outlives it.
    std::size_t pulled = 0;
    TapeBuilder builder(*tape, pulled, limits.max_depth);
    // Token places are 32-bit offsets.
    const std::size_t max_bytes =
        std::min<std::size_t>(limits.max_bytes == 0 ? SIZE_MAX : limits.max_bytes, UINT32_MAX);
    // A limit of 0 means none but the 32-bit one. The message goes in through add_text rather than
    // fail, since a place would say nothing about a text that is too long as a whole.
    if (text.size() > max_bytes) {
        tape->add_text(Token::Fail, 0,
                       fmt::format("JSON text of {} bytes is longer than the limit of {} bytes", text.size(),
                                   max_bytes));
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        // nlohmann skips a byte order mark; no JSON text may start with one.
        builder.fail("expected value", 1);
    } else {
        CountingIterator first{text.data(), text.data(), &pulled};
        CountingIterator last{text.data() + text.size(), text.data(), &pulled};
        try {
            // Not strict: parsing stops after the first complete value, and whatever follows is
            // left for finish() to judge.
            nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/false);
        } catch (const std::exception& ex) {
            // An exception thrown while parsing becomes a Fail token too, so parse returns a
            // cursor here and the failure shows when it is read.
            builder.fail(ex.what(), pulled);
        }
    }
    Cursor cursor;
    cursor.tape_ = std::move(tape);
    return cursor;
}

// With an empty place, failures are the bare message.
Cursor Cursor::over(const Value& value) { return over(value, ""); }

Cursor Cursor::over(const Value& value, std::string place)
{
    auto tape = std::make_shared<Tape>();
    // has_source stays false, which makes the place functions return this text instead of
    // computing a line and column.
    tape->fixed_place = std::move(place);
    emit(*tape, value);
    Cursor cursor;
    cursor.tape_ = std::move(tape);
    return cursor;
}

bool Cursor::buffered() const { return !tape_->has_source; }

Cursor::Kind Cursor::peek() const
{
    // Running off the tape counts as Broken, and so do a Fail token, a key and a closing bracket.
    // Readers thus need one check, and broken() sorts out the cause.
    if (next_ >= tape_->events.size()) return Kind::Broken;
    switch (tape_->events[next_].token) {
    case Token::Null: return Kind::Null;
    case Token::True:
    case Token::False: return Kind::Bool;
    case Token::Unsigned: return Kind::Unsigned;
    case Token::Signed: return Kind::Signed;
    case Token::Float: return Kind::Float;
    case Token::String: return Kind::String;
    case Token::BeginObject: return Kind::Object;
    case Token::BeginArray: return Kind::Array;
    default: return Kind::Broken;
    }
}

std::string Cursor::place_of(std::size_t offset) const
{
    if (!tape_->has_source) return tape_->fixed_place;
    return detail::place_in(tape_->source, offset);
}

std::string Cursor::place() const
{
    return place_of(next_ == 0 ? 0 : tape_->events[next_ - 1].end);
}

// Finds the next token's first byte from the source, as the tape keeps only ends. After the key in
// `{"a": 1}` the end is 4; the colon and the space are passed and the result is 6.
std::size_t Cursor::start_of_next() const
{
    const auto& source = tape_->source;
    std::size_t i = detail::skip_space(source, next_ == 0 ? 0 : tape_->events[next_ - 1].end);
    // At most one comma or colon can stand between two tokens, and none before the first.
    if (next_ != 0 && i < source.size() && (source[i] == ',' || source[i] == ':')) {
        i = detail::skip_space(source, i + 1);
    }
    return i;
}

util::Error Cursor::fail_here(std::string message) const { return util::Error(message + place()); }

util::Error Cursor::error(std::string_view message) const { return fail_here(std::string(message)); }

// One template for both integer types, so a value above the signed range is printed as it was
// written.
template <class I>
util::Error Cursor::out_of_range(I value, std::string_view expected) const
{
    return fail_here(fmt::format("invalid value: integer `{}`, expected {}", value, expected));
}

util::Error Cursor::error_at_next(std::string_view message) const
{
    if (!tape_->has_source) return util::Error(std::string(message) + tape_->fixed_place);
    // One past the first byte, so the column counts that byte: for the 1 in "[1]" the start is 1
    // and the column 2.
    return util::Error(std::string(message) + place_of(start_of_next() + 1));
}

util::Error Cursor::broken() const
{
    // A recorded failure comes first and already holds its place, so nothing is appended.
    if (next_ < tape_->events.size() && tape_->events[next_].token == Token::Fail) {
        return util::Error(std::string(tape_->text_of(tape_->events[next_])));
    }
    if (next_ >= tape_->events.size()) {
        // A tape built from a Value has an empty source; place_of then returns the fixed place.
        return util::Error("EOF while parsing a value" + place_of(tape_->source.size()));
    }
    return error_at_next("expected value");
}

// Builds the failure for a value of the wrong kind. It moves past a scalar but not past a
// container, so a caller can't count on reading the same value again after this error.
util::Error Cursor::invalid_type(std::string_view expected)
{
    // If no value starts here the problem is the text and not its type, so the syntax failure is
    // reported instead.
    if (next_ >= tape_->events.size() || !starts_value(tape_->events[next_].token)) return broken();
    const Event& event = tape_->events[next_];
    const std::string found = describe_event(*tape_, event);
    if (event.token == Token::BeginObject || event.token == Token::BeginArray) {
        // Not consumed: the place is just before the bracket.
        const std::string at = tape_->has_source ? place_of(start_of_next()) : tape_->fixed_place;
        return util::Error(fmt::format("invalid type: {}, expected {}{}", found, expected, at));
    }
    // Consumed first so that the place falls after the value: a wrong `true` in `{"a": true}` is
    // reported at column 10.
    ++next_;
    return fail_here(fmt::format("invalid type: {}, expected {}", found, expected));
}

util::Result<std::string> Cursor::text(std::string_view expected)
{
    if (peek() != Kind::String) return std::unexpected(invalid_type(expected));
    // Returns a copy, so the string stays valid after the cursor and its tape are gone.
    return std::string(tape_->text_of(tape_->events[next_++]));
}

util::Result<bool> Cursor::boolean(std::string_view expected)
{
    if (peek() != Kind::Bool) return std::unexpected(invalid_type(expected));
    return tape_->events[next_++].token == Token::True;
}

util::Result<std::uint64_t> Cursor::unsigned_integer(std::uint64_t max, std::string_view expected)
{
    const Kind kind = peek();
    if (kind == Kind::Unsigned) {
        // Consumed before the range check, so the place is the number's end: 300 against a maximum
        // of 255 fails at column 3 when it is the whole text.
        const std::uint64_t value = tape_->events[next_++].u();
        if (value > max) return std::unexpected(out_of_range(value, expected));
        return value;
    }
    // Signed tokens are refused whatever they hold; from parsed text they are below zero.
    if (kind == Kind::Signed) return std::unexpected(out_of_range(tape_->events[next_++].i(), expected));
    return std::unexpected(invalid_type(expected));
}

util::Result<std::int64_t> Cursor::signed_integer(std::int64_t min, std::int64_t max, std::string_view expected)
{
    const Kind kind = peek();
    if (kind == Kind::Unsigned) {
        const std::uint64_t value = tape_->events[next_++].u();
        // The order keeps the casts valid: a negative max is ruled out before it is made unsigned,
        // and a value above max before it is made signed. With a range of 5 to 10, 3 passes the
        // first two tests and fails the third.
        if (max < 0 || value > static_cast<std::uint64_t>(max) || static_cast<std::int64_t>(value) < min) {
            return std::unexpected(out_of_range(value, expected));
        }
        return static_cast<std::int64_t>(value);
    }
    if (kind == Kind::Signed) {
        const std::int64_t value = tape_->events[next_++].i();
        if (value < min || value > max) return std::unexpected(out_of_range(value, expected));
        return value;
    }
    return std::unexpected(invalid_type(expected));
}

util::Result<double> Cursor::number(std::string_view expected)
{
    switch (peek()) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Kind::Unsigned: return static_cast<double>(tape_->events[next_++].u());
    case Kind::Signed: return static_cast<double>(tape_->events[next_++].i());
    case Kind::Float: return tape_->events[next_++].f();
    default: return std::unexpected(invalid_type(expected));
    }
}

// False leaves the position alone, so a caller can try this first and then read the value as its
// real type. A broken text also gives false and is reported by that next read.
bool Cursor::null()
{
    if (peek() != Kind::Null) return false;
    ++next_;
    return true;
}

util::Status Cursor::begin_object(std::string_view expected)
{
    if (peek() != Kind::Object) return std::unexpected(invalid_type(expected));
    // Consumes just the bracket; the entries follow through next_key until it gives an empty
    // optional.
    ++next_;
    return {};
}

// Gives the key, an empty optional once the closing brace is consumed, or an error. The entry's
// value must be read or skipped before the next call, or that call finds a value where it needs a
// key.
util::Result<std::optional<std::string_view>> Cursor::next_key()
{
    if (next_ < tape_->events.size()) {
        const Event& event = tape_->events[next_];
        if (event.token == Token::Key) {
            ++next_;
            // The view points into the tape's pool, so it stays valid while other tokens are read,
            // as long as the tape lives.
            return std::optional<std::string_view>(tape_->text_of(event));
        }
        if (event.token == Token::EndObject) {
            ++next_;
            return std::optional<std::string_view>();
        }
    }
    return std::unexpected(broken());
}

util::Status Cursor::begin_array(std::string_view expected)
{
    if (peek() != Kind::Array) return std::unexpected(invalid_type(expected));
    ++next_;
    return {};
}

// Consumes the closing bracket but not an element: on true the caller must read or skip the
// element, or the next call answers true for the same one.
util::Result<bool> Cursor::next_element()
{
    if (next_ < tape_->events.size()) {
        const Token token = tape_->events[next_].token;
        if (token == Token::EndArray) {
            ++next_;
            return false;
        }
        if (starts_value(token)) return true;
    }
    return std::unexpected(broken());
}

// Passes over one whole value by counting brackets, without recursion or building anything.
util::Status Cursor::skip()
{
    // Refuses a closing bracket at the start, which would otherwise take the unsigned depth below
    // zero.
    if (peek() == Kind::Broken) return std::unexpected(broken());
    std::size_t depth = 0;
    // The body runs once for a scalar. For `[1,[2]]` the depth after each token is 1, 1, 2, 2, 1,
    // 0, and the loop ends just past the outer bracket.
    do {
        // The text may break inside a container whose opening was fine, so each step looks for the
        // failure.
        if (next_ >= tape_->events.size() || tape_->events[next_].token == Token::Fail) {
            return std::unexpected(broken());
        }
        switch (tape_->events[next_].token) {
        case Token::BeginObject:
        case Token::BeginArray: ++depth; break;
        case Token::EndObject:
        case Token::EndArray: --depth; break;
        default: break;
        }
        ++next_;
    } while (depth > 0);
    return {};
}

// Builds the next value as a tree, calling itself once per nesting level. On an error the parts
// built so far are dropped and the position stays where reading stopped.
util::Result<Value> Cursor::value()
{
    switch (peek()) {
    case Kind::Null: ++next_; return Value();
    case Kind::Bool: return Value(tape_->events[next_++].token == Token::True);
    case Kind::Unsigned: return Value(tape_->events[next_++].u());
    case Kind::Signed: return Value(tape_->events[next_++].i());
    case Kind::Float: return Value(tape_->events[next_++].f());
    case Kind::String: return Value(std::string(tape_->text_of(tape_->events[next_++])));
    case Kind::Array: {
        ++next_;
        Value::Array items;
        for (;;) {
            auto more = next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) break;
            auto item = value();
            if (!item) return item;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    case Kind::Object: {
        ++next_;
        Value::Object entries;
        for (;;) {
            auto key = next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            std::string name(**key);
            auto item = value();
            if (!item) return item;
            // Appended without a lookup, so duplicate keys are all kept, in the order of the text.
            entries.emplace_back(std::move(name), std::move(*item));
        }
        return Value(std::move(entries));
    }
    case Kind::Broken: break;
    }
    return std::unexpected(broken());
}

// Checks that nothing but white space follows the token consumed last. Call it after the whole
// value has been read, since unread parts of the value would count as trailing too.
util::Status Cursor::finish() const
{
    // A tape made from a Value holds that value alone, so nothing can trail it.
    if (!tape_->has_source) return {};
    const auto& source = tape_->source;
    const std::size_t end = next_ == 0 ? 0 : tape_->events[next_ - 1].end;
    const std::size_t rest = detail::skip_space(source, end);
    // The place counts the offending byte: in "1 x" the value ends at 1, the x is at 2 and the
    // column is 3.
    if (rest < source.size()) return std::unexpected(util::Error("trailing characters" + place_of(rest + 1)));
    return {};
}

// ---- names --------------------------------------------------------------------------------

std::string describe(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned: return fmt::format("integer `{}`", *value.as_unsigned());
    case Value::Kind::Signed: return fmt::format("integer `{}`", *value.as_signed());
    case Value::Kind::Float: return fmt::format("floating point `{}`", format_f64(*value.as_float()));
    case Value::Kind::String: return "string " + quote_debug(*value.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
    }
    // Reached only if the kind is none of those listed; the function must still return something.
    return "value";
}

// Puts the text in double quotes and escapes what would break a one-line message: quotes,
// backslashes and control characters.
std::string quote_debug(std::string_view text)
{
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Kept because decode_utf8 moves pos past the character; the two together mark out its
        // original bytes.
        const std::size_t start = pos;
        const char32_t cp = util::decode_utf8(text, pos);
        switch (cp) {
        case U'\0': out += "\\0"; break;
        case U'\t': out += "\\t"; break;
        case U'\r': out += "\\r"; break;
        case U'\n': out += "\\n"; break;
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        default:
            if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
            } else {
                // Copies the source bytes instead of encoding the code point again, so accented
                // letters and the like appear as they came.
                out.append(text.substr(start, pos - start));
            }
        }
    }
    out += '"';
    return out;
}

} // namespace json
