// The declarative command-line layer: commands, arguments, value parsers,
// parse results and the readers generated from the declarations.
//
// One declaration per argument structure drives parsing, help, usage errors,
// completion and reading. A structure declares itself in a static
// `describe` function; each call binds a member, so the reader that fills the
// structure from a parse result is generated from the same declaration and
// cannot ask for another type than the one that was parsed.
//
//     struct ListArgs {
//         OutputArgs output;  // a piece several commands share (commands/shared/arguments/output_args.h)
//         static void describe(cli::Args<ListArgs>& a) {
//             a.flatten(&ListArgs::output);  // --json, --plain; the body reads `args.output.mode()`
//         }
//     };
//     struct GetArgs {
//         std::string id;
//         OutputArgs output;
//         static void describe(cli::Args<GetArgs>& a) {
//             a.pos(&GetArgs::id, "id").value_name("ID").required();
//             a.flatten(&GetArgs::output, OutputArgs::with_help({.plain = "Output the ID only"}));
//         }
//     };
//     struct CallArgs {
//         std::optional<std::string> name;
//         std::optional<std::string> data;
//         bool help = false;
//         static void describe(cli::Args<CallArgs>& a) {
//             a.pos(&CallArgs::name, "name").help("Tool name to call");
//             a.opt(&CallArgs::data, "data").short_name('d').value_name("DATA").requires_arg("name");
//             a.flag(&CallArgs::help, "help").short_name('h');
//             a.command().disable_help_flag().help_on_empty();
//         }
//     };
//     struct Tools {
//         cli::ChosenSubcommand<CallArgs, ListArgs, GetArgs> command;  // only a visit reaches it
//         static void describe(cli::Args<Tools>& a) {
//             auto set = a.subcommands(&Tools::command);
//             set.add<CallArgs>("call").about("Call a tool");
//             set.add<ListArgs>("list").about("List tools").visible_alias("ls");
//             set.add<GetArgs>("get").about("Show a tool");
//             a.command().subcommand_required();
//         }
//     };
//     struct Cli {
//         std::optional<std::uint64_t> limit;
//         std::vector<std::string> sort;
//         cli::ChosenSubcommand<Tools> command;
//         static void describe(cli::Args<Cli>& a) {
//             a.opt(&Cli::limit, "limit", parse_limit_arg).default_value("25").global();
//             a.opt(&Cli::sort, "sort").short_name('s').value_name("SPEC");  // repeatable
//             a.subcommands(&Cli::command).add<Tools>("tools").about("Tools");
//             a.command().about("Example").version("0.1.0").subcommand_required();
//         }
//     };
//
//     cli::Command root = cli::build<Cli>("vlx");       // env fallbacks read here
//     cli::Outcome out = cli::parse(root, words);        // words after the program name
//     if (out.kind != cli::Outcome::Kind::Parsed) return cli::emit(out);  // help, version, usage error
//     Result<Cli> cli = cli::read<Cli>(out.matches);     // then `command.visit(…)`: chosen_subcommand.h
//
// Member types decide the argument kind:
//   flag: bool                        (false when absent, never required)
//   opt:  std::optional<V>            optional single value
//         V                           single value that has a default or is required
//         std::vector<V>              repeatable option, one value per occurrence
//   pos:  std::optional<V> / V        positional by declaration order
//         std::vector<V>              positional taking one or more words (`.last()`: only after `--`)
// V is parsed by the given `ValueParser<V>` (a function `ValueOrMessage<V>(std::string_view)`
// converts implicitly); std::string (UTF-8 text) and std::filesystem::path
// (any bytes) have default parsers. `one_of` and `one_of_names` give enumerations
// with aliases, `os_string` any bytes, `u16_range` bounded numbers.
//
// A subcommand's `describe` runs the first time anything looks inside the
// subcommand (parsing into it, its help, completion, `find_arg`…), so a
// command line only pays for the part of the tree it walks. Settings that the
// parent makes on the returned `Command&` win over those of `describe`, as if
// `describe` had run first. Call `subcommands(member)` once per member.
// After building, the tree can still be changed (`hidden(false)`, `about(…)`,
// `find_arg(id)->help = …`) before it is parsed.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "cli/chosen_subcommand.h"
#include "error.h"
#include "util/value_or_message.h"

namespace vlx::cli {

class Command;
class Matches;
struct Arg;

// ---------------------------------------------------------------------------
// Value parsers

// One allowed value of an enumeration, with the aliases it also accepts.
struct PossibleValue {
    std::string name;
    std::vector<std::string> aliases = {};
    std::string help = {};
    bool hidden = false;
};

// What becomes of a word that is not valid UTF-8 before a value parser reads it.
enum class Utf8Rule : std::uint8_t {
    Refuse,       // the usage error "invalid UTF-8 was detected in one or more arguments"
    Accept,       // `parse` gets the bytes as typed (operating-system strings, paths)
    ReadLossily,  // `parse` gets the word with U+FFFD for each invalid sequence: an enumeration
                  // refuses it like any other unknown word, the report showing that text
};

// A value parser's refusal carries the message M of "invalid value '<v>' for '<arg>': M".
template <class V>
struct ValueParser {
    std::function<ValueOrMessage<V>(std::string_view text)> parse;
    Utf8Rule utf8 = Utf8Rule::Refuse;
    // Refuse an empty value as missing ("a value is required ... but none was supplied").
    bool non_empty = false;
    // Set for enumerations: a value outside them is refused with "[possible values: …]".
    std::vector<PossibleValue> possible;

    ValueParser() = default;
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<ValueOrMessage<V>, F, std::string_view> &&
                                                !std::is_same_v<std::decay_t<F>, ValueParser>>>
    ValueParser(F fn) : parse(std::move(fn)) {}
};

// UTF-8 text, as typed.
ValueParser<std::string> text();
// Any bytes, as typed (operating-system strings, pass-through words).
ValueParser<std::string> os_string();
// A file-system path of any bytes; existence is not checked.
ValueParser<std::filesystem::path> path();
// The same, an empty value refused as a missing one.
ValueParser<std::filesystem::path> non_empty_path();
// An integer in lo..=hi.
ValueParser<std::uint16_t> u16_range(std::uint16_t lo, std::uint16_t hi);

// An enumeration: exact, case-sensitive names and aliases. A word that is not valid UTF-8 is
// refused as an unknown word, shown read lossily.
template <class V>
struct Choice {
    std::string name;
    V value;
    std::vector<std::string> aliases = {};
    std::string help = {};
};

template <class V>
ValueParser<V> one_of(std::vector<Choice<V>> choices) {
    ValueParser<V> p;
    p.utf8 = Utf8Rule::ReadLossily;
    for (const auto& c : choices) p.possible.push_back({c.name, c.aliases, c.help, false});
    auto shared = std::make_shared<std::vector<Choice<V>>>(std::move(choices));
    p.parse = [shared](std::string_view s) -> ValueOrMessage<V> {
        for (const auto& c : *shared) {
            if (c.name == s) return c.value;
            for (const auto& a : c.aliases)
                if (a == s) return c.value;
        }
        return ValueOrMessage<V>::failure({});  // the parser reports it with the possible values
    };
    return p;
}

// Text restricted to fixed names (the value is the canonical name).
ValueParser<std::string> one_of_names(std::vector<PossibleValue> names);

template <class V>
struct DefaultParser {
    static constexpr bool available = false;
};
template <>
struct DefaultParser<std::string> {
    static constexpr bool available = true;
    static ValueParser<std::string> make() { return text(); }
};
template <>
struct DefaultParser<std::filesystem::path> {
    static constexpr bool available = true;
    static ValueParser<std::filesystem::path> make() { return path(); }
};

// ---------------------------------------------------------------------------
// Completion candidates and completers

struct Candidate {
    std::string value;  // operating-system text
    std::optional<std::string> help;
    std::optional<std::string> id;
};

struct CompletionContext {
    std::optional<std::filesystem::path> cwd;
    // The tree being completed.
    const Command* root = nullptr;
};

// Offers candidates for the word under completion; never fails.
using Completer = std::function<std::vector<Candidate>(std::string_view word, const CompletionContext& ctx)>;

// ---------------------------------------------------------------------------
// Definitions

enum class ArgKind : std::uint8_t { Flag, Option, Positional };

// The type-erased value parser stored in a definition.
struct AnyParser {
    std::function<ValueOrMessage<std::any>(std::string_view)> parse;
    Utf8Rule utf8 = Utf8Rule::Refuse;
    bool non_empty = false;
    std::vector<PossibleValue> possible;
    std::type_index type = typeid(void);
};

struct Arg {
    std::string id;
    ArgKind kind = ArgKind::Flag;
    std::optional<std::string> long_name;
    std::optional<char> short_name;
    std::string value_name;
    std::string help;
    std::string long_help;
    bool global = false;
    bool hidden = false;
    bool required = false;
    bool multiple = false;   // repeatable option, or positional taking 1+ words
    bool last = false;       // positional reachable only after `--`
    bool free_text = false;  // option whose value may begin with `-` (text, JSON, Markdown)
    std::optional<std::string> env_name;
    std::optional<std::string> env_value;  // read when the definition is built
    std::optional<std::string> default_value;
    std::vector<std::string> requires_ids;
    std::vector<std::string> conflicts_ids;
    std::vector<std::string> required_unless_ids;
    AnyParser parser;
    Completer completer;
    std::size_t index = 0;  // positionals: 0-based position

    // `--long <VALUE>`, `--flag`, `<VALUE>` (with `...` for multiple positionals).
    std::string usage_form() const;
    bool takes_value() const { return kind != ArgKind::Flag; }
};

// Chainable settings of one argument.
class ArgRef {
public:
    explicit ArgRef(Arg& arg) : arg_(&arg) {}
    ArgRef& help(std::string text);
    // Shown by `--help`; `-h` shows `help`.
    ArgRef& long_help(std::string text);
    ArgRef& long_name(std::string name);
    ArgRef& short_name(char c);
    ArgRef& value_name(std::string name);
    ArgRef& global(bool on = true);
    ArgRef& hidden(bool on = true);
    ArgRef& required(bool on = true);
    // Read at once: the value applies when the argument is absent from the words.
    ArgRef& env(std::string variable);
    // Parsed like typed text when the argument is absent; never part of relations.
    ArgRef& default_value(std::string text);
    ArgRef& requires_arg(std::string id);
    ArgRef& requires_arg(std::initializer_list<std::string_view> ids);
    // Mutual: declaring it on one side is enough.
    ArgRef& conflicts_with(std::string id);
    ArgRef& conflicts_with(std::initializer_list<std::string_view> ids);
    ArgRef& required_unless(std::initializer_list<std::string_view> ids);
    ArgRef& last(bool on = true);
    // The option takes the next word as its value whatever it begins with (`-x`, `--`, `---`):
    // for text, JSON or Markdown values. Other options refuse a value that looks like an option.
    ArgRef& free_text(bool on = true);
    ArgRef& completer(Completer fn);
    Arg& def() { return *arg_; }

private:
    Arg* arg_;
};

struct Alias {
    std::string name;
    bool visible = false;
};

using Reader = std::function<Status(void* target, const Matches& matches)>;

class Command {
public:
    explicit Command(std::string name = {});
    Command(Command&&) noexcept;
    Command& operator=(Command&&) noexcept;
    ~Command();

    // Settings (chainable).
    Command& about(std::string text);
    Command& long_about(std::string text);
    // Printed below the help by `--help` and `help <cmd>` only.
    Command& after_long_help(std::string text);
    Command& alias(std::string name);  // hidden alias
    Command& visible_alias(std::string name);
    Command& hidden(bool on = true);
    // A subcommand must be chosen; with no words at all the short help goes to stderr (status 2).
    Command& subcommand_required(bool on = true);
    // With no words (and no value from an environment fallback) show the short help on stderr, status 2.
    Command& help_on_empty(bool on = true);
    // When a subcommand is chosen, this command's requirements are not checked.
    Command& subcommand_negates_reqs(bool on = true);
    // Replaces the generated usage line(s) in help and usage errors.
    Command& override_usage(std::string text);
    // No automatic `-h/--help` here and below; the command may declare its own.
    Command& disable_help_flag(bool on = true);
    // `-V/--version` at every level below (set on the root).
    Command& version(std::string text);
    // Any unknown word where a subcommand is expected is taken as one (lenient pre-parses).
    Command& allow_external_subcommands(bool on = true);
    // Once one of this command's own arguments is given, no subcommand may follow.
    Command& args_conflict_with_subcommands(bool on = true);

    // Adds an argument; the layer fills value name and long name from the id.
    ArgRef add_arg(Arg arg);
    // Adds a subcommand and returns it.
    Command& add_subcommand(Command cmd);
    // Takes the subcommand of that canonical name out of the tree, if it is there.
    void remove_subcommand(std::string_view name);

    const std::string& name() const { return name_; }
    const std::string& get_about() const { return ensure().about_; }
    const std::string& get_long_about() const { return ensure().long_about_; }
    const std::string& get_after_long_help() const { return ensure().after_long_help_; }
    const std::vector<Alias>& aliases() const { return ensure().aliases_; }
    bool is_hidden() const { return ensure().hidden_; }
    bool is_subcommand_required() const { return ensure().subcommand_required_; }
    bool is_help_on_empty() const { return ensure().help_on_empty_; }
    bool negates_reqs() const { return ensure().subcommand_negates_reqs_; }
    const std::optional<std::string>& get_override_usage() const { return ensure().override_usage_; }
    bool help_flag_disabled() const { return ensure().help_flag_disabled_; }
    const std::optional<std::string>& get_version() const { return ensure().version_; }
    bool allows_external_subcommands() const { return ensure().external_subcommands_; }
    bool args_conflict_with_subcommands_set() const { return ensure().args_conflict_with_subcommands_; }
    const Command* parent() const { return parent_; }

    const std::deque<Arg>& args() const { return ensure().args_; }
    Arg* find_arg(std::string_view id);
    const Arg* find_arg(std::string_view id) const;
    const std::vector<std::unique_ptr<Command>>& subcommands() const { return ensure().subcommands_; }
    bool has_subcommands() const { return !ensure().subcommands_.empty(); }
    // By canonical name only.
    Command* find_subcommand(std::string_view name);
    const Command* find_subcommand(std::string_view name) const;
    // By name or alias.
    const Command* resolve_subcommand(std::string_view word) const;
    // Follows canonical names from this command; nullptr when one is missing.
    Command* find_path(std::initializer_list<std::string_view> names);
    // "vlx workers list".
    std::string full_name() const;
    // Positional arguments in order.
    std::vector<const Arg*> positionals() const;
    // The version string of the root, if any.
    const std::optional<std::string>& root_version() const;
    bool effective_help_flag_disabled() const;

    // Declares the command's arguments and subcommands the first time anything
    // looks inside it; settings made on it before that still win over those
    // of `describe` (as if `describe` had run first).
    void defer(std::function<void(Command&)> describe) { pending_ = std::move(describe); }
    // Runs a deferred declaration now (and nothing when there is none).
    const Command& ensure() const {
        if (pending_) const_cast<Command*>(this)->materialize();
        return *this;
    }

    // Reading support (used by the generated readers).
    void add_reader(Reader reader) { readers_.push_back(std::move(reader)); }
    const std::vector<Reader>& readers() const { return ensure().readers_; }
    void set_struct_type(std::type_index t) { struct_type_ = t; }
    std::type_index struct_type() const { return struct_type_; }

private:
    void materialize();
    Command& note(std::uint16_t bit);

    std::function<void(Command&)> pending_;
    std::uint16_t set_early_ = 0;  // settings made before the deferred declaration ran
    std::string name_;
    std::string about_;
    std::string long_about_;
    std::string after_long_help_;
    std::vector<Alias> aliases_;
    bool hidden_ = false;
    bool subcommand_required_ = false;
    bool help_on_empty_ = false;
    bool subcommand_negates_reqs_ = false;
    std::optional<std::string> override_usage_;
    bool help_flag_disabled_ = false;
    std::optional<std::string> version_;
    bool external_subcommands_ = false;
    bool args_conflict_with_subcommands_ = false;
    Command* parent_ = nullptr;
    std::deque<Arg> args_;
    std::vector<std::unique_ptr<Command>> subcommands_;
    std::vector<Reader> readers_;
    std::type_index struct_type_ = typeid(void);
};

// ---------------------------------------------------------------------------
// Parse results

enum class ValueSource : std::uint8_t { Default, Env, CommandLine };

struct MatchedArg {
    std::vector<std::any> values;
    std::vector<std::string> raw;
    ValueSource source = ValueSource::CommandLine;
    std::size_t occurrences = 0;
};

class Matches {
public:
    Matches() = default;
    explicit Matches(const Command* cmd) : cmd_(cmd) {}
    Matches(Matches&&) noexcept = default;
    Matches& operator=(Matches&&) noexcept = default;

    const Command* command() const { return cmd_; }

    // Whether the argument has a value from any source.
    bool contains(std::string_view id) const;
    std::optional<ValueSource> source(std::string_view id) const;
    // Flags: false when absent.
    bool get_flag(std::string_view id) const;
    // The first value, or nullptr when absent. A type other than the declared
    // one is a fatal internal error.
    template <class V>
    const V* get_one(std::string_view id) const {
        const MatchedArg* m = lookup(id, typeid(V));
        if (m == nullptr || m->values.empty()) return nullptr;
        return std::any_cast<V>(&m->values.front());
    }
    template <class V>
    std::vector<V> get_many(std::string_view id) const {
        std::vector<V> out;
        const MatchedArg* m = lookup(id, typeid(V));
        if (m == nullptr) return out;
        for (const auto& v : m->values) out.push_back(*std::any_cast<V>(&v));
        return out;
    }
    // The words as typed (or the environment/default text).
    std::vector<std::string> get_raw(std::string_view id) const;

    struct Sub {
        std::string_view name;  // canonical name
        const Matches& matches;
    };
    std::optional<Sub> subcommand() const;
    // Words after an external subcommand name.
    const std::vector<std::string>& external_words() const { return external_words_; }

    // Parser side.
    MatchedArg& slot(const std::string& id) { return args_[id]; }
    const std::map<std::string, MatchedArg, std::less<>>& all() const { return args_; }
    void set_subcommand(std::string name, std::unique_ptr<Matches> sub);
    Matches* subcommand_mut() { return sub_.get(); }
    void set_external_words(std::vector<std::string> w) { external_words_ = std::move(w); }
    void erase(std::string_view id);

private:
    const MatchedArg* lookup(std::string_view id, std::type_index type) const;

    const Command* cmd_ = nullptr;
    std::map<std::string, MatchedArg, std::less<>> args_;
    std::string sub_name_;
    std::unique_ptr<Matches> sub_;
    std::vector<std::string> external_words_;
};

// A definition and an access that disagree: a fault of the program.
[[noreturn]] void definition_mismatch(std::string_view id, std::string_view reason);

// The reading errors (texts shared by every reader).
CliError missing_required_argument(std::string_view id);
CliError missing_subcommand();
CliError unrecognized_subcommand_read(std::string_view name);

// ---------------------------------------------------------------------------
// Declaration

namespace detail {

template <class M>
struct MemberTraits {
    using value = M;
    static constexpr bool optional = false;
    static constexpr bool vector = false;
};
template <class V>
struct MemberTraits<std::optional<V>> {
    using value = V;
    static constexpr bool optional = true;
    static constexpr bool vector = false;
};
template <class V, class A>
struct MemberTraits<std::vector<V, A>> {
    using value = V;
    static constexpr bool optional = false;
    static constexpr bool vector = true;
};

template <class V>
AnyParser erase_parser(ValueParser<V> p) {
    AnyParser a;
    a.utf8 = p.utf8;
    a.non_empty = p.non_empty;
    a.possible = std::move(p.possible);
    a.type = typeid(V);
    a.parse = [fn = std::move(p.parse)](std::string_view s) -> ValueOrMessage<std::any> {
        auto r = fn(s);
        if (!r) return ValueOrMessage<std::any>::failure(r.message());
        return std::any(std::move(r).value());
    };
    return a;
}

template <class T>
concept Describable = requires {
    &T::describe;
};

// Projects the structure of a command's reader onto a nested member (flatten).
using Projection = std::function<void*(void*)>;

Arg make_arg(std::string id, ArgKind kind);

}  // namespace detail

template <class T>
class Args;

template <class T>
void describe_into(Args<T>& a);

template <class T>
Status read_into(T& target, const Matches& m);

// The subcommands of one ChosenSubcommand member of T.
template <class T, class Var>
class SubcommandSet;

template <class T>
class Args {
public:
    Args(Command& cmd, detail::Projection proj = nullptr) : cmd_(&cmd), proj_(std::move(proj)) {}

    Command& command() { return *cmd_; }

    ArgRef flag(bool T::*member, std::string id) {
        Arg& a = push(detail::make_arg(std::move(id), ArgKind::Flag));
        bind([member, key = a.id](T& t, const Matches& m) -> Status {
            t.*member = m.get_flag(key);
            return {};
        });
        return ArgRef(a);
    }

    template <class M>
    ArgRef opt(M T::*member, std::string id) {
        using V = typename detail::MemberTraits<M>::value;
        static_assert(DefaultParser<V>::available, "this value type needs an explicit value parser");
        return opt(member, std::move(id), DefaultParser<V>::make());
    }
    template <class M>
    ArgRef opt(M T::*member, std::string id, ValueParser<typename detail::MemberTraits<M>::value> parser) {
        return value_arg(member, std::move(id), ArgKind::Option, std::move(parser));
    }
    template <class M>
    ArgRef pos(M T::*member, std::string id) {
        using V = typename detail::MemberTraits<M>::value;
        static_assert(DefaultParser<V>::available, "this value type needs an explicit value parser");
        return pos(member, std::move(id), DefaultParser<V>::make());
    }
    template <class M>
    ArgRef pos(M T::*member, std::string id, ValueParser<typename detail::MemberTraits<M>::value> parser) {
        return value_arg(member, std::move(id), ArgKind::Positional, std::move(parser));
    }

    // The members of a nested structure become arguments of this command.
    template <class U>
    void flatten(U T::*member) {
        flatten(member, [](Args<U>& nested) { describe_into(nested); });
    }
    // The same with `describe(Args<U>&)` in place of U::describe (a variant of its help texts, say).
    template <class U, class Describe>
    void flatten(U T::*member, Describe describe) {
        detail::Projection inner = [member](void* p) -> void* { return &(static_cast<T*>(p)->*member); };
        detail::Projection composed =
            proj_ ? detail::Projection([outer = proj_, inner](void* p) { return inner(outer(p)); }) : inner;
        Args<U> nested(*cmd_, composed);
        describe(nested);
    }

    // The subcommands that fill a ChosenSubcommand member (or an optional one: none when
    // no subcommand is chosen).
    template <class Var>
    SubcommandSet<T, Var> subcommands(Var T::*member);

private:
    template <class, class>
    friend class SubcommandSet;

    Arg& push(Arg a) {
        ArgRef r = cmd_->add_arg(std::move(a));
        return r.def();
    }

    template <class F>
    void bind(F fn) {
        cmd_->add_reader([proj = proj_, fn = std::move(fn)](void* target, const Matches& m) -> Status {
            T& t = *static_cast<T*>(proj ? proj(target) : target);
            return fn(t, m);
        });
    }

    template <class M>
    ArgRef value_arg(M T::*member, std::string id, ArgKind kind,
                     ValueParser<typename detail::MemberTraits<M>::value> parser) {
        using Tr = detail::MemberTraits<M>;
        using V = typename Tr::value;
        Arg a = detail::make_arg(std::move(id), kind);
        a.multiple = Tr::vector;
        a.parser = detail::erase_parser<V>(std::move(parser));
        Arg& def = push(std::move(a));
        bind([member, key = def.id](T& t, const Matches& m) -> Status {
            if constexpr (Tr::vector) {
                t.*member = m.get_many<V>(key);
            } else if constexpr (Tr::optional) {
                const V* v = m.get_one<V>(key);
                if (v) t.*member = *v;
                else t.*member = std::nullopt;
            } else {
                const V* v = m.get_one<V>(key);
                if (!v) return missing_required_argument(key);
                t.*member = *v;
            }
            return {};
        });
        return ArgRef(def);
    }

    Command* cmd_;
    detail::Projection proj_;
};

template <class T, class Var>
class SubcommandSet {
    static constexpr bool optional = detail::MemberTraits<Var>::optional;
    using Variant = typename detail::MemberTraits<Var>::value;
    static_assert(detail::is_chosen_subcommand<Variant>::value, "subcommands fill a cli::ChosenSubcommand member");

public:
    struct Entry {
        std::string name;
        std::function<Status(Variant&, const Matches&)> emplace;
    };
    using Entries = std::vector<Entry>;

    SubcommandSet(Args<T>& parent, Var T::*member) : parent_(&parent), entries_(std::make_shared<Entries>()) {
        auto entries = entries_;
        parent.bind([member, entries](T& t, const Matches& m) -> Status {
            auto sub = m.subcommand();
            if (!sub) {
                if constexpr (optional) {
                    t.*member = std::nullopt;
                    return {};
                } else {
                    return missing_subcommand();
                }
            }
            for (const auto& e : *entries) {
                if (e.name == sub->name) {
                    if constexpr (optional) {
                        Variant v;
                        Status s = e.emplace(v, sub->matches);
                        if (!s) return s;
                        (t.*member).emplace(std::move(v));
                        return {};
                    } else {
                        return e.emplace(t.*member, sub->matches);
                    }
                }
            }
            return unrecognized_subcommand_read(sub->name);
        });
    }

    // Adds the subcommand `name` filled into the alternative C; C::describe
    // (when present) declares its arguments.
    template <class C>
    Command& add(std::string name) {
        return add<C>(std::move(name), nullptr);
    }
    template <class C>
    Command& add(std::string name, void (*describe)(Args<C>&)) {
        static_assert(detail::is_alternative<C, Variant>::value, "C must be one of the member's alternatives");
        Command& child = parent_->command().add_subcommand(Command(name));
        child.set_struct_type(typeid(C));
        child.defer([describe](Command& self) {
            Args<C> args(self);
            if (describe != nullptr) describe(args);
            else describe_into(args);
        });
        entries_->push_back({std::move(name), [](Variant& v, const Matches& m) -> Status {
                                 return read_into(detail::FillChosen::fresh<C>(v), m);
                             }});
        return child;
    }

private:
    Args<T>* parent_;
    std::shared_ptr<Entries> entries_;
};

template <class T>
template <class Var>
SubcommandSet<T, Var> Args<T>::subcommands(Var T::*member) {
    return SubcommandSet<T, Var>(*this, member);
}

template <class T>
void describe_into(Args<T>& a) {
    if constexpr (detail::Describable<T>) T::describe(a);
}

// Fills `target` from the parse result of the command declared for T.
template <class T>
Status read_into(T& target, const Matches& m) {
    const Command* cmd = m.command();
    if (cmd == nullptr || cmd->struct_type() != std::type_index(typeid(T)))
        definition_mismatch(typeid(T).name(), "the parse result belongs to another structure");
    for (const auto& r : cmd->readers()) {
        Status s = r(&target, m);
        if (!s) return s;
    }
    return {};
}

template <class T>
Result<T> read(const Matches& m) {
    T t{};
    Status s = read_into(t, m);
    if (!s) return std::move(s).error();
    return t;
}

// Builds the command `name` from T's declaration. Environment fallbacks are
// read now.
template <class T>
Command build(std::string name) {
    Command root(std::move(name));
    root.set_struct_type(typeid(T));
    Args<T> a(root);
    describe_into(a);
    return root;
}

}  // namespace vlx::cli
