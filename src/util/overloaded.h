// One visitor from several lambdas, for std::visit over a command variant.
#pragma once

namespace vlx {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace vlx
