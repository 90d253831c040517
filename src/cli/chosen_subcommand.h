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
// `holds_alternative` or index. Each handler of a visit takes exactly one alternative, by
// reference (`const A&`, or `A&` in a visit of a mutable one) or by value, and every alternative
// has exactly one handler: a visitor that misses an alternative does not compile, and neither does
// a handler that would take more than one or any other type (a generic lambda, constrained or not,
// a `(...)`, a handler of a base several alternatives share or of something they convert to). So a
// new sub-command is a compile error at every visit until each says what it does with it.
//
// Only the parser fills it (`SubcommandSet`, through `detail::FillChosen`, which can only put a
// fresh alternative in, never tell which one is there); nothing reassigns it, so no command can
// reset the choice or put another one in.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "util/overloaded.h"

namespace vlx::cli {

template <class... A>
class ChosenSubcommand;

// The parser's declaration of a group's sub-commands (cli/command.h), the only filler.
template <class T, class Var>
class SubcommandSet;

namespace detail {

// The handlers one argument of a visit stands for: itself, or each of an Overloaded's.
template <class... H>
struct HandlerList {};

template <class... L>
struct JoinHandlers;
template <>
struct JoinHandlers<> {
    using type = HandlerList<>;
};
template <class... H>
struct JoinHandlers<HandlerList<H...>> {
    using type = HandlerList<H...>;
};
template <class... H1, class... H2, class... L>
struct JoinHandlers<HandlerList<H1...>, HandlerList<H2...>, L...> {
    using type = typename JoinHandlers<HandlerList<H1..., H2...>, L...>::type;
};

template <class F>
struct HandlersOf {
    using type = HandlerList<F>;
};
template <class... F>
struct HandlersOf<Overloaded<F...>> {
    using type = typename JoinHandlers<typename HandlersOf<F>::type...>::type;
};

// The one parameter of a handler's one call operator (`void` when it has another number of them).
template <class M>
struct CallParameter {
    using type = void;
};
template <class R, class C, class P>
struct CallParameter<R (C::*)(P)> {
    using type = P;
};
template <class R, class C, class P>
struct CallParameter<R (C::*)(P) const> {
    using type = P;
};
template <class R, class C, class P>
struct CallParameter<R (C::*)(P) noexcept> {
    using type = P;
};
template <class R, class C, class P>
struct CallParameter<R (C::*)(P) const noexcept> {
    using type = P;
};

template <class H>
concept HasOneCallOperator = requires {
    &H::operator();
};

// Whether one handler takes exactly one alternative, and which; instantiated once per handler, so
// that the compiler's report names the handler (in "required from … [with Handler = …]").
template <class Handler, bool Const, class... A>
struct HandlerTakesOneAlternative {
    static_assert(HasOneCallOperator<Handler>,
                  "the visitor takes a type that is no sub-command (a catch-all handler such as [](const auto&), "
                  "with a requires clause or without, or a handler with several call operators): give each "
                  "alternative a handler of its own that takes exactly it; the handler is named in the "
                  "instantiation above");
    static constexpr bool callable = HasOneCallOperator<Handler>;
};

template <class Handler, bool Const, class... A>
requires HasOneCallOperator<Handler>
struct HandlerTakesOneAlternative<Handler, Const, A...> {
    using Parameter = typename CallParameter<decltype(&Handler::operator())>::type;
    using Taken = std::remove_cvref_t<Parameter>;
    static constexpr bool one_parameter = !std::is_void_v<Parameter>;
    static constexpr bool an_alternative = (std::is_same_v<Taken, A> || ...);
    // A const visit hands over `const A&`, which a handler of `A&` (or of `A&&`) cannot take.
    static constexpr bool binds =
        !std::is_rvalue_reference_v<Parameter> &&
        !(Const && std::is_lvalue_reference_v<Parameter> && !std::is_const_v<std::remove_reference_t<Parameter>>);

    static_assert(one_parameter, "a handler of the visitor does not take exactly one parameter: give each "
                                 "alternative a handler of its own that takes exactly it");
    static_assert(!one_parameter || an_alternative,
                  "a handler of the visitor takes a type that is no sub-command (a base that several share, or "
                  "a type they convert to): give each alternative a handler of its own that takes exactly it; "
                  "the handler is named in the instantiation above");
    static_assert(!one_parameter || !an_alternative || binds,
                  "a handler of the visitor takes its sub-command by a reference the visit cannot bind (A&& or, "
                  "in a visit of a const one, A&): take it as const A&");
    static constexpr bool callable = one_parameter && an_alternative && binds;
};

// The number of handlers whose one parameter is exactly Alternative.
template <class Alternative, class Handlers>
struct HandlersTaking;
template <class Alternative, class... H>
struct HandlersTaking<Alternative, HandlerList<H...>> {
    static constexpr std::size_t value =
        (std::size_t{0} + ... +
         std::size_t{
             std::is_same_v<Alternative, std::remove_cvref_t<typename CallParameter<decltype(&H::operator())>::type>>});
};

// Instantiated once per alternative, so that the compiler's report names the one without a
// handler (in "required from … [with Alternative = …]").
template <class Alternative, bool Handled>
struct VisitorHandles {
    static_assert(Handled, "the visitor has no handler (or more than one that fits) for a sub-command: give each "
                           "alternative its own handler; the alternative is named in the instantiation above");
    static constexpr bool value = Handled;
};

// Whether every alternative has exactly one handler; looked at only once every handler takes one of
// them, so that a handler of the wrong kind is reported alone.
template <bool EachTakesOne, class Handlers, class... A>
struct EachAlternativeHandled {
    static constexpr bool value = false;
};
template <class Handlers, class... A>
struct EachAlternativeHandled<true, Handlers, A...> {
    static constexpr bool value = (VisitorHandles<A, HandlersTaking<A, Handlers>::value == 1>::value && ...);
};

template <bool Const, class Handlers, class... A>
struct VisitorFits;
template <bool Const, class... H, class... A>
struct VisitorFits<Const, HandlerList<H...>, A...> {
    static constexpr bool value = EachAlternativeHandled<(HandlerTakesOneAlternative<H, Const, A...>::callable && ...),
                                                         HandlerList<H...>, A...>::value;
};

// The parser's way in: puts a default-made alternative C in and hands it back to be filled. Only
// the parser's SubcommandSet reaches it.
class FillChosen {
    template <class T, class Var>
    friend class cli::SubcommandSet;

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
    ChosenSubcommand(const ChosenSubcommand&) = default;
    ChosenSubcommand(ChosenSubcommand&&) = default;
    // Nothing but the parser puts an alternative in, a copy of another's or a fresh one alike.
    ChosenSubcommand& operator=(const ChosenSubcommand&) = delete;
    ChosenSubcommand& operator=(ChosenSubcommand&&) = delete;
    ~ChosenSubcommand() = default;

    // Runs the handler of the chosen alternative and returns what it returns (every handler
    // returns the same type). The handlers are lambdas or an Overloaded of them, each taking
    // exactly one alternative.
    template <class... F>
    decltype(auto) visit(F&&... handlers) & {
        return visit_in(chosen_, Overloaded{std::forward<F>(handlers)...});
    }
    template <class... F>
    decltype(auto) visit(F&&... handlers) const& {
        return visit_in(chosen_, Overloaded{std::forward<F>(handlers)...});
    }

private:
    friend class detail::FillChosen;

    template <class Held, class Visitor>
    static decltype(auto) visit_in(Held& chosen, Visitor&& visitor) {
        using Handlers = typename detail::HandlersOf<std::remove_cvref_t<Visitor>>::type;
        constexpr bool fits = detail::VisitorFits<std::is_const_v<Held>, Handlers, A...>::value;
        // Each alternative has one handler that takes exactly it, which the call picks over any
        // other (the others take other alternatives).
        if constexpr (fits) return std::visit(visitor, chosen);
    }

    std::variant<A...> chosen_;
};

}  // namespace vlx::cli
