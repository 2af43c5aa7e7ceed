#include <gtest/gtest.h>

#include "support/counting_repaint.hpp"
#include "patchnotes/popups.hpp"
#include "support/test_support.hpp"

namespace {

using patchnotes::NotesKey;

// A store whose GitLab data the tests put in place themselves, as the workers would, so each
// step is decided without a network. No client: nothing is ever fetched.
class Popups : public ::testing::Test {
protected:
    test::TempDir data;
    patchnotes::PatchNotes store{data.path()};
    test::CountingRepaint context;
    launcher::State state;
    std::vector<CatalogApp> apps;

    void SetUp() override
    {
        for (auto [id, name] : {std::pair{"starfall", "Starfall"}, std::pair{"nebula", "Nebula Run"}}) {
            CatalogApp app;
            app.id = id;
            app.name = name;
            app.project = std::string("ovra/") + id;
            apps.push_back(app);
        }
    }

    void install(const std::string& app, const std::string& version) { state.installed[app] = {version, "/games/" + app}; }
    // The app's releases as a finished GitLab fetch left them; each has notes.
    void releases(const std::string& app, std::vector<std::string> tags)
    {
        patchnotes::GitlabData fetched;
        for (auto& tag : tags) fetched.releases.push_back({tag, std::nullopt, "- notes of " + tag, std::nullopt});
        std::lock_guard lock(store.shared->mutex);
        store.shared->fetches.insert_or_assign(app, patchnotes::NotesFetch::ready(std::move(fetched)));
    }
    void loading(const std::string& app)
    {
        std::lock_guard lock(store.shared->mutex);
        store.shared->fetches.insert_or_assign(app, patchnotes::NotesFetch::loading());
    }
    bool advance(const CatalogApp* open = nullptr, bool library = true)
    {
        auto lib = patchnotes::library_apps(library ? std::span<const CatalogApp>(apps) : std::span<const CatalogApp>());
        return patchnotes::advance_popups(store, context, nullptr, state, open, lib);
    }
    std::deque<NotesKey> queued(std::initializer_list<NotesKey> keys) { return std::deque<NotesKey>(keys); }
};

TEST_F(Popups, FirstSightingIsSeenWithoutAPopup)
{
    install("starfall", "1.0");
    EXPECT_TRUE(advance(&apps[0]));
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "1.0");
    EXPECT_FALSE(advance(&apps[0]));
    EXPECT_FALSE(store.popup);
    EXPECT_TRUE(store.queue.empty());
}

TEST_F(Popups, AnnouncedUpdatePopsUpOnceItsNotesAreReady)
{
    install("starfall", "1.0");
    state.patch_notes_seen["starfall"] = "1.0";
    patchnotes::on_updated(store, state, "starfall", "1.1", true);
    EXPECT_EQ(store.queue, queued({{"starfall", "1.1"}}));
    install("starfall", "1.1"); // the handler records the install afterwards

    loading("starfall");
    EXPECT_FALSE(advance());
    EXPECT_EQ(store.queue.size(), 1u); // tried again next frame
    EXPECT_FALSE(store.popup);

    releases("starfall", {"v1.1"});
    EXPECT_FALSE(advance());
    ASSERT_TRUE(store.popup);
    EXPECT_EQ(store.popup->app, "starfall");
    EXPECT_EQ(store.popup->name, "Starfall");
    EXPECT_EQ(store.popup->notes.text, "- notes of v1.1");
    EXPECT_TRUE(store.queue.empty());
    EXPECT_TRUE(store.shown.contains(NotesKey{"starfall", "1.1"}));

    // Queueing the popup on screen again does nothing.
    patchnotes::queue_popup(store, "starfall", "1.1");
    EXPECT_TRUE(store.queue.empty());

    // Closing it (the popup's actions) records 1.1; opening the page queues nothing more.
    patchnotes::mark_seen(state.patch_notes_seen, "starfall", "1.1");
    store.popup.reset();
    EXPECT_FALSE(advance(&apps[0]));
    EXPECT_TRUE(store.queue.empty());
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "1.1");
}

TEST_F(Popups, InstallsThatAnnounceNothing)
{
    // Without the flag the new version is simply seen.
    install("starfall", "1.0");
    state.patch_notes_seen["starfall"] = "1.0";
    patchnotes::on_updated(store, state, "starfall", "1.1", false);
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "1.1");
    EXPECT_TRUE(store.queue.empty());

    // A first install (nothing installed before) needs no popup either.
    patchnotes::on_updated(store, state, "nebula", "2.0", true);
    EXPECT_EQ(state.patch_notes_seen.at("nebula"), "2.0");
    EXPECT_TRUE(store.queue.empty());

    // Reinstalling the same version.
    patchnotes::on_updated(store, state, "starfall", "1.0", true);
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "1.0");
    EXPECT_TRUE(store.queue.empty());
}

TEST_F(Popups, NeverSeenAppGetsItsOldVersionFirst)
{
    install("starfall", "0.9");
    patchnotes::on_updated(store, state, "starfall", "1.0", true);
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "0.9");
    EXPECT_EQ(store.queue, queued({{"starfall", "1.0"}}));
    patchnotes::queue_popup(store, "starfall", "1.0");
    EXPECT_EQ(store.queue.size(), 1u);
}

TEST_F(Popups, VersionsWithoutNotesAreSeenAndFailuresWaitForTheNextRun)
{
    install("starfall", "1.1");
    install("nebula", "3.0");
    state.patch_notes_seen = {{"starfall", "1.0"}, {"nebula", "2.0"}};
    releases("starfall", {"v1.0"}); // 1.1 has no release and no CHANGELOG.md can be fetched
    patchnotes::queue_popup(store, "starfall", "1.1");
    patchnotes::queue_popup(store, "nebula", "3.0"); // no GitLab data and no client: Failed
    EXPECT_TRUE(advance());
    EXPECT_FALSE(store.popup);
    EXPECT_TRUE(store.queue.empty());
    EXPECT_EQ(state.patch_notes_seen.at("starfall"), "1.1");
    EXPECT_EQ(state.patch_notes_seen.at("nebula"), "2.0"); // still unseen
    EXPECT_TRUE(store.shown.contains(NotesKey{"nebula", "3.0"}));

    // Not queued again in this run, even with its page open.
    EXPECT_FALSE(advance(&apps[1]));
    EXPECT_TRUE(store.queue.empty());
}

TEST_F(Popups, QueuedUpdatesPopUpOneAfterTheOther)
{
    install("starfall", "1.1");
    install("nebula", "3.0");
    releases("starfall", {"v1.1"});
    releases("nebula", {"v3.0"});
    patchnotes::queue_popup(store, "starfall", "1.1");
    patchnotes::queue_popup(store, "nebula", "3.0");
    advance();
    ASSERT_TRUE(store.popup);
    EXPECT_EQ(store.popup->app, "starfall");
    advance();
    EXPECT_EQ(store.popup->app, "starfall"); // one at a time
    EXPECT_EQ(store.queue.size(), 1u);
    store.popup.reset();
    advance();
    ASSERT_TRUE(store.popup);
    EXPECT_EQ(store.popup->app, "nebula");
    EXPECT_EQ(store.popup->name, "Nebula Run");
}

TEST_F(Popups, StaleEntriesAreDropped)
{
    releases("starfall", {"v1.1", "v1.2"});
    install("starfall", "1.2");
    patchnotes::queue_popup(store, "starfall", "1.1"); // updated again meanwhile
    patchnotes::queue_popup(store, "gone", "1.0");     // left the library
    EXPECT_FALSE(advance());
    EXPECT_TRUE(store.queue.empty());
    EXPECT_FALSE(store.popup);

    // An app that is no longer installed still shows its queued notes.
    state.installed.clear();
    patchnotes::queue_popup(store, "starfall", "1.2");
    advance();
    ASSERT_TRUE(store.popup);
    EXPECT_EQ(store.popup->notes.version, "1.2");

    // An empty library drops the whole queue (once no popup is on screen).
    store.popup.reset();
    patchnotes::queue_popup(store, "starfall", "1.1");
    patchnotes::queue_popup(store, "nebula", "1.0");
    EXPECT_FALSE(advance(nullptr, false));
    EXPECT_TRUE(store.queue.empty());
}

TEST(PopupsSeen, IsUnseen)
{
    patchnotes::SeenMap seen;
    EXPECT_FALSE(patchnotes::is_unseen(seen, "a", "1.0"));
    EXPECT_EQ(seen.at("a"), "1.0");
    EXPECT_FALSE(patchnotes::is_unseen(seen, "a", "1.0"));
    EXPECT_TRUE(patchnotes::is_unseen(seen, "a", "v1.0")); // plain texts here
    patchnotes::mark_seen(seen, "a", "2.0");
    EXPECT_EQ(seen.at("a"), "2.0");
}

} // namespace
