// The sub-command a command line chose among a group's alternatives, reachable only by a visit
// with a handler for every alternative.
//
//     struct Args {
//         cli::ChosenSubcommand<ListArgs, GetArgs> command;  // filled by `a.subcommands(&Args::command)`
//     };
//     Status run(Args& group, const CommandContext& ctx) {
//         return group.command.visit(
//             [&](ListArgs& args) { return run_list(args, ctx); },
//             [&](GetArgs& args) { return run_get(args, ctx); });  // or .visit(Overloaded{…})
//     }
//
// Nothing else reaches the alternative, through the member, a copy or a reference alike: the
// variant inside is private and nothing converts to it, so there is no `std::get`, `get_if`,
// `holds_alternative` or index. A visitor that misses an alternative does not compile, and neither
// does one that would also take a type that is no alternative (a catch-all `[](const auto&)`, a
// `(...)`, a handler of something every type converts to): a new sub-command is a compile error at
// every visit until each says what it does with it. The parser fills it through `detail::FillChosen`,
// which can only put a fresh alternative in, never tell which one is there.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "util/overloaded.h"

namespace vlx::cli {

template <class... A>
class ChosenSubcommand;

namespace detail {

// Instantiated once per alternative, so that the compiler's report names the one without a
// handler (in "required from … [with Alternative = …]").
template <class Alternative, bool Handled>
struct VisitorHandles {
    static_assert(Handled, "the visitor has no handler (or more than one that fits) for a sub-command: give each "
                           "alternative its own handler; the alternative is named in the instantiation above");
    static constexpr bool value = Handled;
};

template <bool TakesOthers>
struct VisitorNamesEachAlternative {
    static_assert(!TakesOthers, "the visitor takes a type that is no sub-command (a catch-all handler such as "
                                "[](const auto&)): name each alternative in a handler of its own");
    static constexpr bool value = !TakesOthers;
};

// The parser's way in: puts a default-made alternative C in and hands it back to be filled.
struct FillChosen {
    template <class C, class... A>
    static C& fresh(ChosenSubcommand<A...>& target) {
        return target.chosen_.template emplace<C>();
    }
};

template <class C, class Chosen>
struct is_alternative : std::false_type {};
template <class C, class... A>
struct is_alternative<C, ChosenSubcommand<A...>> : std::bool_constant<(std::is_same_v<C, A> || ...)> {};

template <class V>
struct is_chosen_subcommand : std::false_type {};
template <class... A>
struct is_chosen_subcommand<ChosenSubcommand<A...>> : std::true_type {};

}  // namespace detail

template <class... A>
class ChosenSubcommand {
    static_assert(sizeof...(A) > 0, "a group has at least one sub-command");

public:
    // Holds the first alternative until the parser fills it.
    ChosenSubcommand() = default;

    // Runs the handler of the chosen alternative and returns what it returns (every handler
    // returns the same type). The handlers are lambdas or an Overloaded of them.
    template <class... F>
    decltype(auto) visit(F&&... handlers) & {
        return visit_in(chosen_, Overloaded{std::forward<F>(handlers)...});
    }
    template <class... F>
    decltype(auto) visit(F&&... handlers) const& {
        return visit_in(chosen_, Overloaded{std::forward<F>(handlers)...});
    }

private:
    friend struct detail::FillChosen;

    // What no handler may accept; no code outside can name it.
    struct NotASubcommand {};

    template <class Held, class Visitor>
    static decltype(auto) visit_in(Held& chosen, Visitor&& visitor) {
        using V = std::remove_reference_t<Visitor>&;
        constexpr bool is_const = std::is_const_v<Held>;
        constexpr bool handled =
            (detail::VisitorHandles<A, std::is_invocable_v<V, std::conditional_t<is_const, const A&, A&>>>::value &&
             ...);
        constexpr bool named = detail::VisitorNamesEachAlternative<std::is_invocable_v<V, NotASubcommand&>>::value;
        if constexpr (handled && named) return std::visit(visitor, chosen);
    }

    std::variant<A...> chosen_;
};

}  // namespace vlx::cli
