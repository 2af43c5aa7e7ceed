#pragma once
// What the storage page, the free-up window and the low-disk window ask for.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace storage {

struct StorageAction {
    struct ShowStorage {};
    struct SetUnusedDays {
        std::uint32_t days = 60;
    };
    struct AskUninstall {
        std::optional<std::vector<std::string>> apps; // none: close the free-up window
    };
    struct ConfirmUninstall {};
    struct ClearLauncherCache {};
    struct LowDiskOpenStorage {};
    struct LowDiskInstallAnyway {};
    struct LowDiskCancel {};

    std::variant<ShowStorage, SetUnusedDays, AskUninstall, ConfirmUninstall, ClearLauncherCache, LowDiskOpenStorage,
                 LowDiskInstallAnyway, LowDiskCancel>
        action;
};

} // namespace storage
