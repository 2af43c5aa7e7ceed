#pragma once
// Interface actions. Drawing code never changes the application while it draws: every page, panel,
// menu and dialog appends a UiAction to the frame's list, and the drain (launcher::apply_actions)
// performs them one by one in push order once everything is drawn. Actions name apps by id: one
// whose app is no longer in the list when its turn comes (a reload or sign-out emptied it) is
// dropped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "discover/filters.hpp"
#include "discover/store_sort.hpp"
#include "gitlab/records.hpp"
#include "records/catalogue.hpp"
#include "dnd/mode.hpp"
#include "main/library_state.hpp"
#include "main/patch_notes_action.hpp"
#include "main/review_action.hpp"
#include "main/hq_action.hpp"
#include "main/art_action.hpp"
#include "main/controller_action.hpp"
#include "main/social_action.hpp"
#include "platform/platform.hpp"
#include "storage/actions.hpp"
#include "toasts/stack.hpp"

namespace safety {
struct SafetyAction;
}
namespace depthgen {
enum class DepthToolsOp : std::uint8_t;
}

namespace launcher {

using AppIndex = std::size_t;
using AppId = std::string; // CatalogApp::id

struct UiAction {
    struct OpenApp {
        std::optional<AppId> app; // none: back to the pages
    };
    struct ShowPage {
        Page page = Page::Home;
    };
    struct SetFavorite {
        AppId app;
        bool starred = false;
    };
    struct SetFilters {
        library::StoreFilters filters;
    };
    struct ClearFilters {};
    // The library search as the side panel's field now holds it.
    struct SetSearch {
        std::string text;
    };
    struct SetStoreSort {
        discover::StoreSort sort = discover::StoreSort::Featured;
    };
    struct Install {
        AppId app;
    };
    struct UpdateAll {};
    struct Launch {
        AppId app;
    };
    struct Stop {
        AppId app;
    };
    struct ShowInFolder {
        AppId app;
    };
    struct CheckForUpdates {};
    struct ReloadConfig {};
    struct EditConfig {};
    struct SignInGitLab {};
    struct SignInDiscord {};
    struct CancelSignIn {};
    struct SignOut {};
    struct RestartToUpdate {};
    struct AddDroppedBuilds {
        AppId app;
        std::vector<std::filesystem::path> paths;
    };
    struct ShowAppSettings {
        std::optional<AppId> app; // none: close
    };
    struct SetCategory {
        AppId app;
        AppKind kind = AppKind::Uncategorized;
    };
    struct CancelPublishSignIn {};
    struct PublishDrafts {};
    struct ClearDroppedBuilds {};
    // The system a waiting dropped build is for, as the draft dialog's row `row` now has it.
    struct SetDraftTarget {
        std::size_t row = 0;
        std::optional<platform::Os> os;
        std::optional<platform::Cpu> cpu;
    };
    struct InstallVersion {
        AppId app;
        gitlab::Build build;
    };
    struct UnpinVersion {
        AppId app;
    };
    struct LaunchAndJoin {
        AppId app;
        std::string join;
    };
    struct InstallAndJoin {
        AppId app;
        std::string join;
    };
    struct SetSharePlaying {
        bool on = false;
    };
    struct SetFriendPopups {
        bool on = false;
    };
    // The interface sounds (big picture's quick menu): muted or not, and the volume (none: the
    // default).
    struct SetUiSounds {
        bool muted = false;
        std::optional<std::uint8_t> volume;
    };
    struct SetDoNotDisturb {
        dnd::DndChange change;
    };
    struct CancelInstall {
        AppId app;
    };
    struct ShowUninstall {
        std::optional<AppId> app; // none: close
    };
    struct Uninstall {
        AppId app;
    };
    struct UpdateLauncher {};
    struct CancelLauncherUpdate {};
    struct ShowWhatsNew {};
    struct WhatsNewSeen {};
    struct Storage {
        storage::StorageAction action;
    };
    struct PatchNotes {
        patch_notes::PatchNotesAction action;
    };
    struct ShowHelp {
        bool open = false;
    };
    // Hands an address (a web page, a mail) or a folder to the desktop's opener, as one argument.
    struct OpenLink {
        std::string target;
    };
    // Lists the app's versions in the background, unless that already runs.
    struct LoadVersions {
        AppId app;
    };
    // Fetches the commits between the installed and the newest build, unless that is under way.
    struct FetchChanges {
        AppId app;
        std::string installed;
        std::string newest;
    };
    // Does what the patch-notes store said is due for the app's notes of this version (or for
    // its release list alone): a fetch, a cache file read or write.
    struct LoadPatchNotes {
        std::string app; // app id
        std::optional<std::string> version;
    };
    // An achievement icon drawing met before its fetch started (main/achievement_icons.hpp).
    struct LoadAchievementIcon {
        AppId app;
        std::string icon; // the file name under the repository's ".ovra/"
    };
    // What drawing the notice stack saw and was asked this frame (first draws, the cards under
    // the pointer, dismissals, notices to show); sent only when it changes the stack.
    struct Notices {
        toasts::DrawReport report;
    };
    // A social page's request; performed by friends::handle_social_action.
    struct Social {
        SocialAction social;
    };
    // A reviews section's request; performed by reviews::apply_review_action.
    struct Review {
        ReviewAction review;
    };
    // A safety menu's or dialog's choice; performed by safety::handle_action.
    struct Safety {
        std::shared_ptr<const safety::SafetyAction> action;
    };
    // An HQ page request; performed by hq::handle_action.
    struct Hq {
        hq::HqAction hq;
    };
    // Install, cancel or remove the depth tools; performed by DepthTools::perform.
    struct DepthTools {
        depthgen::DepthToolsOp op;
    };
    // Picture files dropped on the app's settings, staged each in the slot its shape suits.
    struct StageArtFile {
        AppId app;
        std::vector<std::filesystem::path> paths;
    };
    // An operation of the app's art tools; performed by launcher::apply_staging_action.
    struct ArtStaging {
        AppId app;
        launcher::ArtStaging op;
    };

    // A controllers window, options or wizard request; performed by controllers::apply_controller_action.
    struct Controllers {
        controllers::ControllerAction controller;
    };

    // Big picture mode on (true) or off.
    struct BigPictureMode {
        bool on = false;
    };
    // Back to the running game from big picture mode's page over it.
    struct BigPicture {};
    // The upload notes editor's text for the app's next upload (empty: no notes).
    struct SetUploadNotes {
        AppId app;
        std::string text;
    };

    using Variant =
        std::variant<OpenApp, ShowPage, SetFavorite, SetFilters, ClearFilters, SetSearch, SetStoreSort, Install,
                     UpdateAll, Launch, Stop, ShowInFolder, CheckForUpdates, ReloadConfig, EditConfig, SignInGitLab,
                     SignInDiscord, CancelSignIn, SignOut, RestartToUpdate, AddDroppedBuilds, ShowAppSettings,
                     SetCategory, CancelPublishSignIn, PublishDrafts, ClearDroppedBuilds, SetDraftTarget,
                     InstallVersion, UnpinVersion, LaunchAndJoin, InstallAndJoin, SetSharePlaying, SetFriendPopups,
                     SetUiSounds, SetDoNotDisturb, CancelInstall, ShowUninstall, Uninstall, UpdateLauncher,
                     CancelLauncherUpdate, ShowWhatsNew, WhatsNewSeen, Storage, PatchNotes, ShowHelp, OpenLink,
                     LoadVersions, FetchChanges, LoadPatchNotes, LoadAchievementIcon, Notices, Social, Review, Safety,
                     Hq, DepthTools, StageArtFile, ArtStaging, Controllers, BigPictureMode, BigPicture, SetUploadNotes>;
    Variant action;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    UiAction(A&& a) : action(std::forward<A>(a))
    {}
    // Copying, moving and destroying the variant of so many alternatives is compiled once, in
    // actions.cpp, instead of in every file that keeps a list of actions.
    UiAction(const UiAction&);
    UiAction(UiAction&&) noexcept;
    UiAction& operator=(const UiAction&);
    UiAction& operator=(UiAction&&) noexcept;
    ~UiAction();

    template <class A>
    bool is() const
    {
        return std::holds_alternative<A>(action);
    }
    template <class A>
    const A* get() const
    {
        return std::get_if<A>(&action);
    }
};

// The frame's list: drawing code only appends.
using Actions = std::vector<UiAction>;

} // namespace launcher

namespace ui {
using launcher::Actions;
using launcher::AppId;
using launcher::AppIndex;
using launcher::UiAction;
} // namespace ui
