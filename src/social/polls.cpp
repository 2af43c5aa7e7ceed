/*
 * Builds the JSON readers for polls and reads reply bodies with them. The readers nest: a page
 * reads its polls through the poll reader, which reads its options through the option reader, and
 * a vote reply wraps a single poll. Each reader is a function-local static, so the first call
 * builds it together with the ones it depends on, whichever thread or order comes first.
 */
#include "social/polls.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Record<PollOption>& poll_option_reader()
{
    static const auto& reader = *new json::Record<PollOption>{"struct PollOption", {
        json::required("id", &PollOption::id),
        json::required("label", &PollOption::label),
        json::optional_defaulted("description", &PollOption::description),
        json::defaulted("votes", &PollOption::votes),
    }};
    return reader;
}

// A key that is left out keeps the member's initial value from the struct, so a poll with only an
// id and a question reads as closed, with no options and no right to vote.
const json::Record<Poll>& poll_reader()
{
    static const auto& reader = *new json::Record<Poll>{"struct Poll", {
        json::required("id", &Poll::id),
        json::required("question", &Poll::question),
        json::defaulted("options", &Poll::options, json::list(poll_option_reader())),
        json::defaulted("total", &Poll::total),
        json::defaulted("status", &Poll::status, poll_status_reader()),
        json::optional_defaulted("opens_at", &Poll::opens_at),
        json::optional_defaulted("closes_at", &Poll::closes_at),
        json::optional_defaulted("post_id", &Poll::post_id),
        json::optional_defaulted("mine", &Poll::mine),
        json::defaulted("can_vote", &Poll::can_vote),
        json::defaulted("created_at", &Poll::created_at),
    }};
    return reader;
}

// Both keys have defaults, so an empty object reads as an empty last page and not as an error.
const json::Record<PollPage>& poll_page_reader()
{
    static const auto& reader = *new json::Record<PollPage>{"struct PollPage", {
        json::defaulted("polls", &PollPage::polls, json::list(poll_reader())),
        json::defaulted("more", &PollPage::more),
    }};
    return reader;
}

// Here the poll is required, so a reply without it fails instead of yielding a blank poll with id
// 0.
const json::Record<PollReply>& poll_reply_reader()
{
    static const auto& reader = *new json::Record<PollReply>{"struct PollReply", {
        json::required("poll", &PollReply::poll, poll_reader()),
    }};
    return reader;
}

util::Result<PollPage> read_poll_page(std::string_view body) { return json::read(body, poll_page_reader()); }
util::Result<PollReply> read_poll_reply(std::string_view body) { return json::read(body, poll_reply_reader()); }

} // namespace social
