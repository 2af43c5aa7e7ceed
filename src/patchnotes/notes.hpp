#pragma once
// The release notes of one app version and their cache file: one JSON object per app and
// version in patch-notes/<app>/<version>.json in the data folder, so that notes already seen show
// at once in later runs and while GitLab is slow or unreachable.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/markdown.hpp"
#include "util/error.hpp"

namespace patchnotes {

// Where a version's notes came from; written as "release" and "changelog".
enum class NotesOrigin { Release, Changelog };

struct VersionNotes {
    std::string version;             // exactly as the caller asked for it
    std::optional<std::string> date; // a display date ("5 Mar 2024"), or a heading's own date text
    NotesOrigin origin = NotesOrigin::Release;
    std::string text; // markdown, trimmed; never empty
    bool operator==(const VersionNotes&) const = default;
};

// What the pages draw.
struct ParsedNotes {
    std::string version;
    std::vector<markdown::Block> blocks;
    std::optional<std::string> date;
    bool operator==(const ParsedNotes&) const = default;
};

ParsedNotes parse_entry(const VersionNotes& notes);

// ---- the cache file -----------------------------------------------------------------------

// Every character but ASCII letters, digits, "-", "." and "_" becomes one "_".
std::string cache_file_name_chars(std::string_view text);
// cache_file_name_chars, then every "." at the start removed: "../1.0" → "_1.0".
std::string clean_file_name(std::string_view text);
// dir / clean(app) / (clean(version) + ".json"). None when the app's folder name would be empty,
// which would put the file beside every app's folder.
std::optional<std::filesystem::path> cache_path(const std::filesystem::path& dir, std::string_view app,
                                                std::string_view version);

// The file's JSON: version, date (only when known), origin, text; two-space indent.
std::string notes_json(const VersionNotes& notes);
util::Result<VersionNotes> read_notes_json(std::string_view text);

// Any failure (missing, unreadable, broken, a required key missing) gives none.
std::optional<VersionNotes> read_cache_file(const std::filesystem::path& path);
// Creates the app's folder and writes over the file in place; failures are dropped.
void write_cache_file(const std::filesystem::path& path, const VersionNotes& notes);

} // namespace patchnotes
