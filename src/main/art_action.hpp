#pragma once
// What the maintainer's art tools ask for; performed after the frame by
// launcher::apply_staging_action.

#include <filesystem>
#include <type_traits>
#include <utility>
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
    using Variant = std::variant<ClosePick, Stage, Move, Unstage, DiscardAll, Publish, MakeDepth, DropDepth>;
    Variant op;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    ArtStaging(A&& a) : op(std::forward<A>(a))
    {}
    // Compiled once, in art_actions.cpp, instead of in every page that pushes one.
    ArtStaging(const ArtStaging&);
    ArtStaging(ArtStaging&&) noexcept;
    ArtStaging& operator=(const ArtStaging&);
    ArtStaging& operator=(ArtStaging&&) noexcept;
    ~ArtStaging();
};

} // namespace launcher
