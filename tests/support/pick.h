// One alternative picked out of a parsed sub-command, or any of them read alike, for the tests
// that check what a command line reads as.
//
// The program itself never picks one alternative: every use of a cli::ChosenSubcommand is a visit
// that names each of them, so that a new sub-command is a compile error until each visit says what
// it does with it. These helpers are for tests only and reach the alternative the same way, by a
// visit with one handler per alternative (made from a template over them); they live in
// tests/support, which no target under src/ has on its include path, so the program cannot include
// them.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "cli/chosen_subcommand.h"

namespace vlx::test {

namespace detail {

// The handler of one alternative A: the address of the value when A is the one asked for.
template <class T, class A>
struct PickHandler {
    const T* operator()(const A& value) const {
        if constexpr (std::is_same_v<T, A>) {
            return &value;
        } else {
            return nullptr;
        }
    }
};

}  // namespace detail

// The chosen alternative when it is T, else nullptr.
template <class T, class... A>
const T* pick(const cli::ChosenSubcommand<A...>& chosen) {
    static_assert((std::is_same_v<T, A> || ...), "T is not one of the alternatives");
    return chosen.visit(detail::PickHandler<T, A>{}...);
}

// The chosen alternative, which must be T: when another was chosen, the test fails and this returns
// a default T so that the test can go on to its end.
template <class T, class... A>
const T& must_pick(const cli::ChosenSubcommand<A...>& chosen) {
    if (const T* picked = pick<T>(chosen)) return *picked;
    ADD_FAILURE() << "another sub-command was chosen";
    static const T fallback{};
    return fallback;
}

// Calls `read` with the chosen alternative, whichever it is, and returns what it returns: for a test
// that reads a member every alternative has. (A visit in the program names each alternative instead.)
template <class Read, class... A>
decltype(auto) visit_whichever(const cli::ChosenSubcommand<A...>& chosen, Read&& read) {
    return chosen.visit([&](const A& value) -> decltype(auto) { return read(value); }...);
}

}  // namespace vlx::test
