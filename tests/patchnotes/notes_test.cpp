/*
 * Checks how version notes are cached as JSON files. An app and a version are first turned into a
 * path, the notes are written there as text, and reading gives back equal notes or none at all.
 * The path, the written text and the reader are tested as plain functions before the last steps go
 * through a temporary folder. A final test turns stored notes into parsed Markdown blocks for
 * display.
 */
#include <gtest/gtest.h>

#include "patchnotes/notes.hpp"
#include "support/test_support.hpp"

namespace {

using patchnotes::NotesOrigin;
using patchnotes::VersionNotes;

TEST(NotesCache, FileNames)
{
    const std::filesystem::path dir = "/data/patch-notes";
    struct Case {
        const char* app;
        const char* version;
        std::optional<std::filesystem::path> path;
    };
    // Characters unfit for a file name become underscores and leading dots go, so "../1.0" turns
    // into ".._1.0" and then "_1.0", which cannot climb out of the folder. A character of several
    // bytes gives one underscore. An app name with nothing left yields no path, while an empty
    // version still gives ".json".
    for (const auto& c : std::vector<Case>{
             {"my-game", "1.4.0", dir / "my-game" / "1.4.0.json"},
             {"studio/game", "../1.0", dir / "studio_game" / "_1.0.json"},
             {"\xc3\xa9", "1.0", dir / "_" / "1.0.json"},
             {"x", ".hidden", dir / "x" / "hidden.json"},
             {"x", "v1 beta+2", dir / "x" / "v1_beta_2.json"},
             {"x", "..", dir / "x" / ".json"},
             {"a\\b", "1\xe6\x97\xa5", dir / "a_b" / "1_.json"},
             {"", "1.0", std::nullopt},
             {"..", "1.0", std::nullopt},
         })
        EXPECT_EQ(patchnotes::cache_path(dir, c.app, c.version), c.path) << c.app << " " << c.version;
    // The two steps apart: replacing characters keeps the dots, and only the full cleaning strips
    // them.
    EXPECT_EQ(patchnotes::cache_file_name_chars("..a/b"), "..a_b");
    EXPECT_EQ(patchnotes::clean_file_name("..a/b"), "a_b");
}

TEST(NotesCache, WrittenForm)
{
    VersionNotes dated{"1.2.0", "5 Mar 2024", NotesOrigin::Changelog, "- \"fixed\" a\n- b"};
    // The layout is compared byte for byte, so key order, indentation and the escaping of quotes
    // and line breaks are all fixed here.
    EXPECT_EQ(patchnotes::notes_json(dated), "{\n"
                                             "  \"version\": \"1.2.0\",\n"
                                             "  \"date\": \"5 Mar 2024\",\n"
                                             "  \"origin\": \"changelog\",\n"
                                             "  \"text\": \"- \\\"fixed\\\" a\\n- b\"\n"
                                             "}");
    // Without a date the key is left out altogether, not written as null.
    VersionNotes undated{"v2", std::nullopt, NotesOrigin::Release, "x"};
    EXPECT_EQ(patchnotes::notes_json(undated), "{\n  \"version\": \"v2\",\n  \"origin\": \"release\",\n  \"text\": \"x\"\n}");
    EXPECT_EQ(patchnotes::read_notes_json(patchnotes::notes_json(dated)), dated);
    EXPECT_EQ(patchnotes::read_notes_json(patchnotes::notes_json(undated)), undated);
}

TEST(NotesCache, ReadingIsLenientAboutOrderAndStrictAboutKeys)
{
    struct Case {
        const char* text;
        std::optional<VersionNotes> notes;
    };
    // Unknown keys are skipped and a null date counts as none. A missing or non-string version, a
    // missing text, an origin in other letter case, a root that is no object, or cut-off JSON
    // rejects the whole entry.
    for (const auto& c : std::vector<Case>{
             {R"({"text":"t","extra":[1,{"a":2}],"origin":"release","version":"1"})",
              VersionNotes{"1", std::nullopt, NotesOrigin::Release, "t"}},
             {R"({"version":"1","date":null,"origin":"changelog","text":"t"})",
              VersionNotes{"1", std::nullopt, NotesOrigin::Changelog, "t"}},
             {R"({"version":"1","origin":"wiki","text":"t"})", std::nullopt},
             {R"({"version":"1","origin":"release"})", std::nullopt},
             {R"({"origin":"release","text":"t"})", std::nullopt},
             {R"({"version":"1","origin":"Release","text":"t"})", std::nullopt},
             {R"({"version":1,"origin":"release","text":"t"})", std::nullopt},
             {R"(["1",null,"release","t"])", std::nullopt},
             {R"({"version":"1","origin":"release","text":"t")", std::nullopt},
             {"", std::nullopt},
         }) {
        auto read = patchnotes::read_notes_json(c.text);
        EXPECT_EQ(read ? std::optional<VersionNotes>(*read) : std::nullopt, c.notes) << c.text;
    }
}

TEST(NotesCache, FilesOnDisk)
{
    test::TempDir tmp;
    auto path = *patchnotes::cache_path(tmp / "patch-notes", "studio/game", "1.0");
    EXPECT_FALSE(patchnotes::read_cache_file(path));

    VersionNotes notes{"1.0", "1 Jan 2026", NotesOrigin::Release, "- one"};
    patchnotes::write_cache_file(path, notes); // creates the missing folders
    EXPECT_EQ(path, tmp / "patch-notes" / "studio_game" / "1.0.json");
    EXPECT_EQ(patchnotes::read_cache_file(path), notes);

    // Replaces the good file, so a broken cache has to read like a missing one.
    test::write_text(path, "{ broken");
    EXPECT_FALSE(patchnotes::read_cache_file(path));

    // A folder in the way of the file only means no cache.
    auto blocked = *patchnotes::cache_path(tmp / "patch-notes", "other", "1.0");
    std::filesystem::create_directories(blocked);
    // Writing reports nothing back; an exception escaping here would fail the test.
    patchnotes::write_cache_file(blocked, notes);
    EXPECT_FALSE(patchnotes::read_cache_file(blocked));
}

TEST(NotesCache, ParseEntry)
{
    auto parsed = patchnotes::parse_entry(VersionNotes{"1.0", "2 Feb 2026", NotesOrigin::Changelog, "# New\n- a"});
    EXPECT_EQ(parsed.version, "1.0");
    EXPECT_EQ(parsed.date, "2 Feb 2026");
    EXPECT_EQ(parsed.blocks, markdown::parse("# New\n- a"));
    // A heading and a list. The count keeps the comparison above from passing on two empty
    // results.
    EXPECT_EQ(parsed.blocks.size(), 2u);
}

} // namespace
