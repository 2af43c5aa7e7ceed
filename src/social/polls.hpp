#pragma once
// The studio's polls on the HQ page: a question with options, vote counts, the user's own vote
// and the poll's state. Read, never written (a vote sends only the option's id).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/enums.hpp"
#include "util/error.hpp"

namespace social {

// One choice ("struct PollOption"): id and label required.
struct PollOption {
    std::int64_t id = 0;
    std::string label;
    std::optional<std::string> description;
    std::int64_t votes = 0;
    bool operator==(const PollOption&) const = default;
};

// One poll ("struct Poll"): id and question required; a poll without "status" is closed.
struct Poll {
    std::int64_t id = 0;
    std::string question;
    std::vector<PollOption> options;
    std::int64_t total = 0;
    PollStatus status = PollStatus::Closed;
    std::optional<std::int64_t> opens_at;
    std::optional<std::int64_t> closes_at; // none: open until the studio closes it
    std::optional<std::int64_t> post_id;   // the dev-log post it belongs to
    std::optional<std::int64_t> mine;      // the option the signed-in user voted for
    bool can_vote = false;
    std::int64_t created_at = 0;

    bool is_open() const { return status == PollStatus::Open; }
    bool operator==(const Poll&) const = default;
};

// One page of polls ("struct PollPage").
struct PollPage {
    std::vector<Poll> polls;
    bool more = false;
    bool operator==(const PollPage&) const = default;
};

// The answer to a vote or its withdrawal ("struct PollReply"): poll required.
struct PollReply {
    Poll poll;
    bool operator==(const PollReply&) const = default;
};

const json::Record<PollOption>& poll_option_reader();
const json::Record<Poll>& poll_reader();
const json::Record<PollPage>& poll_page_reader();
const json::Record<PollReply>& poll_reply_reader();

util::Result<PollPage> read_poll_page(std::string_view body);
util::Result<PollReply> read_poll_reply(std::string_view body);

} // namespace social
