/*
 * Turns the JSON text of the dev log into posts, pages and heart replies. A page reads its posts
 * with the same reader that serves a single post, so both accept the same fields. Each read
 * function hands the text and its reader to json::read and returns that result, error included.
 */
#include "social/devlog.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Record<DevlogPost>& devlog_post_reader()
{
    static const auto& reader = *new json::Record<DevlogPost>{"struct DevlogPost", {
        json::required("id", &DevlogPost::id),
        json::required("title", &DevlogPost::title),
        json::defaulted("body", &DevlogPost::body),
        json::optional_defaulted("app", &DevlogPost::app),
        json::optional_defaulted("hero_url", &DevlogPost::hero_url),
        json::required("published_at", &DevlogPost::published_at),
        json::defaulted("updated_at", &DevlogPost::updated_at),
        json::defaulted("pinned", &DevlogPost::pinned),
        json::defaulted("hearts", &DevlogPost::hearts),
        json::defaulted("hearted", &DevlogPost::hearted),
    }};
    return reader;
}

const json::Record<DevlogPage>& devlog_page_reader()
{
    // Neither field is required: a reply of "{}" reads as an empty page with nothing more to load.
    static const auto& reader = *new json::Record<DevlogPage>{"struct DevlogPage", {
        json::defaulted("posts", &DevlogPage::posts, json::list(devlog_post_reader())),
        json::defaulted("more", &DevlogPage::more),
    }};
    return reader;
}

const json::Record<Hearted>& hearted_reader()
{
    // Both are required, so an incomplete reply fails instead of passing for zero hearts or a
    // heart taken back.
    static const auto& reader = *new json::Record<Hearted>{"struct Hearted", {
        json::required("hearts", &Hearted::hearts),
        json::required("hearted", &Hearted::hearted),
    }};
    return reader;
}

util::Result<DevlogPost> read_devlog_post(std::string_view body) { return json::read(body, devlog_post_reader()); }
util::Result<DevlogPage> read_devlog_page(std::string_view body) { return json::read(body, devlog_page_reader()); }
util::Result<Hearted> read_hearted(std::string_view body) { return json::read(body, hearted_reader()); }

} // namespace social
