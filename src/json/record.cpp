/*
 * Reads one JSON record by walking its slots and handing each field's text to the hooks, which
 * store it in `out`. `read` picks the object or array form from the next character; both forms
 * pass through `read_field`, so null is treated alike in them. In the object form, entries that
 * match no slot are buffered when a flattened slot exists and replayed to it once the object has
 * ended. The first error stops the reading, and fields read before it stay written in `out`.
 */
#include <utility>

#include <fmt/format.h>

#include "json/read.hpp"

namespace json::detail {

namespace {

bool may_be_null(Presence presence)
{
    return presence == Presence::Optional || presence == Presence::OptionalDefaulted;
}

// Reads a flattened field from the entries no other field took, as one buffered object.
struct FlattenedField {
    using value_type = bool;
    // Borrowed pointers: the struct is built as a temporary for one `read_buffered` call and owns
    // nothing.
    const RecordCore::Hooks* hooks;
    const void* record;
    std::size_t index;
    void* out;
    util::Result<bool> read(Cursor& cursor) const
    {
        if (auto status = hooks->read(record, index, cursor, out); !status) return std::unexpected(status.error());
        return true;
    }
};

} // namespace

RecordCore::RecordCore(std::string expected, std::vector<Slot> slots, Form form, Hooks hooks)
    : expected_(std::move(expected)), slots_(std::move(slots)), form_(form), hooks_(hooks)
{
    for (const auto& slot : slots_) has_flattened_ = has_flattened_ || slot.flattened;
    // A flattened slot lives on leftover keys, and array elements have none, so one such slot
    // overrides the form asked for.
    if (has_flattened_) form_ = Form::ObjectOnly;
}

util::Status RecordCore::read(Cursor& cursor, const void* record, void* out) const
{
    switch (cursor.peek()) {
    case Cursor::Kind::Object: return read_object(cursor, record, out);
    case Cursor::Kind::Array:
        if (form_ == Form::ObjectOrArray) return read_array(cursor, record, out);
        break;
    default: break;
    }
    return std::unexpected(cursor.invalid_type(expected_));
}

std::size_t RecordCore::field_index(std::string_view key) const
{
    // Flattened slots are passed over, so a key spelled like one still counts as unmatched.
    // `slots_.size()` means no match.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].flattened && slots_[i].key == key) return i;
    }
    return slots_.size();
}

std::string RecordCore::array_form() const
{
    return fmt::format("{} with {} element{}", expected_, slots_.size(), slots_.size() == 1 ? "" : "s");
}

util::Status RecordCore::read_field(Cursor& cursor, std::size_t index, const void* record, void* out) const
{
    // The presence is tested first, so for a Required or Defaulted field the cursor is never asked
    // for null and the field's own reader meets it.
    if (may_be_null(slots_[index].presence) && cursor.null()) {
        hooks_.clear(record, index, out);
        return {};
    }
    return hooks_.read(record, index, cursor, out);
}

util::Status RecordCore::read_object(Cursor& cursor, const void* record, void* out) const
{
    if (auto begun = cursor.begin_object(expected_); !begun) return std::unexpected(begun.error());
    std::vector<bool> seen(slots_.size(), false);
    Value::Object rest;
    for (;;) {
        auto key = cursor.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        const std::size_t index = field_index(**key);
        if (index == slots_.size()) {
            if (has_flattened_) {
                // Copied before `cursor.value()` moves the cursor on, so the entry owns its name.
                std::string name(**key);
                auto value = cursor.value();
                if (!value) return std::unexpected(value.error());
                rest.emplace_back(std::move(name), std::move(*value));
            } else if (auto skipped = cursor.skip(); !skipped) {
                return std::unexpected(skipped.error());
            }
            continue;
        }
        // Tested before the field is read, so a repeat cannot overwrite the first value. Only keys
        // with a slot are tested: unmatched repeats are skipped, or kept twice in `rest`.
        if (seen[index]) return std::unexpected(cursor.error(fmt::format("duplicate field `{}`", **key)));
        seen[index] = true;
        if (auto status = read_field(cursor, index, record, out); !status) return std::unexpected(status.error());
    }
    // Built only after the closing brace, as leftover keys may stand anywhere in the object. Every
    // flattened slot is given this same whole object, which is empty when nothing was left over.
    const Value leftover(std::move(rest));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const auto& slot = slots_[i];
        if (slot.flattened) {
            auto done = cursor.read_buffered(leftover, FlattenedField{&hooks_, record, i, out});
            if (!done) return std::unexpected(done.error());
        } else if (!seen[i] && slot.presence == Presence::Required) {
            return std::unexpected(cursor.error(fmt::format("missing field `{}`", slot.key)));
        }
    }
    return {};
}

util::Status RecordCore::read_array(Cursor& cursor, const void* record, void* out) const
{
    if (auto begun = cursor.begin_array(expected_); !begun) return std::unexpected(begun.error());
    // Counts elements actually present, for the error text: with three Required slots and `[1,2]`,
    // the third slot finds the end and reports length 2 against an expected 3.
    std::size_t given = 0;
    bool ended = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const auto& slot = slots_[i];
        // Once the end has been seen, `next_element` is not called again; the remaining slots are
        // settled by presence alone.
        if (!ended) {
            auto more = cursor.next_element();
            if (!more) return std::unexpected(more.error());
            ended = !*more;
        }
        if (ended) {
            // A Defaulted field keeps what `out` already holds. An Optional one falls through to
            // the error, though the object form accepts its absence.
            if (slot.presence == Presence::Defaulted) continue;
            if (slot.presence == Presence::OptionalDefaulted) {
                hooks_.clear(record, i, out);
                continue;
            }
            return std::unexpected(cursor.error(fmt::format("invalid length {}, expected {}", given, array_form())));
        }
        ++given;
        if (auto status = read_field(cursor, i, record, out); !status) return std::unexpected(status.error());
    }
    // With every slot filled, the end of the array has not been met yet, so one more step is
    // needed to pass it or to find a surplus element.
    if (!ended) {
        auto more = cursor.next_element();
        if (!more) return std::unexpected(more.error());
        if (*more) return std::unexpected(cursor.error_at_next("trailing characters"));
    }
    return {};
}

} // namespace json::detail
