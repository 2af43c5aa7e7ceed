/*
 * Reads and writes the signed-in user as a JSON object with the same four keys on both sides, so
 * that a written user can be read back.
 */
#include "social/who.hpp"

#include "json/write.hpp"

namespace social {

const json::Record<Who>& who_reader()
{
    // Never destroyed: a worker may still read while the program ends.
    static const auto& reader = *new json::Record<Who>{"struct Who", {
        json::required("id", &Who::id),
        json::required("username", &Who::username),
        json::required("display_name", &Who::display_name),
        json::optional_defaulted("avatar_url", &Who::avatar_url),
    }};
    return reader;
}

void Who::write(json::Writer& writer) const
{
    writer.begin_object();
    writer.member("id", id);
    writer.member("username", username);
    writer.member("display_name", display_name);
    // Written even when there is no avatar, so the object has four keys in each case.
    writer.member("avatar_url", avatar_url);
    writer.end_object();
}

} // namespace social
