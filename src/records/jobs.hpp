#pragma once
// The job channel and the records the application object keeps per app and per maintainer job.
// Workers send one JobEvent per report over the one JobSender they were given, then ask their
// GUI context for a repaint; the UI thread drains the channel each frame.
//
// Sections: results and handles; JobEvent; per-app job states; LibraryEntry; maintainer jobs;
// the launcher's own update.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "art/records.hpp"
#include "gitlab/records.hpp"
#include "records/catalogue.hpp"
#include "records/state.hpp"
#include "platform/platform.hpp"
#include "util/repaint.hpp"
#include "util/channel.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace launcher {

// ---- Results and handles ------------------------------------------------------------------

// A worker's outcome as the UI thread gets it: the value, or the error's whole chain as text.
template <class T>
using JobResult = std::expected<T, std::string>;

// An error as a job event carries it: message and causes joined by ": ".
inline std::string job_error(const util::Error& error) { return error.to_string(); }

// The cancel flag of one install, shared by the UI thread and the install's workers. Events of
// an install carry it; the UI thread matches them to the install still current by identity.
using InstallHandle = std::shared_ptr<std::atomic<bool>>;

inline InstallHandle new_install_handle() { return std::make_shared<std::atomic<bool>>(false); }
// The very same handle (never compares the flags' values); two empty handles never match.
inline bool same_install(const InstallHandle& a, const InstallHandle& b) { return a && a.get() == b.get(); }

// ---- JobEvent -----------------------------------------------------------------------------

struct JobEvent {
    struct CatalogueLoaded {
        std::vector<CatalogApp> apps;
        std::set<std::string> maintained; // path_with_namespace of the projects the user maintains
    };
    struct Catalogue {
        JobResult<CatalogueLoaded> result;
    };
    struct SignInBrowser {
        std::string url;
    };
    struct SignInFinished {
        std::optional<std::string> error; // none: signed in
    };
    struct PublishSignInFinished {
        std::optional<std::string> error; // none: the publishing sign-in was saved
    };
    struct Builds {
        JobResult<std::vector<gitlab::Build>> result;
        std::string app;
        bool quiet = false;
    };
    struct DownloadProgress {
        std::string app;
        InstallHandle job;
        float fraction = 0;
    };
    struct Installing {
        std::string app;
        InstallHandle job;
    };
    struct InstallFinished {
        std::optional<gitlab::Build> newest; // the newest build as it was when the install started
        std::string app;
        JobResult<Installed> result;
        InstallHandle job;
    };
    // An install stopped by its cancel flag has ended: its temporary folder is gone and its
    // connection closed, so the app may be installed again.
    struct InstallCancelled {
        std::string app;
        InstallHandle job;
    };
    struct Uninstalled {
        std::string app;
        JobResult<void> result;
    };
    struct LauncherUpdateFound {
        gitlab::Build build;
        bool quiet = false;
    };
    // A check that reached the server and found nothing newer than the running version.
    struct LauncherUpToDate {};
    struct ArtLoaded {
        std::string app;
        util::RgbaImage image;
        art::ArtKind kind = art::ArtKind::Cover;
    };
    struct DepthMapLoaded {
        std::string app;
        art::DepthMap depth;
        art::ArtKind kind = art::ArtKind::Cover;
    };
    struct SelfUpdateProgress {
        float fraction = 0;
    };
    struct LauncherUpdateResult {
        JobResult<std::string> result; // the installed version: a restart is pending
    };
    struct UploadProgress {
        std::string app;
        std::string label;
        float fraction = 0;
    };
    struct PublishedFiles {
        std::size_t count = 0;
        std::string version;
    };
    struct Published {
        JobResult<PublishedFiles> result;
        std::string app;
    };
    struct TopicsSaved {
        JobResult<std::vector<std::string>> result;
        std::string app;
    };
    struct ArtCommitted {
        JobResult<std::string> result; // the new commit's short id
        std::string app;
    };
    struct DepthPreview {
        std::string app;
        JobResult<art::DepthArt> result;
        std::uint64_t request = 0;
        art::ArtKind kind = art::ArtKind::Cover;
    };
    struct HeroLayersLoaded {
        std::string app;
        art::HeroLayers layers;
    };
    // A picture the staging worker checked, for a drop, a pick or a move.
    struct ArtStaged {
        enum class Origin { Drop, Stage, Move };
        std::string app;
        Origin origin = Origin::Drop;
        std::optional<art::ArtKind> kind; // none: a dropped file that failed before its slot was known
        JobResult<art::StagedArt> result;
        std::uint64_t ticket = 0;         // LibraryEntry::staging_ticket when it was asked for
    };

    using Variant = std::variant<Catalogue, SignInBrowser, SignInFinished, PublishSignInFinished, Builds,
                                 DownloadProgress, Installing, InstallFinished, InstallCancelled, Uninstalled,
                                 LauncherUpdateFound, LauncherUpToDate,
                                 ArtLoaded, DepthMapLoaded, SelfUpdateProgress, LauncherUpdateResult, UploadProgress,
                                 Published, TopicsSaved, ArtCommitted, DepthPreview, HeroLayersLoaded,
                                 ArtStaged>;
    Variant event;

    template <class E>
        requires std::is_constructible_v<Variant, E&&>
    JobEvent(E&& e) : event(std::forward<E>(e))
    {}
};

// The one unbounded channel: the application object keeps it and hands copies to workers.
using JobChannel = util::Channel<JobEvent>;

// Moves the event into the channel and asks for a repaint, so it is applied on the next frame
// even while the window idles. A closed channel (the window has gone) drops the event.
void send_job_event(const JobChannel& channel, const util::Repaint& gui, JobEvent event);

// ---- Per-app job states -------------------------------------------------------------------

// What the status line and the action button of an app show.
struct InstallJob {
    struct None {};
    struct Checking {};
    struct Downloading {
        float fraction = 0;
    };
    struct Installing {};
    struct Uninstalling {};
    struct Failed {
        std::string message;
        bool from_check = false; // the builds could not be looked up: the next good look-up clears it
    };
    std::variant<None, Checking, Downloading, Installing, Uninstalling, Failed> state;

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
    // Checking, Downloading, Installing or Uninstalling.
    bool busy() const { return !is<None>() && !is<Failed>(); }
};

// The state of an app's maintainer job.
struct PublishStatus {
    struct Idle {};
    struct WaitingForSignIn {};
    struct Uploading {
        std::string label;
        float fraction = 0;
    };
    struct Working {};
    struct Done {
        std::string message;
    };
    struct Failed {
        std::string message;
    };
    std::variant<Idle, WaitingForSignIn, Uploading, Working, Done, Failed> state;

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
    // WaitingForSignIn, Uploading or Working: the maintainer controls wait.
    bool busy() const { return is<WaitingForSignIn>() || is<Uploading>() || is<Working>(); }
};

// The depth preview of one staged image.
struct DepthPreviewState {
    struct None {};
    struct Pending {};
    struct Ready {
        art::DepthArt preview;
        std::shared_ptr<const art::HeroLayers> layers; // the preview's layers, moved out of `preview`
    };
    struct Failed {
        std::string message;
    };
    std::variant<None, Pending, Ready, Failed> state;

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
};

// ---- LibraryEntry -------------------------------------------------------------------------

// A decoded image as the core keeps it; the interface makes its textures from it and knows a
// changed image by its identity.
using ArtImage = std::shared_ptr<const util::RgbaImage>;

// One app of the application object's list, in catalogue order.
struct LibraryEntry {
    std::optional<gitlab::Build> newest;    // the newest build for this machine
    std::vector<gitlab::Build> builds;      // every build of the app's source, as last listed
    bool builds_loaded = false;             // a build list has arrived at least once
    CatalogApp app;
    bool maintainer = false;                // the user may publish for the app
    InstallJob job;
    InstallHandle job_handle;               // the current install's handle; empty when none
    PublishStatus publish;
    art::PerKind<ArtImage> art_images;      // the repository's art as loaded; empty: none
    art::PerKind<std::optional<art::StagedArt>> staged;
    // Per kind: nothing held aside, or the repository art (possibly none) a staged image displaced.
    art::PerKind<std::optional<ArtImage>> aside_images;
    // Staging runs on workers, so results may arrive out of order: every request and every
    // change of a slot takes the next ticket, and a result older than its slot's last change
    // is dropped (the newest pick wins, and an unstaged slot stays empty).
    std::uint64_t staging_ticket = 0;
    art::PerKind<std::uint64_t> slot_tickets{};
    // Files picked for staging, (kind, path) pairs, while a picker is open.
    std::optional<util::Channel<std::pair<art::ArtKind, std::filesystem::path>>> art_pick;
    art::PerKind<std::optional<std::optional<art::DepthMap>>> aside_depth;
    art::PerKind<DepthPreviewState> previews;
    art::PerKind<std::uint64_t> preview_requests{};
    art::PerKind<std::optional<art::DepthMap>> depth;
    std::shared_ptr<const art::HeroLayers> layers; // the hero's depth layers as decoded; empty: none

    // A fresh entry: no builds, no job, publishing idle, every art slot empty.
    explicit LibraryEntry(CatalogApp app) : app(std::move(app)) {}
};

// ---- Maintainer jobs ----------------------------------------------------------------------

// One build file of an upload, with the platform it is published for.
struct UploadFile {
    std::filesystem::path path;
    platform::Os os = platform::Os::Linux;
    platform::Cpu cpu = platform::Cpu::X64;
};

struct PublishRequest {
    struct Upload {
        std::string app;
        std::vector<UploadFile> files;
    };
    struct SetCategory {
        std::string app;
        AppKind kind = AppKind::Uncategorized;
    };
    struct CommitArt {
        std::string app;
        art::ArtPayload payload;
    };
    std::variant<Upload, SetCategory, CommitArt> request;

    const std::string& app() const
    {
        return std::visit([](const auto& r) -> const std::string& { return r.app; }, request);
    }
};

// A dropped build file waiting in the publish panel for its OS and CPU (none: unknown).
struct BuildDraft {
    std::filesystem::path path;
    std::string file_name;
    std::optional<platform::Os> detected_os;
    std::optional<platform::Cpu> detected_cpu;
    std::optional<platform::Os> os;
    std::optional<platform::Cpu> cpu;
};

// The drafts of one app while the maintainer picks what is missing.
struct PublishPanel {
    std::string app;
    std::vector<BuildDraft> drafts;
};

// ---- The launcher's own update ------------------------------------------------------------

struct LauncherUpdate {
    struct Idle {};
    struct Available {
        gitlab::Build build;
    };
    struct Downloading {
        float fraction = 0;
    };
    struct Ready {
        std::string version; // restart to finish
    };
    struct Failed {
        std::string message;
    };
    std::variant<Idle, Available, Downloading, Ready, Failed> state;

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
};

// The running self-update: its cancel flag and the build it installs.
struct SelfUpdate {
    std::shared_ptr<std::atomic<bool>> cancel;
    std::optional<gitlab::Build> build; // none when no self-update runs
};

} // namespace launcher
