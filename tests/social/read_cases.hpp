#pragma once
// Reading a case both ways a social record arrives: as the text of a reply body and as a
// buffered value (the same text parsed ahead, as inside a push message).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace social_test {

// The failure without its place (" at line 1 column 5"), or "" when the read succeeded.
template <class T>
std::string failure_of(const util::Result<T>& result)
{
    if (result) return "";
    std::string text = result.error().to_string();
    if (const auto at = text.find(" at line "); at != std::string::npos) text.erase(at);
    return text;
}

template <class R>
util::Result<typename R::value_type> read_buffered_text(std::string_view text, const R& reader)
{
    auto value = json::read(text, json::any);
    if (!value) return std::unexpected(value.error());
    return json::read_buffered(*value, reader);
}

// Reads `text` from the text and from its buffered form and expects both to fail with `error`
// (without place), or both to read when `error` is "". Returns the record read from the text.
template <class R>
util::Result<typename R::value_type> expect_read(std::string_view text, const R& reader, std::string_view error)
{
    auto from_text = json::read(text, reader);
    auto from_buffered = read_buffered_text(text, reader);
    EXPECT_EQ(failure_of(from_text), error) << text;
    EXPECT_EQ(failure_of(from_buffered), error) << text << " (buffered)";
    if (from_text && from_buffered) {
        EXPECT_TRUE(*from_text == *from_buffered) << text;
    }
    return from_text;
}

} // namespace social_test
