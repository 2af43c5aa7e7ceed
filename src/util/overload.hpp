#pragma once
// One visitor from several lambdas, for std::visit over the action and event variants.

namespace util {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

} // namespace util
