/*
 * Keys are found by linear scan, and the result points into the Value's own entries.
 */
#include "json/value.hpp"

namespace json {

const Value* Value::find(std::string_view key) const
{
    const auto* entries = as_object();
    if (!entries) return nullptr;
    for (const auto& [name, value] : *entries) {
        if (name == key) return &value;
    }
    return nullptr;
}

} // namespace json
