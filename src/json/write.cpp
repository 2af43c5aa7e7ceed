/*
 * Builds JSON text in `out_` while a stack of frames records which objects and arrays are open.
 * Each value first passes `before_value`, which checks its place and writes any comma and
 * indentation an array needs; inside an object `key` has already done that. Misuse does not
 * interrupt the calls: the first failure is remembered, and `finish` returns it in place of the
 * text.
 */
#include "json/write.hpp"

#include <fmt/format.h>

#include "json/numbers.hpp"
#include "util/text.hpp"

namespace json {

void Writer::fail(std::string message)
{
    // Later failures are often consequences of the first, so only the first is kept.
    if (!failure_) failure_ = std::move(message);
}

void Writer::newline_and_indent()
{
    out_ += '\n';
    // Depth is the number of open frames: a key in an object nested in the top-level object has
    // two, giving four spaces.
    out_.append(2 * stack_.size(), ' ');
}

void Writer::before_value()
{
    if (stack_.empty()) {
        if (done_) fail("a second top-level value was written");
        return;
    }
    Frame& frame = stack_.back();
    if (frame.object) {
        if (!frame.has_key) fail("an object member was written without its key");
        // The key is used up here, so a second value without a new key is caught.
        frame.has_key = false;
        return;
    }
    // For `[1,2]`, the 1 finds the frame empty and gets no comma; the 2 finds it filled and gets
    // one.
    if (!frame.empty) out_ += ',';
    frame.empty = false;
    if (style_ == Style::Pretty) newline_and_indent();
}

Writer& Writer::key(std::string_view name)
{
    // Returns before touching the stack, whose `back()` needs at least one frame.
    if (stack_.empty() || !stack_.back().object) {
        fail(fmt::format("key `{}` written outside an object", name));
        return *this;
    }
    Frame& frame = stack_.back();
    if (frame.has_key) fail(fmt::format("key `{}` written where a value belongs", name));
    if (!frame.empty) out_ += ',';
    frame.empty = false;
    frame.has_key = true;
    if (style_ == Style::Pretty) newline_and_indent();
    write_string(name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    return *this;
}

void Writer::open(char bracket, bool object)
{
    // Must run before the push, because it judges the new bracket as a value of the enclosing
    // frame.
    before_value();
    out_ += bracket;
    stack_.push_back(Frame{object, true, false});
}

void Writer::close(char bracket, bool object)
{
    // A mismatched bracket leaves the stack and the text unchanged.
    if (stack_.empty() || stack_.back().object != object) {
        fail(fmt::format("`{}` written without its opening bracket", bracket));
        return;
    }
    // Copied, since `pop_back` destroys the original. Popping comes before the indentation so that
    // the bracket lines up with the line that opened it.
    const Frame frame = stack_.back();
    if (frame.has_key) fail("an object ended after a key without its value");
    stack_.pop_back();
    if (style_ == Style::Pretty && !frame.empty) newline_and_indent();
    out_ += bracket;
    // Only closing the outermost bracket completes the top-level value; scalars make the same test
    // after writing themselves.
    if (stack_.empty()) done_ = true;
}

Writer& Writer::begin_object()
{
    open('{', true);
    return *this;
}

Writer& Writer::end_object()
{
    close('}', true);
    return *this;
}

Writer& Writer::begin_array()
{
    open('[', false);
    return *this;
}

Writer& Writer::end_array()
{
    close(']', false);
    return *this;
}

Writer& Writer::null()
{
    before_value();
    out_ += "null";
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::value(bool flag)
{
    before_value();
    out_ += flag ? "true" : "false";
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::value(std::string_view text)
{
    before_value();
    write_string(text);
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::signed_number(std::int64_t number)
{
    before_value();
    out_ += std::to_string(number);
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::unsigned_number(std::uint64_t number)
{
    before_value();
    out_ += std::to_string(number);
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::value(double number)
{
    before_value();
    out_ += format_f64(number);
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::value(float number)
{
    before_value();
    out_ += format_f32(number);
    if (stack_.empty()) done_ = true;
    return *this;
}

Writer& Writer::value(const Value& v)
{
    // The kind decides which accessor is called, so its pointer is never null here. Arrays and
    // objects recurse through the public calls, one stack frame per nesting level, and so get the
    // same commas, indentation and checks as hand-written output.
    switch (v.kind()) {
    case Value::Kind::Null: return null();
    case Value::Kind::Bool: return value(*v.as_bool());
    case Value::Kind::Unsigned: return unsigned_number(*v.as_unsigned());
    case Value::Kind::Signed: return signed_number(*v.as_signed());
    case Value::Kind::Float: return value(*v.as_float());
    case Value::Kind::String: return value(std::string_view(*v.as_string()));
    case Value::Kind::Array:
        begin_array();
        for (const auto& item : *v.as_array()) value(item);
        return end_array();
    case Value::Kind::Object:
        begin_object();
        for (const auto& [name, item] : *v.as_object()) {
            key(name);
            value(item);
        }
        return end_object();
    }
    return *this;
}

void Writer::write_string(std::string_view text)
{
    // Only records the failure; the bytes are still appended, but `finish` will not hand them out.
    if (!util::is_valid_utf8(text)) fail("a text to write is not valid UTF-8");
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : text) {
        // `char` may be signed, and bytes of multi-byte UTF-8 characters would then be negative
        // and pass for control characters in the `< 0x20` test.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (byte < 0x20) {
                out_ += "\\u00";
                out_ += hex[byte >> 4];
                out_ += hex[byte & 0xF];
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
}

util::Result<std::string> Writer::finish() const
{
    // Comes first because misuse can also leave brackets open, and the recorded message names the
    // earlier cause.
    if (failure_) return util::fail(*failure_);
    if (!stack_.empty()) return util::fail("JSON written with an unclosed object or array");
    if (!done_) return util::fail("no JSON value was written");
    return out_;
}

util::Result<std::string> write(const Value& value, Writer::Style style)
{
    Writer writer(style);
    writer.value(value);
    return writer.finish();
}

} // namespace json
