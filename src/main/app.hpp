#pragma once
// The application object: everything the window shows and every handle through which background
// work reports back. It lives on the UI thread; workers get copies of what they need (a client,
// an app record, the job channel, the repaint handle) and never touch it.
//
// Sections: shared stores; LauncherApp (fields, start and configuration, per frame, job events,
// user actions, maintainer jobs).

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "changelog/changelog.hpp"
#include "config/config.hpp"
#include "disk/sizes.hpp"
#include "gitlab/client.hpp"
#include "records/jobs.hpp"
#include "main/core_view.hpp"
#include "main/launch.hpp"
#include "records/state.hpp"
#include "main/window_link.hpp"
#include "ovra_session/session.hpp"
#include "patchnotes/store.hpp"
#include "controllers/pad_reader.hpp"
#include "depthgen/tools.hpp"
#include "main/controller_action.hpp"
#include "presence/presence.hpp"
#include "social/hub/hub.hpp"
#include "main/actions.hpp"
#include "main/library_state.hpp"
#include "main/server_info_slot.hpp"
#include "storage/state.hpp"
#include "toasts/stack.hpp"
#include "util/fetch.hpp"
#include "versions/versions.hpp"
#include "whatsnew/whats_new.hpp"

namespace sound {
class SoundThread;
}

namespace launcher {

// ---- Shared stores ------------------------------------------------------------------------

// App ids whose launch thread runs, shared with those threads (the launch code's own set, so the
// launch thread can take its app out when it ends).
using BusySet = Launching;

// Notices held back while do-not-disturb is on, shown together once it ends.
struct DndState {
    std::vector<toasts::Notice> held;
    bool was_busy = false; // the do-not-disturb rule's answer at the previous frame
};

// ---- LauncherApp --------------------------------------------------------------------------

class LauncherApp {
public:
    using Clock = std::chrono::steady_clock;

    // What a run may change about the start: tests keep the LAN threads off.
    struct StartOptions {
        presence::LanOptions lan;
        // The running program's path for the launcher's own update; none: a development build.
        // Left unset, it is asked of the system (launcher_exe).
        std::optional<std::optional<std::filesystem::path>> program;
    };

    // Builds the object in start-up order and applies the configuration (reload_config).
    static std::unique_ptr<LauncherApp> create(WindowLink window, StartOptions options = {});
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // ---- persisted state and configuration ------------------------------------------------
    State state;
    std::optional<Config> config;      // the last configuration that loaded without error
    std::filesystem::path install_dir;

    // ---- GitLab and social access (rebuilt by reload_config) ------------------------------
    std::optional<gitlab::GitlabClient> gitlab;         // catalogue and update checks
    std::optional<gitlab::GitlabClient> publish_client; // maintainer jobs
    std::optional<ovra_session::Who> server_user;       // only through the social server's proxy
    bool signed_in_with_gitlab = false;                 // the launcher's own browser sign-in is in use
    // The social hub; none while the social server is off, its URL is refused, GitLab access is
    // missing or the configuration failed.
    std::optional<hub::Hub> hub;

    // ---- library and pages ----------------------------------------------------------------
    ui::LibraryState library;
    std::vector<LibraryEntry> apps;
    // What the core must know of the window's choices (the window keeps the choices themselves):
    // the app whose page is open (its updates are seen there, the update popup waits for it, big
    // picture starts on it), the app whose maintainer settings window is open (its publish result
    // is cleared when the window closes), and whether the storage page is the chosen page (its
    // sizes are kept fresh). Each is set by its action and dropped by a reload.
    std::optional<std::string> open_app;
    std::optional<std::string> settings_app;
    bool storage_page = false;
    std::optional<PublishPanel> publish_panel;
    std::vector<PublishRequest> publish_queue;
    std::shared_ptr<std::atomic<bool>> publish_sign_in; // empty: no publishing sign-in pending
    storage::StorageState<ui::UiAction> storage;
    whatsnew::WhatsNewState whats_new;
    ServerInfo server_info;
    DndState dnd_state;
    toasts::NoticeStack notices;
    std::set<std::string> unseen_updates;
    std::map<std::string, std::string> pending_joins; // app id → join text to launch with
    // Recorded installs whose program was gone at the last look (start, list load, a launch that
    // found it missing); an install or uninstall of the app takes it out. Drawing reads this,
    // never the disk.
    std::set<std::string> missing_programs;
    // The window shows big picture mode (it says so at each frame step): games start from the
    // couch, and the popups and the storage page wait.
    bool in_big_picture = false;
    // Counts the changes to what the pages list (a job event, a frame's actions, recorded play, a
    // social event, a new look at the installed programs): a page keeps what it sorted and
    // grouped for as long as this and its other inputs stand.
    std::uint64_t generation = 0;

    // ---- workers, timers and shared stores ------------------------------------------------
    JobChannel jobs; // many senders, one receiver (the frame)
    WindowLink window; // repaints, the frame clock, focus and title of the window it runs in
    presence::PresenceState presence;
    // The "gamepads" thread, for the application's life: which pads are connected, the family of
    // the one last used (handed to games), and navigation events.
    std::optional<pad::PadReader> pads;
    // The "ui-sounds" thread; none when it could not start (then no sound is ever asked for).
    std::unique_ptr<sound::SoundThread> sounds;
    disk::SizeCache sizes;
    patchnotes::PatchNotes patch_notes;
    std::shared_ptr<versions::VersionsState> versions = std::make_shared<versions::VersionsState>();
    changelog::ChangelogCache changelog;
    std::shared_ptr<BusySet> busy = std::make_shared<BusySet>();
    SelfUpdate self_update;
    LauncherUpdate launcher_update;
    Clock::duration check_interval = std::chrono::seconds(900);
    Clock::time_point next_check;
    std::optional<std::filesystem::path> program; // launcher_exe() at start
    // A failed state save: the user is told once per failing spell, and the save is tried again
    // every save_retry_interval until one works (it writes the whole state of that moment).
    struct SaveRetry {
        bool shown = false;
        Clock::time_point retry_at{};
        // Installs finished while saving failed: their swap notes stay until a save works, so a
        // start before that still learns from them what is on disk.
        std::set<std::string> unsaved_installs;
    };
    SaveRetry save_retry;
    Clock::duration save_retry_interval = std::chrono::seconds(10);
    // The depth tools' environment, shared with its setup and measuring threads.
    depthgen::DepthTools depth_tools = depthgen::DepthTools::create();

    // ---- start and configuration ----------------------------------------------------------
    // Re-reads config.toml, rebuilds the clients and starts loading the catalogue.
    void reload_config();

    // ---- per frame (the window's callbacks; the window draws the interface after frame_step) ----
    // Everything of the frame before drawing: job events, periodic checks, finished games,
    // do-not-disturb; ends with the repaint request for the next deadline. `big_picture`: the
    // window shows big picture mode (a core without a window shows none).
    void frame_step(Clock::time_point now, bool big_picture = false);
    // Tells of a failed state save once and saves again when the retry is due; the retry's
    // deadline while one waits.
    std::optional<Clock::time_point> retry_failed_save(Clock::time_point now);
    // Finished sessions are recorded (and a failed save tried once more) before the window goes.
    void on_exit();
    std::array<float, 4> background_color() const;

    // ---- job events -----------------------------------------------------------------------
    // Applies every event waiting in the channel without blocking.
    void handle_job_events();
    void apply_job_event(JobEvent event);

    // ---- user actions ---------------------------------------------------------------------
    void install(std::size_t app, const gitlab::Build& build);
    // Sets the install's cancel flag; the app stays busy until the job has stopped.
    void cancel_install(std::size_t app);
    void launch(std::size_t app, const std::optional<std::string>& join);
    void uninstall(std::size_t app);
    void check_for_updates();
    void check_launcher_update(const gitlab::GitlabClient& client, bool quiet);
    void check_app_update(std::size_t app, bool quiet);
    void start_gitlab_sign_in();
    void start_server_sign_in();
    void start_self_update(const gitlab::Build& build);
    void cancel_self_update();
    void record_finished_sessions();
    void show_whats_new();
    bool is_busy(const std::string& app) const;
    // Measures the installed app's folder in the background (always when forced, else only when
    // the cache's record is missing or stale).
    void measure_app(const std::string& app, bool force);
    // Hands an address or a folder to the desktop's opener (never from drawing code).
    void open_link(const std::string& target);
    // Starts listing the app's versions unless a listing of it runs (or the app is unknown).
    void load_versions(const std::string& app);
    // Starts fetching the commits between these two builds of the app unless that is under way.
    void fetch_changes(const std::string& app, const std::string& installed, const std::string& newest);
    // Does what the patch-notes store has due for the app's notes of this version, or for its
    // release list without a version.
    void load_patch_notes(const std::string& app, const std::optional<std::string>& version);
    // The index of the app with this id in the current list.
    std::optional<std::size_t> index_of(const std::string& app) const;
    // Looks at every recorded install's program on disk again (refreshes missing_programs).
    void check_installed_programs();
    // The recorded version of the app while its program was there at the last look.
    std::optional<std::string> installed_version(const std::string& app) const;

    // ---- maintainer jobs ------------------------------------------------------------------
    void publish_dropped_files(std::size_t app, const std::vector<std::filesystem::path>& paths);
    void publish_drafts(PublishPanel panel);
    void run_publish_job(PublishRequest request);
    void cancel_publish_sign_in();
    void fail_publish_queue(const std::string& message);

private:
    LauncherApp(WindowLink window, StartOptions options);
};

// The entry has a newest build and no usable install: not installed, or its program is gone.
bool needs_install(const LauncherApp& app, const LibraryEntry& entry);
// The installed version of the app at `index` while its program was on disk at the core's last
// look (never looked up while drawing); none for an index outside the list.
std::optional<std::string> installed_version(const LauncherApp& app, std::size_t index);
// Ascending indices of the apps whose update is due (State::update_available with the newest
// build for this machine): installed, folder still there, another version, not pinned.
std::vector<std::size_t> apps_with_updates(const LauncherApp& app);
// Every index of the list in the order the user meets the apps: first those Home and the side
// list show (played or starred), then the store's sections (games, software, the rest), each in
// the catalogue's order. Fetches for the whole list are asked for in this order.
std::vector<std::size_t> display_order(const LauncherApp& app);

} // namespace launcher
