#pragma once
// What drawing the notice stack keeps between frames.

namespace toasts {

struct DrawState {
};

} // namespace toasts
