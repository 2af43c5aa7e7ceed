/*
 * Each request is a struct of its own, and StorageAction holds exactly one of them in a variant.
 * The structs without fields say everything through their type, and the defaulted comparisons make
 * two actions equal when they hold the same alternative with equal fields.
 */
#pragma once
// What the storage page, the free-up window and the low-disk window ask for.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace storage {

struct StorageAction {
    struct ShowStorage {
        bool operator==(const ShowStorage&) const = default;
    };
    struct SetUnusedDays {
        std::uint32_t days = 60;
        bool operator==(const SetUnusedDays&) const = default;
    };
    struct AskUninstall {
        // A list that is present but empty is a different value from none.
        std::optional<std::vector<std::string>> apps; // none: close the free-up window
        bool operator==(const AskUninstall&) const = default;
    };
    struct ConfirmUninstall {
        bool operator==(const ConfirmUninstall&) const = default;
    };
    struct ClearLauncherCache {
        bool operator==(const ClearLauncherCache&) const = default;
    };
    struct LowDiskOpenStorage {
        bool operator==(const LowDiskOpenStorage&) const = default;
    };
    struct LowDiskInstallAnyway {
        bool operator==(const LowDiskInstallAnyway&) const = default;
    };
    struct LowDiskCancel {
        bool operator==(const LowDiskCancel&) const = default;
    };

    using Value = std::variant<ShowStorage, SetUnusedDays, AskUninstall, ConfirmUninstall, ClearLauncherCache,
                               LowDiskOpenStorage, LowDiskInstallAnyway, LowDiskCancel>;
    // A default-constructed action holds the first alternative, ShowStorage, so the order of the
    // list above matters.
    Value action;
    bool operator==(const StorageAction&) const = default;
};

} // namespace storage
