#pragma once
// json::Value: one JSON value held in memory (the "buffered form").
//
// Records that must see one of their keys before they know how to read the rest (a message
// tagged by "type", an entry whose own keys share one level with an embedded record) are first
// read into a Value and then read from it with the same readers as from text (json::read_buffered, or
// Cursor::read_buffered inside a reader). A Value is also what a field of "any JSON value" holds.
//
// Objects keep their entries in document order, and a key that occurs twice stays twice, so
// that a record read from a Value still refuses a repeated key. Numbers keep their JSON kind:
// a whole number without sign is Unsigned, one with a minus sign Signed, anything written with a
// fraction or an exponent (and -0) Float.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class Value {
public:
    using Array = std::vector<Value>;
    using Entry = std::pair<std::string, Value>;
    using Object = std::vector<Entry>;

    enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(bool flag) : data_(flag) {}
    // Non-negative integers are held as Unsigned, negative ones as Signed.
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I number)
    {
        if constexpr (std::is_signed_v<I>) {
            if (number < 0) {
                data_ = static_cast<std::int64_t>(number);
                return;
            }
        }
        data_ = static_cast<std::uint64_t>(number);
    }
    Value(double number) : data_(number) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(const char* text) : data_(std::string(text)) {}
    Value(Array items) : data_(std::move(items)) {}
    Value(Object entries) : data_(std::move(entries)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // Each gives null when the value is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&data_); }
    const std::int64_t* as_signed() const { return std::get_if<std::int64_t>(&data_); }
    const double* as_float() const { return std::get_if<double>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // The value of the first entry with this key; null when there is none or this is no object.
    const Value* find(std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

} // namespace json
