#pragma once
// The people the user has blocked. Read only; also read as arrays of their values in field order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// One blocked person ("struct Blocked"), also the reply of a block: both required.
struct Blocked {
    UserSummary user;
    std::int64_t since = 0; // when the block was made, Unix seconds
    bool operator==(const Blocked&) const = default;
};

// The block list ("struct BlockList"); absent: empty.
struct BlockList {
    std::vector<Blocked> blocks;
    bool operator==(const BlockList&) const = default;
};

const json::Record<Blocked>& blocked_reader();
const json::Record<BlockList>& block_list_reader();

util::Result<Blocked> read_blocked(std::string_view body);
util::Result<BlockList> read_block_list(std::string_view body);

} // namespace social
