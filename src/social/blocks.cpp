#include "social/blocks.hpp"

// The readers are never destroyed: a worker may still read while the program ends.

namespace social {

const json::Record<Blocked>& blocked_reader()
{
    static const auto& reader = *new json::Record<Blocked>{"struct Blocked", {
        json::required("user", &Blocked::user, user_summary_reader()),
        json::required("since", &Blocked::since),
    }};
    return reader;
}

const json::Record<BlockList>& block_list_reader()
{
    static const auto& reader = *new json::Record<BlockList>{"struct BlockList", {
        json::defaulted("blocks", &BlockList::blocks, json::list(blocked_reader())),
    }};
    return reader;
}

util::Result<Blocked> read_blocked(std::string_view body) { return json::read(body, blocked_reader()); }
util::Result<BlockList> read_block_list(std::string_view body) { return json::read(body, block_list_reader()); }

} // namespace social
