#pragma once
// What the maintainer's art tools ask for; performed after the frame by
// launcher::apply_staging_action.

#include <filesystem>
#include <variant>

#include "art/records.hpp"

namespace launcher {

struct ArtStaging {
    // Closes the hand-over of picked files (a pair still in it is lost).
    struct ClosePick {};
    // Stages the file for the kind.
    struct Stage {
        std::filesystem::path path;
        art::ArtKind kind = art::ArtKind::Cover;
    };
    // Stages the image of one slot again for another (checked anew); never a swap.
    struct Move {
        art::ArtKind from = art::ArtKind::Cover;
        art::ArtKind to = art::ArtKind::Cover;
    };
    struct Unstage {
        art::ArtKind kind = art::ArtKind::Cover;
    };
    struct DiscardAll {};
    // Commits the staged images and the ready depth previews.
    struct Publish {};
    struct MakeDepth {
        art::ArtKind kind = art::ArtKind::Cover;
    };
    struct DropDepth {
        art::ArtKind kind = art::ArtKind::Cover;
    };
    std::variant<ClosePick, Stage, Move, Unstage, DiscardAll, Publish, MakeDepth, DropDepth> op;
};

} // namespace launcher
