/*
 * Checks the channel that carries job events to the window, and the state in which a library entry
 * starts. Installs are told apart by the identity of their handle, not by the flag it holds.
 * Events sent through send_job_event are received in the order they were sent, and each of the two
 * sent while the channel is open asks for one repaint.
 */
#include <gtest/gtest.h>

#include "support/counting_repaint.hpp"
#include "records/jobs.hpp"

namespace {

using launcher::JobEvent;

TEST(JobChannel, InstallEventsMatchTheirInstallByIdentity)
{
    launcher::InstallHandle first = launcher::new_install_handle();
    launcher::InstallHandle second = launcher::new_install_handle();
    first->store(true);
    second->store(true); // equal flags, different installs
    EXPECT_TRUE(launcher::same_install(first, first));
    EXPECT_FALSE(launcher::same_install(first, second));
    // Two null handles don't count as the same install, so an event without a handle can't match
    // an entry that has no job.
    EXPECT_FALSE(launcher::same_install(nullptr, nullptr));

    launcher::JobChannel channel;
    test::CountingRepaint gui;
    // Only the increase is checked, so requests counted before the sends make no difference.
    const auto repaints = gui.repaint_requests();
    launcher::send_job_event(channel, gui, JobEvent::DownloadProgress{"g", first, 0.5f});
    launcher::send_job_event(channel, gui, JobEvent::Installing{"g", second});
    EXPECT_EQ(gui.repaint_requests(), repaints + 2);

    auto a = channel.try_recv();
    auto b = channel.try_recv();
    // Both events must have arrived before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(channel.try_recv());
    const auto& progress = std::get<JobEvent::DownloadProgress>(a->event);
    EXPECT_TRUE(launcher::same_install(progress.job, first));
    EXPECT_FALSE(launcher::same_install(std::get<JobEvent::Installing>(b->event).job, first));

    // After the window has gone a send is dropped without harm.
    channel.close();
    launcher::send_job_event(channel, gui, JobEvent::SelfUpdateProgress{1.0f});
    EXPECT_FALSE(channel.try_recv());
}

TEST(JobChannel, ANewLibraryEntryStartsEmpty)
{
    CatalogApp app;
    app.id = "g";
    const launcher::LibraryEntry entry(app);
    EXPECT_EQ(entry.app.id, "g");
    EXPECT_FALSE(entry.newest);
    EXPECT_TRUE(entry.builds.empty());
    EXPECT_FALSE(entry.builds_loaded);
    EXPECT_TRUE(entry.job.is<launcher::InstallJob::None>());
    EXPECT_FALSE(entry.job_handle);
    EXPECT_TRUE(entry.publish.is<launcher::PublishStatus::Idle>());
    EXPECT_FALSE(entry.maintainer);
    // Each per-kind array is reached through art::index, so the loop needs no knowledge of the
    // number or order of the kinds.
    for (auto kind : art::art_kinds) {
        const auto i = art::index(kind);
        EXPECT_FALSE(entry.art_images[i]);
        EXPECT_FALSE(entry.staged[i]);
        EXPECT_FALSE(entry.aside_images[i]);
        EXPECT_FALSE(entry.aside_depth[i]);
        EXPECT_TRUE(entry.previews[i].is<launcher::DepthPreviewState::None>());
        EXPECT_EQ(entry.preview_requests[i], 0u);
        EXPECT_FALSE(entry.depth[i]);
    }
    EXPECT_FALSE(entry.layers);
    EXPECT_FALSE(entry.art_pick);
}

} // namespace
