#pragma once
// Blocks of differing heights (a review card, a feed row) of which only those in view are laid
// out: a block drawn once leaves its size behind, and a block out of view whose size is known for
// the same shape (what its height follows: the width, an unfolded body, the text's revision) only
// takes that place. A long column costs what the blocks on screen cost.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include <imgui.h>

#include "ui/toolkit/context.hpp"

namespace ui {

// Draws the block with `draw` at the cursor as one item (a group), unless it lies out of view
// and its size for `shape` is known; true when it was drawn. `id` names the block among all
// (ImGui's id of the row, say).
bool lazy_block(const toolkit::Context& ctx, ImGuiID id, std::uint64_t shape, const std::function<void()>& draw);

// A shape from the values a block's height follows.
std::uint64_t block_shape(std::initializer_list<std::uint64_t> parts);

} // namespace ui
