#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/counting_repaint.hpp"
#include "fakes/fake_gitlab.hpp"
#include "patchnotes/store.hpp"
#include "support/test_support.hpp"

namespace {

using namespace std::chrono_literals;
using patchnotes::NotesOrigin;
using patchnotes::NotesState;
using patchnotes::VersionNotes;
using Kind = NotesState::Kind;

// The limit only catches what never happens: a loaded 2-core machine can take seconds to run a
// worker's few requests.
template <class Pred>
bool eventually(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// A store over a temporary data folder with a clock the test moves, and a fake GitLab whose
// project "ovra/starfall" has releases v1.1 (with notes) and v1.0 (without).
class NotesStore : public ::testing::Test {
protected:
    test::TempDir data;
    std::shared_ptr<patchnotes::Clock::time_point> clock = std::make_shared<patchnotes::Clock::time_point>();
    patchnotes::PatchNotes store{data.path(), [c = clock] { return *c; }};
    test::CountingRepaint context;
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url()};
    CatalogApp app;
    const std::string releases_path = "/api/v4/projects/ovra%2Fstarfall/releases";
    const std::string changelog_path = "/api/v4/projects/ovra%2Fstarfall/repository/files/CHANGELOG.md/raw";

    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/starfall"));
        fake.add_release("ovra/starfall", {{"tag_name", "v1.0"}, {"released_at", "2026-01-05T00:00:00Z"}});
        fake.add_release("ovra/starfall",
                         {{"tag_name", "v1.1"}, {"description", "- faster"}, {"released_at", "2026-02-01T00:00:00Z"}});
        app.id = "starfall";
        app.name = "Starfall";
        app.project = "ovra/starfall";
        app.package = "starfall";
        app.ref = "main";
    }

    NotesState ask(const std::string& version, bool with_client = true)
    {
        return patchnotes::notes_for(store, context, with_client ? &client : nullptr, app, version);
    }
    // Asks until the answer is no longer Loading.
    NotesState settle(const std::string& version)
    {
        NotesState state;
        EXPECT_TRUE(eventually([&] { return (state = ask(version)).kind != Kind::Loading; })) << version;
        return state;
    }
    // Waits for the app's GitLab data, then asks until the answer is no longer Loading: the
    // answer computed from fresh data, not the cached one shown meanwhile.
    NotesState fresh(const std::string& version)
    {
        EXPECT_TRUE(eventually([&] { return patchnotes::fetch(store, context, &client, app).has_value(); }));
        return settle(version);
    }
    // What a page does: it reads the known answer and, when work is due, asks for it; the drain's
    // handler runs notes_for. Until the answer stops loading; at most a few asks in a row, so a
    // page never asks every frame for ever.
    NotesState through_the_page(const std::string& version, bool with_client = true)
    {
        int asks_in_a_row = 0;
        for (int i = 0; i < 1000; ++i) {
            patchnotes::KnownNotes known = patchnotes::known_notes(store, with_client, app.id, version);
            if (known.due) {
                EXPECT_LT(++asks_in_a_row, 4) << version << ": still due after its work ran";
                if (asks_in_a_row >= 4) return known.state;
                (void)ask(version, with_client);
                continue;
            }
            asks_in_a_row = 0;
            if (known.state.kind != Kind::Loading) return known.state;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << version << " kept loading";
        return NotesState::loading();
    }
    std::size_t count(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : fake.requests()) n += r.path == path;
        return n;
    }
    std::filesystem::path file(const std::string& version) const
    {
        return *patchnotes::cache_path(store, app.id, version);
    }
    void cache(const VersionNotes& notes) const { patchnotes::write_cache_file(file(notes.version), notes); }
};

TEST_F(NotesStore, WithoutAClientOnlyTheCacheAnswers)
{
    VersionNotes cached{"1.1", std::nullopt, NotesOrigin::Release, "- cached"};
    cache(cached);
    EXPECT_EQ(ask("1.1", false), NotesState::ready(cached));
    EXPECT_EQ(ask("1.2", false), NotesState::failed());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(store.dir, data.path() / "patch-notes");
}

TEST_F(NotesStore, FreshNotesAreCachedAndAnsweredFromMemory)
{
    auto ready = settle("1.1");
    EXPECT_EQ(ready, NotesState::ready(VersionNotes{"1.1", "1 Feb 2026", NotesOrigin::Release, "- faster"}));
    EXPECT_EQ(patchnotes::read_cache_file(file("1.1")), ready.notes);
    EXPECT_GE(context.repaint_requests(), 1u);

    // Later answers come from memory: the file is not read again, nothing is fetched again.
    std::filesystem::remove(file("1.1"));
    EXPECT_EQ(ask("1.1"), ready);
    EXPECT_EQ(count(releases_path), 1u);

    // Recomputed after an invalidation, equal notes are not written again in this run.
    test::write_text(file("1.1"), "edited by hand");
    patchnotes::invalidate(store, app.id);
    EXPECT_EQ(ask("1.1"), ready); // the remembered record while the fetch runs
    EXPECT_EQ(fresh("1.1"), ready);
    EXPECT_EQ(count(releases_path), 2u);
    EXPECT_EQ(test::read_text(file("1.1")), "edited by hand");
}

TEST_F(NotesStore, CacheFilesAreRewrittenOnlyWhenTheNotesDiffer)
{
    // Same notes, written with another key order and an extra key: left as it is.
    const std::string same = R"({"text":"- faster","origin":"release","date":"1 Feb 2026","version":"1.1","x":1})";
    test::write_text(file("1.1"), same);
    EXPECT_TRUE(fresh("1.1").notes);
    EXPECT_EQ(test::read_text(file("1.1")), same);

    fake.add_release("ovra/starfall", {{"tag_name", "v1.2"}, {"description", "- new text"}});
    VersionNotes old{"1.2", std::nullopt, NotesOrigin::Release, "- old text"};
    cache(old);
    patchnotes::invalidate(store, app.id);
    auto notes = fresh("1.2");
    ASSERT_TRUE(notes.notes);
    EXPECT_EQ(notes.notes->text, "- new text");
    EXPECT_EQ(patchnotes::read_cache_file(file("1.2")), notes.notes);
}

TEST_F(NotesStore, WhileLoadingTheCacheAnswers)
{
    const auto held = std::make_shared<fakes::Hold>();
    fake.script("GET", releases_path, fakes::held_reply(held));
    VersionNotes cached{"1.1", std::nullopt, NotesOrigin::Release, "- cached"};
    cache(cached);
    EXPECT_EQ(ask("1.1"), NotesState::ready(cached));
    EXPECT_EQ(ask("0.5"), NotesState::loading());
    held->release();
    EXPECT_EQ(settle("0.5"), NotesState::ready(std::nullopt)); // no release, no CHANGELOG.md
    EXPECT_EQ(count(releases_path), 1u);
}

TEST_F(NotesStore, FailedFetchesWaitFiveMinutes)
{
    fake.script("GET", releases_path, fakes::Reply{503, "{}"});
    EXPECT_EQ(settle("1.1"), NotesState::failed());
    EXPECT_EQ(count(releases_path), 1u);

    *clock += 299s;
    EXPECT_EQ(ask("1.1"), NotesState::failed());
    EXPECT_EQ(count(releases_path), 1u);

    fake.clear_scripts();
    *clock += 1s;
    EXPECT_EQ(ask("1.1"), NotesState::loading());
    EXPECT_TRUE(settle("1.1").notes);
    EXPECT_EQ(count(releases_path), 2u);

    // An invalidation fetches at once, also right after a failure.
    fake.script("GET", releases_path, fakes::Reply{503, "{}"});
    patchnotes::invalidate(store, app.id);
    EXPECT_EQ(settle("1.2"), NotesState::failed());
    fake.clear_scripts();
    patchnotes::invalidate(store, app.id);
    EXPECT_EQ(ask("1.2"), NotesState::loading());
    EXPECT_TRUE(eventually([&] { return count(releases_path) == 4; }));
}

TEST_F(NotesStore, ChangelogFillsInForReleasesWithoutNotes)
{
    fake.set_file("ovra/starfall", "main", "CHANGELOG.md", "# Changelog\r\n## [1.0] - 2025-12-24\r\n- festive\xff\r\n");
    auto notes = settle("1.0");
    EXPECT_EQ(notes, NotesState::ready(VersionNotes{"1.0", "5 Jan 2026", NotesOrigin::Changelog, "- festive\uFFFD"}));
    EXPECT_EQ(count(changelog_path), 1u);
    // The text is kept: another version missing from the releases reads no second copy.
    EXPECT_EQ(settle("0.9"), NotesState::ready(std::nullopt));
    EXPECT_EQ(count(changelog_path), 1u);
    auto log = fake.requests();
    EXPECT_EQ(log.back().target(), changelog_path + "?ref=main");
}

TEST_F(NotesStore, NoNotesAnywhereIsAnAnswerThatSticks)
{
    // 404: the project has no CHANGELOG.md.
    VersionNotes earlier{"0.9", std::nullopt, NotesOrigin::Release, "- from an earlier run"};
    cache(earlier);
    EXPECT_TRUE(eventually([&] { return ask("0.9") == NotesState::ready(std::nullopt); }));
    EXPECT_EQ(ask("0.9"), NotesState::ready(std::nullopt));
    EXPECT_EQ(patchnotes::read_cache_file(file("0.9")), earlier); // never deleted or changed
    EXPECT_EQ(count(changelog_path), 1u);
}

TEST_F(NotesStore, AFailedChangelogCountsAsNoNotesAndIsRetriedLater)
{
    fake.script("GET", changelog_path, fakes::Reply{500, "{}"});
    EXPECT_EQ(settle("1.0"), NotesState::ready(std::nullopt));
    *clock += 299s;
    EXPECT_EQ(ask("1.0"), NotesState::ready(std::nullopt));
    EXPECT_EQ(count(changelog_path), 1u);

    fake.clear_scripts();
    fake.set_file("ovra/starfall", "main", "CHANGELOG.md", "## 1.0\n- back");
    *clock += 1s;
    auto notes = settle("1.0");
    ASSERT_TRUE(notes.notes);
    EXPECT_EQ(notes.notes->text, "- back");
    EXPECT_EQ(count(changelog_path), 2u);
}

TEST_F(NotesStore, FetchHandsOutTheRows)
{
    EXPECT_FALSE(patchnotes::fetch(store, context, nullptr, app));
    EXPECT_FALSE(patchnotes::fetch(store, context, &client, app));
    std::optional<patchnotes::GitlabData> data;
    ASSERT_TRUE(eventually([&] { return (data = patchnotes::fetch(store, context, &client, app)).has_value(); }));
    EXPECT_EQ(data->versions,
              (std::vector<patchnotes::VersionRow>{{"1.1", "1 Feb 2026"}, {"1.0", "5 Jan 2026"}}));
    // Ready data is handed out also without a client.
    EXPECT_TRUE(patchnotes::fetch(store, context, nullptr, app));
}

// Drawing code reads known_notes and known_data only: they read no file and start nothing, and say
// when there is work for notes_for or fetch, which the page asks for with an action.
TEST_F(NotesStore, KnownAnswersReadMemoryOnlyAndSayWhatIsDue)
{
    VersionNotes cached{"0.8", std::nullopt, NotesOrigin::Release, "- cached"};
    cache(cached);
    EXPECT_EQ(patchnotes::known_notes(store, true, app.id, "1.1"), (patchnotes::KnownNotes{NotesState::loading(), true}));
    EXPECT_EQ(patchnotes::known_notes(store, false, app.id, "0.8"), (patchnotes::KnownNotes{NotesState::failed(), true}))
        << "the cache file is not read by the look";
    EXPECT_EQ(patchnotes::known_data(store, true, app.id), (patchnotes::KnownData{std::nullopt, true}));
    EXPECT_EQ(patchnotes::known_data(store, false, app.id), (patchnotes::KnownData{std::nullopt, false}));
    EXPECT_TRUE(fake.requests().empty());

    // Without a client only the cache answers, read once by the asked work.
    EXPECT_EQ(through_the_page("0.8", false), NotesState::ready(cached));
    EXPECT_EQ(through_the_page("0.7", false), NotesState::failed());

    // With one: the release's notes, written to the cache; the CHANGELOG.md for a release without.
    fake.set_file("ovra/starfall", "main", "CHANGELOG.md", "## 1.0\n- from the log");
    const auto notes = through_the_page("1.1");
    EXPECT_EQ(notes, NotesState::ready(VersionNotes{"1.1", "1 Feb 2026", NotesOrigin::Release, "- faster"}));
    EXPECT_EQ(patchnotes::read_cache_file(file("1.1")), notes.notes);
    ASSERT_TRUE(through_the_page("1.0").notes);
    EXPECT_EQ(through_the_page("1.0").notes->text, "- from the log");
    EXPECT_EQ(through_the_page("0.5"), NotesState::ready(std::nullopt));
    EXPECT_EQ(count(releases_path), 1u);
    EXPECT_EQ(count(changelog_path), 1u);
    const auto data = patchnotes::known_data(store, true, app.id);
    EXPECT_FALSE(data.due);
    ASSERT_TRUE(data.data);
    EXPECT_EQ(data.data->versions.size(), 2u);

    // A failed fetch is due again only after the wait.
    fake.script("GET", releases_path, fakes::Reply{503, "{}"});
    patchnotes::invalidate(store, app.id);
    EXPECT_EQ(through_the_page("1.2"), NotesState::failed());
    EXPECT_FALSE(patchnotes::known_data(store, true, app.id).due);
    *clock += 300s;
    EXPECT_TRUE(patchnotes::known_data(store, true, app.id).due);
    EXPECT_EQ(patchnotes::known_notes(store, true, app.id, "1.2"), (patchnotes::KnownNotes{NotesState::loading(), true}));
    EXPECT_FALSE(patchnotes::known_data(store, false, app.id).due);
}

TEST(NotesRowsForTheSection, NewestAndInstalledAreAdded)
{
    using patchnotes::VersionRow;
    std::vector<VersionRow> rows = {{"2.0", "1 Jan 2026"}, {"1.9", std::nullopt}};
    EXPECT_EQ(patchnotes::version_rows(rows, "2.1", "v1.9"),
              (std::vector<VersionRow>{{"2.1", std::nullopt}, {"2.0", "1 Jan 2026"}, {"1.9", std::nullopt}}));
    EXPECT_EQ(patchnotes::version_rows({}, "2.1", "1.0"),
              (std::vector<VersionRow>{{"2.1", std::nullopt}, {"1.0", std::nullopt}}));
    EXPECT_EQ(patchnotes::version_rows(rows, std::nullopt, std::nullopt), rows);
}

TEST(NotesUpload, TakeUploadNotes)
{
    test::TempDir data;
    patchnotes::PatchNotes store(data.path());
    store.upload_notes->by_app["a"] = "   \n\t ";
    store.upload_notes->by_app["b"] = "\n - fixed  \n";
    EXPECT_EQ(patchnotes::take_upload_notes(store, "a"), std::nullopt);
    EXPECT_FALSE(store.upload_notes->by_app.contains("a"));
    EXPECT_EQ(patchnotes::take_upload_notes(store, "b"), "- fixed");
    EXPECT_EQ(patchnotes::take_upload_notes(store, "b"), std::nullopt);
    EXPECT_EQ(patchnotes::take_upload_notes(store, "c"), std::nullopt);
}

} // namespace
