/*
 * Parses one version's release notes into blocks for display, and stores them as JSON and reads
 * them back. cache_path builds the file's place from the app and version names, and the read and
 * write functions work on whatever path they are given. The cache is best effort: a failed read
 * gives none and a failed write is silent, so callers need another source for the notes.
 */
#include "patchnotes/notes.hpp"

#include <system_error>

#include "json/json.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace patchnotes {

ParsedNotes parse_entry(const VersionNotes& notes)
{
    return ParsedNotes{notes.version, markdown::parse(notes.text), notes.date};
}

std::string cache_file_name_chars(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // decode_utf8 moves pos past the whole character, so a multi-byte one becomes a single
        // "_": "1.0 é" gives "1.0__", one for the space and one for the letter.
        const char32_t c = util::decode_utf8(text, pos);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        out += kept ? static_cast<char>(c) : '_';
    }
    return out;
}

std::string clean_file_name(std::string_view text)
{
    std::string out = cache_file_name_chars(text);
    // For a text of dots alone the search returns npos, and erase then clears the whole string:
    // ".." becomes empty.
    out.erase(0, out.find_first_not_of('.'));
    return out;
}

std::optional<std::filesystem::path> cache_path(const std::filesystem::path& dir, std::string_view app,
                                                std::string_view version)
{
    // No "/" survives the cleaning, so neither name can add a folder level or climb out of dir. An
    // empty version is harmless by comparison: it gives ".json" inside the app's own folder.
    std::string folder = clean_file_name(app);
    if (folder.empty()) return std::nullopt;
    return dir / folder / (clean_file_name(version) + ".json");
}

namespace {

const json::Record<VersionNotes>& notes_reader()
{
    // These names have to match the ones notes_json writes, or files written earlier stop being
    // readable.
    static const auto origin = json::strict_enum<NotesOrigin>({{"release", NotesOrigin::Release},
                                                               {"changelog", NotesOrigin::Changelog}});
    static const json::Record<VersionNotes> reader{"struct VersionNotes",
                                                   {
                                                       json::required("version", &VersionNotes::version),
                                                       json::optional("date", &VersionNotes::date),
                                                       json::required("origin", &VersionNotes::origin, origin),
                                                       json::required("text", &VersionNotes::text),
                                                   },
                                                   json::Form::ObjectOnly};
    return reader;
}

} // namespace

std::string notes_json(const VersionNotes& notes)
{
    json::Writer out(json::Writer::Style::Pretty);
    out.begin_object();
    out.member("version", notes.version);
    if (notes.date) out.member("date", *notes.date);
    out.member("origin", notes.origin == NotesOrigin::Release ? "release" : "changelog");
    out.member("text", notes.text);
    out.end_object();
    auto text = out.finish();
    // Empty text stands for a failed writer, and write_cache_file relies on that to leave the disk
    // untouched.
    return text ? *text : std::string();
}

util::Result<VersionNotes> read_notes_json(std::string_view text)
{
    return json::read(text, notes_reader());
}

std::optional<VersionNotes> read_cache_file(const std::filesystem::path& path)
{
    // One version's notes; a bigger file is none of ours, and the notes are fetched again.
    constexpr std::uint64_t max_cache_file = 8'000'000;
    auto bytes = util::read_file(path, max_cache_file);
    if (!bytes) return std::nullopt;
    auto notes = read_notes_json(*bytes);
    if (!notes) return std::nullopt;
    return std::move(*notes);
}

void write_cache_file(const std::filesystem::path& path, const VersionNotes& notes)
{
    std::string text = notes_json(notes);
    if (text.empty()) return; // not valid UTF-8: nothing that could be read back
    std::error_code ec;
    // An existing folder is not an error here, so later versions of the same app pass through.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return;
    (void)util::write_file(path, text);
}

} // namespace patchnotes
