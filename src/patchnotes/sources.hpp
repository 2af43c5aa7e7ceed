#pragma once
// Where a version's notes come from: the description of the app's GitLab release of that
// version, else the version's section of CHANGELOG.md on the app's branch. Also the app's
// version list built from its releases and generic packages, the matching of version texts,
// and a plain-text summary for places without room for markdown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gitlab/client.hpp"
#include "gitlab/notes_records.hpp"
#include "records/catalogue.hpp"
#include "patchnotes/notes.hpp"
#include "util/error.hpp"

namespace patchnotes {

using gitlab::ReleaseInfo;

// One row of an app's version list.
struct VersionRow {
    std::string version;
    std::optional<std::string> date; // display date
    bool operator==(const VersionRow&) const = default;
};

// What the GitLab worker brings: the releases as GitLab listed them and the sorted rows.
struct GitlabData {
    std::vector<ReleaseInfo> releases;
    std::vector<VersionRow> versions;
    bool operator==(const GitlabData&) const = default;
};

// ---- versions -----------------------------------------------------------------------------

// Trimmed, and a "v" or "V" right before an ASCII digit removed: "v1.2" → "1.2", "version" stays.
std::string normalize_version(std::string_view version);
// Equal normalised forms; a first text that is empty after trimming equals nothing.
bool versions_equal(std::string_view a, std::string_view b);

// ---- notes of one version -----------------------------------------------------------------

// The first release naming the version (by tag or name) when its description has blocks, else
// the version's CHANGELOG.md section when a text is given; none otherwise.
std::optional<VersionNotes> notes_for_version(std::string_view version, const std::vector<ReleaseInfo>& releases,
                                              const std::optional<std::string>& changelog);
// CHANGELOG notes take the date of the first release naming their version, when it has one.
VersionNotes release_date(VersionNotes notes, std::string_view version, const std::vector<ReleaseInfo>& releases);
// White space and - – — ( ) [ ]: what is trimmed around a CHANGELOG heading's date.
bool is_date_separator(char32_t c);

// At most `limit` lines: headings and paragraphs as they are, bullets as "• " or "    ◦ ",
// code left out, each line cut to 90 characters.
std::string bullet_lines(const VersionNotes& notes, std::size_t limit);

// ---- the app's GitLab data ----------------------------------------------------------------

// Rows from the kept packages (first) and the releases, one per version, latest first; rows
// without a readable date after the dated ones, in their order.
std::vector<VersionRow> build_version_rows(const std::vector<changelog::Package>& packages,
                                           const std::vector<ReleaseInfo>& releases);
// Every release and, for source package, every generic package of the app's package name, 50
// a page; the first request error (on any page) fails it.
util::Result<GitlabData> fetch_gitlab(const gitlab::GitlabClient& client, const CatalogApp& app);

} // namespace patchnotes
