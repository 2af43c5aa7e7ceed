#pragma once
// json::Cursor: the place in a JSON text (or in a buffered json::Value) where reading stands.
//
// Record modules rarely touch a Cursor: they declare fields with the readers of json/read.hpp,
// which take values from a Cursor one after the other. A hand-written reader (json::custom) uses
// the calls below; each one either consumes exactly one value (or one key, or one bracket) and
// returns it, or fails with the message the reading rules give, followed by the place where
// reading stopped (" at line 3 column 14").
//
// The text is tokenised by nlohmann's SAX parser into a flat list of tokens, each marked with
// the byte offset where it ends. Reading then walks that list, so failures come in document
// order: a wrong type before a later syntax error, a repeated key before a missing one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "util/error.hpp"

namespace json {

struct Limits {
    // Longest text accepted, in bytes; 0 means no limit. A longer text fails before parsing.
    std::size_t max_bytes = 0;
    // Arrays and objects nested inside one another (skipped values count too); one level more
    // fails with "recursion limit exceeded".
    std::size_t max_depth = 127;
};

namespace detail {
struct Tape;
}

class Cursor {
public:
    // What the next value is. Broken: the text is malformed at this point (the next read returns
    // the syntax failure), or no value stands here (a closing bracket, or the end).
    enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Object, Array, Broken };

    // A cursor at the start of `text`, which must outlive it. Syntax errors, a text longer than
    // limits.max_bytes and nesting deeper than limits.max_depth are found here but reported by
    // the read that reaches them.
    static Cursor parse(std::string_view text, const Limits& limits = {});
    // A cursor over a buffered value. Its failures name no line and column.
    static Cursor over(const Value& value);

    Kind peek() const;
    // Whether this cursor reads a buffered value (Cursor::over) rather than a text.
    bool buffered() const;

    // Scalars. A value of another JSON kind fails with "invalid type: {found}, expected {expected}".
    util::Result<std::string> text(std::string_view expected = "a string");
    util::Result<bool> boolean(std::string_view expected = "a boolean");
    // Only a number written without fraction or exponent is an integer (3.0 and 1e3 are not, nor
    // is -0). An integer outside [min, max] fails with "invalid value: integer `{}`, expected {}".
    util::Result<std::uint64_t> unsigned_integer(std::uint64_t max, std::string_view expected);
    util::Result<std::int64_t> signed_integer(std::int64_t min, std::int64_t max, std::string_view expected);
    // Any JSON number, integers included.
    util::Result<double> number(std::string_view expected);
    // Consumes the next value when it is null and says whether it was.
    bool null();

    // Objects: begin_object, then next_key until it gives none (the closing brace, consumed);
    // after each key exactly one value must be read or skipped.
    util::Status begin_object(std::string_view expected);
    util::Result<std::optional<std::string_view>> next_key();
    // Arrays: begin_array, then next_element until it gives false (the closing bracket,
    // consumed); after each true exactly one value must be read or skipped.
    util::Status begin_array(std::string_view expected);
    util::Result<bool> next_element();

    // Consumes one value of any kind (it must still be well-formed).
    util::Status skip();
    // Consumes one value of any kind into the buffered form.
    util::Result<Value> value();

    // Fails a read of the next value as being of the wrong type: "invalid type: {found},
    // expected {expected}". A scalar is consumed, so the place is just after it.
    util::Error invalid_type(std::string_view expected);
    // A failure placed just after the last token read ("duplicate field `x` at line 1 column 9").
    util::Error error(std::string_view message) const;
    // A failure placed at the first byte of the next token ("trailing characters").
    util::Error error_at_next(std::string_view message) const;

    // Reads a buffered value with `reader`; its failures are placed where this cursor stands.
    template <class R>
    util::Result<typename R::value_type> read_buffered(const Value& value, const R& reader) const
    {
        Cursor inner = over(value, place());
        return reader.read(inner);
    }

    // After the top-level value: only white space may follow ("trailing characters").
    util::Status finish() const;

private:
    Cursor() = default;
    static Cursor over(const Value& value, std::string place);
    // " at line {} column {}" for the end of the last token read, or the fixed place of a
    // buffered cursor, or "" when there is none.
    std::string place() const;
    std::string place_of(std::size_t offset) const;
    std::size_t start_of_next() const;
    util::Error broken() const;
    util::Error fail_here(std::string message) const;
    template <class I>
    util::Error out_of_range(I value, std::string_view expected) const;

    std::shared_ptr<const detail::Tape> tape_;
    std::size_t next_ = 0; // index of the next token
};

// How a JSON value is named in failures: `string "x"`, "integer `5`", "floating point `3.0`",
// "boolean `true`", "null", "sequence", "map".
std::string describe(const Value& value);
// Rust-style debug quoting of a text: "a\"b\n" for a"b and a line feed.
std::string quote_debug(std::string_view text);

} // namespace json
