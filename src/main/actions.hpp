#pragma once
// Interface actions. Drawing code never changes the application while it draws: every page, panel,
// menu and dialog appends a UiAction to the frame's list, and the drain (ui::apply_ui_actions)
// performs them one by one in push order once everything is drawn. An app index is an index into LauncherApp::apps as
// the pushing page drew it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "discover/filters.hpp"
#include "discover/store_sort.hpp"
#include "gitlab/records.hpp"
#include "main/catalogue.hpp"
#include "dnd/mode.hpp"
#include "main/library_state.hpp"
#include "main/patch_notes_action.hpp"
#include "storage/actions.hpp"

namespace launcher {

using AppIndex = std::size_t;

struct UiAction {
    struct OpenApp {
        std::optional<AppIndex> app; // none: back to the pages
    };
    struct ShowPage {
        Page page = Page::Home;
    };
    struct SetFavorite {
        AppIndex app = 0;
        bool starred = false;
    };
    struct SetFilters {
        library::StoreFilters filters;
    };
    struct ClearFilters {};
    struct SetStoreSort {
        discover::StoreSort sort = discover::StoreSort::Featured;
    };
    struct Install {
        AppIndex app = 0;
    };
    struct UpdateAll {};
    struct Launch {
        AppIndex app = 0;
    };
    struct Stop {
        AppIndex app = 0;
    };
    struct ShowInFolder {
        AppIndex app = 0;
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
        AppIndex app = 0;
        std::vector<std::filesystem::path> paths;
    };
    struct ShowAppSettings {
        std::optional<AppIndex> app; // none: close
    };
    struct SetCategory {
        AppIndex app = 0;
        AppKind kind = AppKind::Uncategorized;
    };
    struct CancelPublishSignIn {};
    struct PublishDrafts {};
    struct ClearDroppedBuilds {};
    struct InstallVersion {
        AppIndex app = 0;
        gitlab::Build build;
    };
    struct UnpinVersion {
        AppIndex app = 0;
    };
    struct LaunchAndJoin {
        AppIndex app = 0;
        std::string join;
    };
    struct InstallAndJoin {
        AppIndex app = 0;
        std::string join;
    };
    struct SetSharePlaying {
        bool on = false;
    };
    struct SetFriendPopups {
        bool on = false;
    };
    struct SetDoNotDisturb {
        dnd::DndChange change;
    };
    struct CancelInstall {
        AppIndex app = 0;
    };
    struct ShowUninstall {
        std::optional<AppIndex> app; // none: close
    };
    struct Uninstall {
        AppIndex app = 0;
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
        std::string app; // app id
    };
    // Fetches the commits between the installed and the newest build, unless that is under way.
    struct FetchChanges {
        std::string app; // app id
        std::string installed;
        std::string newest;
    };
    // Does what the patch-notes store said is due for the app's notes of this version (or for
    // its release list alone): a fetch, a cache file read or write.
    struct LoadPatchNotes {
        std::string app; // app id
        std::optional<std::string> version;
    };

    using Variant =
        std::variant<OpenApp, ShowPage, SetFavorite, SetFilters, ClearFilters, SetStoreSort, Install, UpdateAll, Launch,
                     Stop, ShowInFolder, CheckForUpdates, ReloadConfig, EditConfig, SignInGitLab, SignInDiscord,
                     CancelSignIn, SignOut, RestartToUpdate, AddDroppedBuilds, ShowAppSettings, SetCategory,
                     CancelPublishSignIn, PublishDrafts, ClearDroppedBuilds, InstallVersion, UnpinVersion,
                     LaunchAndJoin, InstallAndJoin, SetSharePlaying, SetFriendPopups, SetDoNotDisturb, CancelInstall,
                     ShowUninstall, Uninstall, UpdateLauncher, CancelLauncherUpdate, ShowWhatsNew, WhatsNewSeen,
                     Storage, PatchNotes, ShowHelp, OpenLink, LoadVersions, FetchChanges,
                     LoadPatchNotes>;
    Variant action;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    UiAction(A&& a) : action(std::forward<A>(a))
    {}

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
using launcher::AppIndex;
using launcher::UiAction;
} // namespace ui
