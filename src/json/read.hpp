#pragma once
// The strict JSON readers every record of the program is read with.
//
// A reader is a small value with a `value_type` and `util::Result<value_type> read(Cursor&)
// const`: it reads exactly one JSON value at the cursor or fails with the message of the reading
// rules. Readers compose: json::list(json::text) reads a list of texts, a json::Record reads an
// object field by field with a reader per field, and a record is itself a reader, so it can be a
// field of another record or the element of a list.
//
// Reading a whole reply or file:
//     util::Result<Project> p = json::read(body, project_reader);          // one value, then only
//     util::Result<std::vector<Project>> ps =                               // white space may follow
//         json::read(body, json::list(project_reader));
//     json::read(body, reader, json::Limits{.max_bytes = 4 << 20});         // size and depth limits
//     json::read_buffered(value, reader);                                  // from a json::Value
//
// Declaring a record (see json::Record below for the rules it applies):
//     struct Project {
//         std::string path;
//         std::optional<std::string> description;
//         std::vector<std::string> topics;
//         Assets assets;
//     };
//     const json::Record<Project> project_reader{"struct Project", {
//         json::required("path", &Project::path),                    // reader taken from the member type
//         json::optional("description", &Project::description),     // null or absent: none
//         json::defaulted("topics", &Project::topics),               // absent: the in-class default
//         json::required("assets", &Project::assets, assets_reader), // an explicit reader
//     }};
//
// Member types with a reader of their own: std::string, bool, every integer type (by its width
// and sign: "u64", "i32", ...), double, float, json::Value (any value), and std::vector,
// std::set and string-keyed std::map / std::unordered_map of those. Records and enumerations
// are always passed explicitly.
//
// Enumerations:
//     const auto tier_reader = json::strict_enum<BadgeTier>({{"bronze", BadgeTier::Bronze}, ...});
//     const auto status_reader = json::lenient_enum<PollStatus>({{"open", PollStatus::Open}, ...},
//                                                               PollStatus::Other);
//     const auto format_reader = json::text_enum<BoardFormat>({{"time_ms", ...}}, BoardFormat::Plain);
//
// Records tagged by one of their keys ("type", "kind") are read with json::Tagged; records that
// share one level with an embedded record with json::flatten. Four presences exist (Presence
// below): required, optional, defaulted, optional_defaulted ("optional, defaulted": none for
// null or absence, and it may also be missing from the end of the array form).
//
// A hand-written reader: json::custom<T>([](json::Cursor& c) -> util::Result<T> { ... }).
//
// Keep readers in function-local statics (const json::Record<X>& x_reader()) so that records of
// other files can nest them without an order of initialisation. Readers never change once
// built: any number of threads may read with one at the same time.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/cursor.hpp"
#include "json/value.hpp"
#include "util/error.hpp"

namespace json {

template <class R>
concept Reader = requires(const R& reader, Cursor& cursor) {
    typename R::value_type;
    { reader.read(cursor) } -> std::same_as<util::Result<typename R::value_type>>;
};

// Reads one whole JSON text with `reader`; after the value only white space may follow.
template <Reader R>
util::Result<typename R::value_type> read(std::string_view text, const R& reader, const Limits& limits = {})
{
    Cursor cursor = Cursor::parse(text, limits);
    auto result = reader.read(cursor);
    if (!result) return result;
    if (auto end = cursor.finish(); !end) return std::unexpected(end.error());
    return result;
}

// Reads a buffered value with `reader`, by the same rules as from text.
template <Reader R>
util::Result<typename R::value_type> read_buffered(const Value& value, const R& reader)
{
    Cursor cursor = Cursor::over(value);
    return reader.read(cursor);
}

// ---- Scalars ------------------------------------------------------------------------------

struct TextReader {
    using value_type = std::string;
    util::Result<std::string> read(Cursor& cursor) const { return cursor.text(); }
};
inline constexpr TextReader text{};

struct BooleanReader {
    using value_type = bool;
    util::Result<bool> read(Cursor& cursor) const { return cursor.boolean(); }
};
inline constexpr BooleanReader boolean{};

// Whole numbers of the width and sign of I, written without fraction or exponent.
template <std::integral I>
struct IntegerReader {
    using value_type = I;
    static std::string expected() { return fmt::format("{}{}", std::is_signed_v<I> ? 'i' : 'u', 8 * sizeof(I)); }
    util::Result<I> read(Cursor& cursor) const
    {
        if constexpr (std::is_signed_v<I>) {
            auto value =
                cursor.signed_integer(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), expected());
            if (!value) return std::unexpected(value.error());
            return static_cast<I>(*value);
        } else {
            auto value = cursor.unsigned_integer(std::numeric_limits<I>::max(), expected());
            if (!value) return std::unexpected(value.error());
            return static_cast<I>(*value);
        }
    }
};
inline constexpr IntegerReader<std::uint64_t> u64{};
inline constexpr IntegerReader<std::uint32_t> u32{};
inline constexpr IntegerReader<std::uint16_t> u16{};
inline constexpr IntegerReader<std::uint8_t> u8{};
inline constexpr IntegerReader<std::int64_t> i64{};
inline constexpr IntegerReader<std::int32_t> i32{};

// Any JSON number, integers included. A 32-bit value is the 64-bit one narrowed.
template <std::floating_point F>
struct FloatReader {
    using value_type = F;
    util::Result<F> read(Cursor& cursor) const
    {
        auto value = cursor.number(sizeof(F) == 4 ? "f32" : "f64");
        if (!value) return std::unexpected(value.error());
        return static_cast<F>(*value);
    }
};
inline constexpr FloatReader<double> f64{};
inline constexpr FloatReader<float> f32{};

// Any well-formed JSON value, null included, held as it was parsed.
struct AnyReader {
    using value_type = Value;
    util::Result<Value> read(Cursor& cursor) const { return cursor.value(); }
};
inline constexpr AnyReader any{};

// ---- Containers ---------------------------------------------------------------------------

// A JSON array whose every element `element` reads; one bad element fails the whole list.
template <Reader R>
struct ListReader {
    using value_type = std::vector<typename R::value_type>;
    R element;
    // More elements than this fail the read with "the listing holds more than {} entries".
    std::size_t max = std::numeric_limits<std::size_t>::max();
    util::Result<value_type> read(Cursor& cursor) const
    {
        if (auto begun = cursor.begin_array("a sequence"); !begun) return std::unexpected(begun.error());
        value_type items;
        for (;;) {
            auto more = cursor.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) return items;
            if (items.size() >= max)
                return std::unexpected(cursor.error(fmt::format("the listing holds more than {} entries", max)));
            auto item = element.read(cursor);
            if (!item) return std::unexpected(item.error());
            items.push_back(std::move(*item));
        }
    }
};
template <Reader R>
ListReader<R> list(R element)
{
    return ListReader<R>{std::move(element), std::numeric_limits<std::size_t>::max()};
}
// A list of at most `max` elements.
template <Reader R>
ListReader<R> list(R element, std::size_t max)
{
    return ListReader<R>{std::move(element), max};
}

// A JSON array read as an ordered set: repeated elements collapse.
template <Reader R>
struct SetReader {
    using value_type = std::set<typename R::value_type>;
    R element;
    util::Result<value_type> read(Cursor& cursor) const
    {
        auto items = list(element).read(cursor);
        if (!items) return std::unexpected(items.error());
        return value_type(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
    }
};
template <Reader R>
SetReader<R> set(R element)
{
    return SetReader<R>{std::move(element)};
}

// A JSON object read as a map from its keys to values `element` reads. A key given twice is no
// error: the later value replaces the earlier one.
template <class Map, Reader R>
struct MapReader {
    using value_type = Map;
    R element;
    util::Result<Map> read(Cursor& cursor) const
    {
        if (auto begun = cursor.begin_object("a map"); !begun) return std::unexpected(begun.error());
        Map entries;
        for (;;) {
            auto key = cursor.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) return entries;
            std::string name(**key);
            auto item = element.read(cursor);
            if (!item) return std::unexpected(item.error());
            entries.insert_or_assign(std::move(name), std::move(*item));
        }
    }
};
// std::map by default; json::map<std::unordered_map<std::string, T>>(reader) for another map.
template <class Map = void, Reader R>
auto map(R element)
{
    using M = std::conditional_t<std::is_void_v<Map>, std::map<std::string, typename R::value_type>, Map>;
    return MapReader<M, R>{std::move(element)};
}

// null gives none; anything else is read by `inner`.
template <Reader R>
struct NullableReader {
    using value_type = std::optional<typename R::value_type>;
    R inner;
    util::Result<value_type> read(Cursor& cursor) const
    {
        if (cursor.null()) return value_type();
        auto value = inner.read(cursor);
        if (!value) return std::unexpected(value.error());
        return value_type(std::move(*value));
    }
};
template <Reader R>
NullableReader<R> nullable(R inner)
{
    return NullableReader<R>{std::move(inner)};
}

// A reader written by hand against the Cursor calls.
template <class T>
struct CustomReader {
    using value_type = T;
    std::function<util::Result<T>(Cursor&)> fn;
    util::Result<T> read(Cursor& cursor) const { return fn(cursor); }
};
template <class T>
CustomReader<T> custom(std::function<util::Result<T>(Cursor&)> fn)
{
    return CustomReader<T>{std::move(fn)};
}

// ---- The reader of a member type ----------------------------------------------------------

namespace detail {
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_set : std::false_type {};
template <class T, class A> struct is_set<std::set<T, std::less<T>, A>> : std::true_type {};
template <class T> struct is_text_map : std::false_type {};
template <class T, class C, class A> struct is_text_map<std::map<std::string, T, C, A>> : std::true_type {};
template <class T, class H, class E, class A>
struct is_text_map<std::unordered_map<std::string, T, H, E, A>> : std::true_type {};
template <class> inline constexpr bool no_reader = false;
} // namespace detail

template <class V>
auto reader_for()
{
    if constexpr (std::is_same_v<V, std::string>) {
        return TextReader{};
    } else if constexpr (std::is_same_v<V, bool>) {
        return BooleanReader{};
    } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, char>) {
        return IntegerReader<V>{};
    } else if constexpr (std::is_floating_point_v<V>) {
        return FloatReader<V>{};
    } else if constexpr (std::is_same_v<V, Value>) {
        return AnyReader{};
    } else if constexpr (detail::is_vector<V>::value) {
        return list(reader_for<typename V::value_type>());
    } else if constexpr (detail::is_set<V>::value) {
        return set(reader_for<typename V::key_type>());
    } else if constexpr (detail::is_text_map<V>::value) {
        return map<V>(reader_for<typename V::mapped_type>());
    } else {
        static_assert(detail::no_reader<V>, "this member type has no reader of its own: pass one");
    }
}

// ---- Records ------------------------------------------------------------------------------

// How a field may be absent. In an object every field but a required one may be left out; in
// the positional (array) form only defaulted ones may be missing at the end.
enum class Presence {
    Required,          // must occur; null refused
    Optional,          // null or absent: none; the array form must still hold a value (null too)
    Defaulted,         // absent: the member's in-class default; null refused
    OptionalDefaulted, // null or absent: none, also at the end of the array form
};

template <class T>
struct Field {
    std::string key;
    Presence presence = Presence::Required;
    bool flattened = false;
    std::function<util::Status(Cursor&, T&)> read; // reads the value at the cursor into the record
    std::function<void(T&)> clear;                 // optional fields: sets the member to none
};

namespace detail {
template <class T, class M, class R>
std::function<util::Status(Cursor&, T&)> store(M T::*member, R reader)
{
    return [member, reader = std::move(reader)](Cursor& cursor, T& out) -> util::Status {
        auto value = reader.read(cursor);
        if (!value) return std::unexpected(value.error());
        out.*member = std::move(*value);
        return {};
    };
}
template <class T, class M>
std::function<void(T&)> reset(std::optional<M> T::*member)
{
    return [member](T& out) { (out.*member).reset(); };
}
template <class T>
struct Call {
    using value_type = T;
    const std::function<util::Result<T>(Cursor&)>* fn;
    util::Result<T> read(Cursor& cursor) const { return (*fn)(cursor); }
};
} // namespace detail

template <class T, class M, Reader R>
Field<T> required(std::string key, M T::*member, R reader)
{
    static_assert(std::is_assignable_v<M&, typename R::value_type&&>, "reader and member differ in type");
    return Field<T>{std::move(key), Presence::Required, false, detail::store(member, std::move(reader)), {}};
}
template <class T, class M>
Field<T> required(std::string key, M T::*member)
{
    return required(std::move(key), member, reader_for<M>());
}

template <class T, class M, Reader R>
Field<T> defaulted(std::string key, M T::*member, R reader)
{
    static_assert(std::is_assignable_v<M&, typename R::value_type&&>, "reader and member differ in type");
    return Field<T>{std::move(key), Presence::Defaulted, false, detail::store(member, std::move(reader)), {}};
}
template <class T, class M>
Field<T> defaulted(std::string key, M T::*member)
{
    return defaulted(std::move(key), member, reader_for<M>());
}

// The member is a std::optional; `reader` reads the value inside it.
template <class T, class M, Reader R>
Field<T> optional(std::string key, std::optional<M> T::*member, R reader)
{
    static_assert(std::is_assignable_v<std::optional<M>&, typename R::value_type&&>,
                  "reader and member differ in type");
    return Field<T>{std::move(key), Presence::Optional, false, detail::store(member, std::move(reader)),
                    detail::reset(member)};
}
template <class T, class M>
Field<T> optional(std::string key, std::optional<M> T::*member)
{
    return optional(std::move(key), member, reader_for<M>());
}

template <class T, class M, Reader R>
Field<T> optional_defaulted(std::string key, std::optional<M> T::*member, R reader)
{
    static_assert(std::is_assignable_v<std::optional<M>&, typename R::value_type&&>,
                  "reader and member differ in type");
    return Field<T>{std::move(key), Presence::OptionalDefaulted, false, detail::store(member, std::move(reader)),
                    detail::reset(member)};
}
template <class T, class M>
Field<T> optional_defaulted(std::string key, std::optional<M> T::*member)
{
    return optional_defaulted(std::move(key), member, reader_for<M>());
}

// A member read from the entries of the same object that no field of this record took, as
// one object (in document order): a record embedded at the same level, or a json::Tagged whose
// tag stands among them. A record with a flattened field must be written as an object.
template <class T, class M, Reader R>
Field<T> flatten(M T::*member, R reader)
{
    static_assert(std::is_assignable_v<M&, typename R::value_type&&>, "reader and member differ in type");
    return Field<T>{"", Presence::Required, true, detail::store(member, std::move(reader)), {}};
}

enum class Form { ObjectOrArray, ObjectOnly };

namespace detail {
// The part of reading a record that does not depend on its type: the keys, the presences, the
// object and array forms and every failure they give. A Record<T> hands it the reads of its
// fields as two plain functions over `record` (the Record itself) and `out` (the T being read),
// so that this code exists once in the program instead of once per record type.
class RecordCore {
public:
    struct Slot {
        std::string key;
        Presence presence;
        bool flattened;
    };
    struct Hooks {
        // Reads the value at the cursor into field `index` of *out.
        util::Status (*read)(const void* record, std::size_t index, Cursor& cursor, void* out);
        // Sets optional field `index` of *out to none.
        void (*clear)(const void* record, std::size_t index, void* out);
    };

    RecordCore(std::string expected, std::vector<Slot> slots, Form form, Hooks hooks);

    // Reads an object (or, unless ObjectOnly, an array) at the cursor into *out.
    util::Status read(Cursor& cursor, const void* record, void* out) const;

    std::size_t field_index(std::string_view key) const;
    std::size_t field_count() const { return slots_.size(); }
    const std::string& expected() const { return expected_; }
    std::string array_form() const;

private:
    util::Status read_field(Cursor& cursor, std::size_t index, const void* record, void* out) const;
    util::Status read_object(Cursor& cursor, const void* record, void* out) const;
    util::Status read_array(Cursor& cursor, const void* record, void* out) const;

    std::string expected_;
    std::vector<Slot> slots_;
    Form form_;
    bool has_flattened_ = false;
    Hooks hooks_;
};
} // namespace detail

// Reads a record from a JSON object, or (unless ObjectOnly) from a JSON array of its values in
// field order:
//  - keys are matched whole and byte for byte; a key no field names is skipped with its value,
//    however deep (it must still be well-formed), and may repeat;
//  - a field's key given twice fails with "duplicate field `{}`", even with equal values;
//  - at the end of the object the first required field (in field order) that did not occur
//    fails with "missing field `{}`";
//  - an array too short for a field that may not be missing fails with "invalid length {given},
//    expected struct X with N elements"; more values than fields fail ("trailing characters");
//  - any other JSON value fails with "invalid type: {}, expected struct X".
// A record with a flattened field is read from an object only.
// `expected` names the record in failures: "struct Project".
template <class T>
class Record {
public:
    using value_type = T;

    Record(std::string expected, std::vector<Field<T>> fields, Form form = Form::ObjectOrArray)
        : fields_(std::move(fields)), core_(std::move(expected), slots(fields_), form, {&read_at, &clear_at})
    {}
    Record(std::string expected, std::initializer_list<Field<T>> fields, Form form = Form::ObjectOrArray)
        : Record(std::move(expected), std::vector<Field<T>>(fields), form)
    {}

    util::Result<T> read(Cursor& cursor) const
    {
        T out{};
        if (auto status = core_.read(cursor, this, &out); !status) return std::unexpected(status.error());
        return out;
    }

    // The index of the field a key names, or field_count() for a key the record does not know.
    std::size_t field_index(std::string_view key) const { return core_.field_index(key); }
    std::size_t field_count() const { return core_.field_count(); }
    const std::string& expected() const { return core_.expected(); }
    // "struct Project with 6 elements", "struct Assets with 1 element".
    std::string array_form() const { return core_.array_form(); }

private:
    static std::vector<detail::RecordCore::Slot> slots(const std::vector<Field<T>>& fields)
    {
        std::vector<detail::RecordCore::Slot> out;
        out.reserve(fields.size());
        for (const auto& field : fields) out.push_back({field.key, field.presence, field.flattened});
        return out;
    }
    static util::Status read_at(const void* record, std::size_t index, Cursor& cursor, void* out)
    {
        return static_cast<const Record*>(record)->fields_[index].read(cursor, *static_cast<T*>(out));
    }
    static void clear_at(const void* record, std::size_t index, void* out)
    {
        static_cast<const Record*>(record)->fields_[index].clear(*static_cast<T*>(out));
    }

    std::vector<Field<T>> fields_;
    detail::RecordCore core_;
};

// ---- Enumerations -------------------------------------------------------------------------

// Names are compared whole and byte for byte.
template <class E>
class Enum {
public:
    using value_type = E;
    enum class Mode {
        // A wire name as a string, or an object with one wire name whose value is null
        // ({"gold": null}); read from a buffered value, an empty object stands for null as well
        // ({"gold": {}}), while in a text it fails.
        Plain,
        Text,  // any JSON string; other values fail as "a string"
    };

    Enum(std::vector<std::pair<std::string, E>> names, std::optional<E> fallback, Mode mode)
        : names_(std::move(names)), fallback_(fallback), mode_(mode)
    {}

    util::Result<E> read(Cursor& cursor) const
    {
        if (cursor.peek() == Cursor::Kind::String) {
            auto name = cursor.text();
            if (!name) return std::unexpected(name.error());
            return resolve(cursor, *name);
        }
        if (mode_ == Mode::Plain && cursor.peek() == Cursor::Kind::Object) {
            if (auto begun = cursor.begin_object(expected()); !begun) return std::unexpected(begun.error());
            auto key = cursor.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) return std::unexpected(cursor.error("invalid value: map, expected map with a single key"));
            auto value = resolve(cursor, **key);
            if (!value) return value;
            if (!cursor.null()) {
                if (!cursor.buffered() || cursor.peek() != Cursor::Kind::Object)
                    return std::unexpected(cursor.invalid_type("null"));
                if (auto begun = cursor.begin_object("null"); !begun) return std::unexpected(begun.error());
                auto inner = cursor.next_key();
                if (!inner) return std::unexpected(inner.error());
                if (*inner) return std::unexpected(cursor.error("invalid type: map, expected null"));
            }
            auto end = cursor.next_key();
            if (!end) return std::unexpected(end.error());
            if (*end) return std::unexpected(cursor.error("invalid value: map, expected map with a single key"));
            return value;
        }
        return std::unexpected(cursor.invalid_type(mode_ == Mode::Text ? "a string" : expected()));
    }

    // A name given on its own (not inside JSON), by the same rule as a read: a wire name, else
    // the fallback, else "unknown variant `{}`, expected ...".
    util::Result<E> from_name(std::string_view name) const
    {
        if (auto value = find(name)) return *value;
        if (fallback_) return *fallback_;
        return std::unexpected(util::Error(unknown(name)));
    }

    // The value a wire name stands for (no fallback).
    std::optional<E> find(std::string_view name) const
    {
        for (const auto& [wire, value] : names_) {
            if (wire == name) return value;
        }
        return std::nullopt;
    }
    // The wire name of a value; "" for a value without one (a fallback such as Other).
    std::string_view name(E value) const
    {
        for (const auto& [wire, v] : names_) {
            if (v == value) return wire;
        }
        return {};
    }
    // "one of `bronze`, `silver`, `gold`" ("`a` or `b`" for two, "`a`" for one).
    std::string expected() const
    {
        if (names_.size() == 1) return fmt::format("`{}`", names_[0].first);
        if (names_.size() == 2) return fmt::format("`{}` or `{}`", names_[0].first, names_[1].first);
        std::string out = "one of ";
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (i != 0) out += ", ";
            out += fmt::format("`{}`", names_[i].first);
        }
        return out;
    }

private:
    util::Result<E> resolve(const Cursor& cursor, std::string_view name) const
    {
        if (auto value = find(name)) return *value;
        if (fallback_) return *fallback_;
        return std::unexpected(cursor.error(unknown(name)));
    }
    std::string unknown(std::string_view name) const
    {
        return fmt::format("unknown variant `{}`, expected {}", name, expected());
    }

    std::vector<std::pair<std::string, E>> names_;
    std::optional<E> fallback_;
    Mode mode_;
};

// Any other name fails with "unknown variant `{}`, expected one of ...".
template <class E>
Enum<E> strict_enum(std::vector<std::pair<std::string, E>> names)
{
    return Enum<E>(std::move(names), std::nullopt, Enum<E>::Mode::Plain);
}
// Any other name reads as `fallback`; values that are not names still fail.
template <class E>
Enum<E> lenient_enum(std::vector<std::pair<std::string, E>> names, E fallback)
{
    return Enum<E>(std::move(names), fallback, Enum<E>::Mode::Plain);
}
// Read as text and then mapped: every string is accepted, other names read as `fallback`.
template <class E>
Enum<E> text_enum(std::vector<std::pair<std::string, E>> names, E fallback)
{
    return Enum<E>(std::move(names), fallback, Enum<E>::Mode::Text);
}

// ---- Tagged records -----------------------------------------------------------------------

// A record whose kind is named by one of its keys (the tag, e.g. "type"), which may stand
// anywhere among the others. The object is read whole into the buffered form; the tag entry is
// looked for among all entries (none: "missing field `type`"; two: "duplicate field `type`"; not
// a string: "invalid type: {}, expected variant identifier"); the variant it names reads its
// fields from the other entries as one object. A name no variant has gives `other()`, and no
// other entry is read.
template <class T>
class Tagged {
public:
    using value_type = T;
    struct Variant {
        std::string name;
        std::function<util::Result<T>(Cursor&)> read;
    };
    // A variant whose payload `reader` reads and which T is built from (T(payload)).
    template <Reader R>
    static Variant variant(std::string name, R reader)
    {
        return Variant{std::move(name), [reader = std::move(reader)](Cursor& cursor) -> util::Result<T> {
                           auto payload = reader.read(cursor);
                           if (!payload) return std::unexpected(payload.error());
                           return T(std::move(*payload));
                       }};
    }

    // `expected` names the record in failures: "internally tagged enum Push".
    Tagged(std::string tag, std::string expected, std::vector<Variant> variants, std::function<T()> other)
        : tag_(std::move(tag)), expected_(std::move(expected)), variants_(std::move(variants)), other_(std::move(other))
    {}

    util::Result<T> read(Cursor& cursor) const
    {
        if (cursor.peek() != Cursor::Kind::Object) return std::unexpected(cursor.invalid_type(expected_));
        auto whole = cursor.value();
        if (!whole) return std::unexpected(whole.error());
        const Value* tag = nullptr;
        Value::Object rest;
        for (auto& entry : *whole->as_object()) {
            if (entry.first == tag_) {
                if (tag) return std::unexpected(cursor.error(fmt::format("duplicate field `{}`", tag_)));
                tag = &entry.second;
            } else {
                rest.push_back(std::move(entry));
            }
        }
        if (!tag) return std::unexpected(cursor.error(fmt::format("missing field `{}`", tag_)));
        const std::string* name = tag->as_string();
        if (!name) {
            return std::unexpected(
                cursor.error(fmt::format("invalid type: {}, expected variant identifier", describe(*tag))));
        }
        for (const auto& variant : variants_) {
            if (variant.name == *name) {
                return cursor.read_buffered(Value(std::move(rest)), detail::Call<T>{&variant.read});
            }
        }
        return other_();
    }

private:
    std::string tag_;
    std::string expected_;
    std::vector<Variant> variants_;
    std::function<T()> other_;
};

} // namespace json
