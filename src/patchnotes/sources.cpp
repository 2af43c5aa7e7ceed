/*
 * Works out the notes of one version and the version list of an app from GitLab releases, generic
 * packages and CHANGELOG.md text. Version texts are matched through their normalised form, so
 * "v1.2" in a tag meets "1.2" in a package or heading. notes_for_version asks the releases first
 * and scans the CHANGELOG text only when no usable description is found. fetch_gitlab is the one
 * function that makes requests; it hands its records to build_version_rows, and the rest works on
 * data passed in.
 */
#include "patchnotes/sources.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "markdown/markdown.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "whatsnew/dates.hpp"

namespace patchnotes {

// ---- versions -----------------------------------------------------------------------------

std::string normalize_version(std::string_view version)
{
    // The size test guards v[1], and the digit test keeps words such as "version" whole. One
    // letter goes at most, so "vv1" stays as it is.
    std::string_view v = util::trim(version);
    if (v.size() >= 2 && (v[0] == 'v' || v[0] == 'V') && v[1] >= '0' && v[1] <= '9') v.remove_prefix(1);
    return std::string(v);
}

bool versions_equal(std::string_view a, std::string_view b)
{
    // Testing `a` alone is enough: a text that is not blank keeps at least one character when
    // normalised, so it cannot equal a blank `b`.
    if (util::trim(a).empty()) return false;
    return normalize_version(a) == normalize_version(b);
}

// ---- notes of one version -----------------------------------------------------------------

namespace {

std::optional<std::string> release_display_date(const ReleaseInfo& release)
{
    if (!release.released_at) return std::nullopt;
    return whatsnew::parse_date(*release.released_at);
}

// The result points into `releases`, so it is valid only while that vector lives unchanged. The
// first match in list order wins, whether by tag or by name.
const ReleaseInfo* release_naming(std::string_view version, const std::vector<ReleaseInfo>& releases)
{
    for (const auto& r : releases)
        if (versions_equal(r.tag_name, version) || (r.name && versions_equal(*r.name, version))) return &r;
    return nullptr;
}

struct Heading {
    std::size_t level;
    std::string_view text;
};

// "#" to "######" in the first character, then a space or the end. Indented lines are no headings.
std::optional<Heading> heading_of(std::string_view line)
{
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (hashes == 0 || hashes > 6) return std::nullopt;
    // "#5 fixed" is ordinary text, while "##" alone is a heading with an empty text.
    if (hashes < line.size() && line[hashes] != ' ') return std::nullopt;
    return Heading{hashes, util::trim(line.substr(hashes))};
}

// Strips separators at both ends and leaves those inside, so " - (2024-03-05)" becomes
// "2024-03-05". It goes by whole characters, not bytes, because the en and em dash take three
// bytes each in UTF-8.
std::string_view trim_date_separators(std::string_view text)
{
    // Gives the byte length of a leading separator, or 0 when the text starts with something else,
    // which ends the loop below.
    auto starts_with_separator = [](std::string_view t) {
        std::size_t pos = 0;
        return is_date_separator(util::decode_utf8(t, pos)) ? pos : 0;
    };
    for (std::size_t n; !text.empty() && (n = starts_with_separator(text)) > 0;) text.remove_prefix(n);
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (!is_date_separator(util::decode_utf8(text, pos))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// `level` is the number of hashes of the section's heading and decides which later heading ends
// it.
struct Section {
    std::size_t level;
    std::optional<std::string> date;
    std::string text; // the collected lines joined with "\n"
    // Kept apart from text.empty(): after a blank first line the text is still empty, yet the next
    // line needs its "\n".
    bool empty = true;

    void collect(std::string_view line)
    {
        if (!empty) text += '\n';
        text += line;
        empty = false;
    }
};

// "[1.2.0] - 2024-03-05" → version word "1.2.0" and the date behind it.
std::string_view version_word(std::string_view text, std::string_view& rest)
{
    // For "[1.2.0] - 2024-03-05" the first loop stops at offset 1 and the second at the "]" at
    // offset 6. The word is then "1.2.0" and the rest "] - 2024-03-05".
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t c = util::decode_utf8(text, next);
        if (c != '[' && !util::is_whitespace(c)) break;
        pos = next;
    }
    std::size_t end = pos;
    while (end < text.size()) {
        std::size_t next = end;
        char32_t c = util::decode_utf8(text, next);
        if (c == ']' || c == '(' || util::is_whitespace(c)) break;
        end = next;
    }
    // The rest still begins with the character that ended the word; heading_date removes it. Both
    // results are views into `text`.
    rest = text.substr(end);
    return text.substr(pos, end - pos);
}

std::optional<std::string> heading_date(std::string_view rest)
{
    while (rest.starts_with(']')) rest.remove_prefix(1);
    // A linked version, as in "[1.2.0](http...) - 2024-03-05", has its target dropped up to the
    // first ")". Without a closing ")" nothing is left, and the section gets no date.
    if (rest.starts_with("(http")) {
        std::size_t close = rest.find(')');
        rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    }
    rest = trim_date_separators(rest);
    if (auto date = whatsnew::parse_date(rest)) return date;
    if (rest.empty()) return std::nullopt;
    // Text that does not parse as a date is shown as written, for example "Unreleased".
    return std::string(rest);
}

// The first section whose heading names the version, fences respected.
std::optional<Section> find_section(std::string_view version, const std::string& changelog)
{
    // "\r\n" becomes "\n", while a lone "\r" stays. The lines and headings below are views into
    // this local copy, so whatever leaves the function must be copied into the Section.
    std::string text;
    text.reserve(changelog.size());
    for (std::size_t i = 0; i < changelog.size(); ++i)
        if (changelog[i] != '\r' || i + 1 >= changelog.size() || changelog[i + 1] != '\n') text += changelog[i];

    std::optional<Section> section;
    // Fences are followed from the top of the file, even before the section is found, so that a "#
    // 1.2.0" inside a code block neither starts nor ends a section.
    bool fenced = false;
    for (std::string_view line : util::split_lines(text)) {
        const std::string_view lead = util::trim_start(line);
        const bool fence = lead.starts_with("```") || lead.starts_with("~~~");
        if (fence && !fenced) {
            fenced = true;
            if (section) section->collect(line);
            continue;
        }
        if (fenced && !fence) {
            if (section) section->collect(line);
            continue;
        }
        if (fence) fenced = false; // either kind closes either kind; the line itself is ordinary
        auto heading = heading_of(line);
        if (!section) {
            if (!heading) continue;
            std::string_view rest;
            std::string_view word = version_word(heading->text, rest);
            // The heading itself is not collected; only its level and date are kept.
            if (versions_equal(word, version)) section = Section{heading->level, heading_date(rest), {}, true};
            continue;
        }
        // A section under "## 1.2.0" ends at the next "## " or "# " heading, while "### Fixed"
        // belongs to it and is collected.
        if (heading && heading->level <= section->level) break;
        section->collect(line);
    }
    return section;
}

} // namespace

bool is_date_separator(char32_t c)
{
    return util::is_whitespace(c) || c == '-' || c == U'\u2013' || c == U'\u2014' || c == '(' || c == ')' ||
           c == '[' || c == ']';
}

std::optional<VersionNotes> notes_for_version(std::string_view version, const std::vector<ReleaseInfo>& releases,
                                              const std::optional<std::string>& changelog)
{
    // The release is looked up even if its description turns out to be empty, because its date is
    // still preferred to the one in the CHANGELOG heading.
    const ReleaseInfo* release = release_naming(version, releases);
    std::optional<std::string> release_date;
    if (release) {
        release_date = release_display_date(*release);
        if (release->description) {
            std::string_view text = util::trim(*release->description);
            // Asks the parser and not just for empty text, since a description can hold characters
            // and still yield no block to show.
            if (!markdown::parse(text).empty())
                return VersionNotes{std::string(version), release_date, NotesOrigin::Release, std::string(text)};
        }
    }
    if (!changelog) return std::nullopt;
    auto section = find_section(version, *changelog);
    if (!section) return std::nullopt;
    std::string_view text = util::trim(section->text);
    // A heading with nothing below it counts as no notes.
    if (text.empty()) return std::nullopt;
    return VersionNotes{std::string(version), release_date ? release_date : section->date, NotesOrigin::Changelog,
                        std::string(text)};
}

// Needed where notes_for_version was called with no releases and so could only use the heading's
// date. That date stays when the release has none that can be read.
VersionNotes release_date(VersionNotes notes, std::string_view version, const std::vector<ReleaseInfo>& releases)
{
    if (const ReleaseInfo* release = release_naming(version, releases))
        if (auto date = release_display_date(*release)) notes.date = std::move(date);
    return notes;
}

std::string bullet_lines(const VersionNotes& notes, std::size_t limit)
{
    std::vector<std::string> lines;
    for (const auto& block : markdown::parse(notes.text)) {
        // Counts the lines kept so far, so code blocks and blank lines use up nothing of the
        // limit.
        if (lines.size() >= limit) break;
        std::string prefix;
        const std::vector<markdown::Span>* spans = nullptr;
        if (auto* h = std::get_if<markdown::Heading>(&block)) spans = &h->spans;
        else if (auto* p = std::get_if<markdown::Paragraph>(&block)) spans = &p->spans;
        else if (auto* b = std::get_if<markdown::Bullet>(&block)) {
            spans = &b->spans;
            prefix = b->nested ? "    \u25E6 " : "\u2022 ";
        }
        if (!spans) continue; // code
        std::string line(util::trim(markdown::plain_text(*spans)));
        if (line.empty()) continue;
        // A line of 100 characters keeps its first 89 and gets "…", which makes 90; white space
        // trimmed before the "…" can make it shorter. `pos` is a byte offset that always falls
        // between characters. The bullet prefix is added afterwards and is not counted.
        if (util::char_count(line) > 90) {
            std::size_t pos = 0;
            for (int i = 0; i < 89; ++i) util::decode_utf8(line, pos);
            line = std::string(util::trim_end(std::string_view(line).substr(0, pos))) + "\u2026";
        }
        lines.push_back(prefix + line);
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---- the app's GitLab data ----------------------------------------------------------------

namespace {

// Gathers rows with one entry per version. `key` is the timestamp used for sorting, held beside
// the row because the display date is only text.
struct RowBuilder {
    struct Row {
        VersionRow row;
        std::optional<std::int64_t> key;
    };
    std::vector<Row> rows;

    void add(const std::string& version, const std::optional<std::string>& date)
    {
        if (util::trim(version).empty()) return;
        // A date without a zone is read as UTC, so that all keys can be compared.
        std::optional<std::int64_t> key = date ? util::parse_timestamp(*date, util::MissingZone::Utc) : std::nullopt;
        std::optional<std::string> shown = date ? whatsnew::parse_date(*date) : std::nullopt;
        for (auto& r : rows) {
            if (!versions_equal(r.row.version, version)) continue;
            // The version text added first stays. A later source only supplies the date, and only
            // while the row has no sort key; key and display date are replaced together so that
            // both come from the same source.
            if (!r.key) {
                r.key = key;
                r.row.date = std::move(shown);
            }
            return;
        }
        rows.push_back(Row{VersionRow{version, std::move(shown)}, key});
    }

    // Callable only on an rvalue, as it moves the rows out and leaves the builder used up.
    std::vector<VersionRow> sorted() &&
    {
        // The sort has to be stable: undated rows and equal timestamps keep the order in which
        // they were added. Keys 30, none, 50 come out as 50, 30, none.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.key && b.key) return *a.key > *b.key;
            return a.key.has_value() && !b.key.has_value();
        });
        std::vector<VersionRow> out;
        for (auto& r : rows) out.push_back(std::move(r.row));
        return out;
    }
};

// The version a release stands for: the matching package's own text, else the tag without a
// first "v" or "V".
std::string release_version(const ReleaseInfo& release, const std::vector<changelog::Package>& packages)
{
    const std::string tag = normalize_version(release.tag_name);
    for (const auto& p : packages)
        if (normalize_version(p.version) == tag) return p.version;
    std::string_view t = release.tag_name;
    if (t.starts_with('v') || t.starts_with('V')) t.remove_prefix(1);
    return std::string(t);
}

} // namespace

std::vector<VersionRow> build_version_rows(const std::vector<changelog::Package>& packages,
                                           const std::vector<ReleaseInfo>& releases)
{
    RowBuilder builder;
    // Packages go in first so that their text and date win. An undated package "1.2" and a dated
    // release "v1.2" give one row "1.2" with the release's date.
    for (const auto& p : packages) builder.add(p.version, p.created_at);
    for (const auto& r : releases) builder.add(release_version(r, packages), r.released_at);
    return std::move(builder).sorted();
}

util::Result<GitlabData> fetch_gitlab(const gitlab::GitlabClient& client, const CatalogApp& app)
{
    // Every page: an older version's notes may sit in a release far down the list.
    auto releases = client.releases(app.project, 50);
    if (!releases) return std::unexpected(std::move(releases.error()));
    std::vector<changelog::Package> kept;
    // For other sources `kept` stays empty and the rows come from the releases alone.
    if (app.source == Source::Package) {
        // Every page; GitLab matches package_name as a part of the name.
        auto read = client.packages(app.project, app.package, 50, changelog::package_reader(),
                                    [&](std::vector<changelog::Package>&& page) {
                                        for (auto& p : page)
                                            if (p.name == app.package) kept.push_back(std::move(p));
                                        return true;
                                    });
        // A failure here also discards the releases already read, so a caller gets complete data
        // or an error.
        if (!read) return std::unexpected(std::move(read.error()));
    }
    GitlabData data;
    // The rows must be built before the next line moves the releases away.
    data.versions = build_version_rows(kept, *releases);
    data.releases = std::move(*releases);
    return data;
}

} // namespace patchnotes
