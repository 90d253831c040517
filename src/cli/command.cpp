/*
 * Builds the tree of commands and arguments that describes a command line, and reads typed results
 * back from a parse. Declarations go through chained setters on ArgRef and Command, and value
 * parsers carry both the conversion and the rules attached to it. A command's description can be
 * postponed in pending_; materialize runs it, and the methods that search or extend the tree call
 * ensure first. Matches checks every typed read against the declaration, and a read that does not
 * fit it aborts the process.
 */
#include "cli/command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/parser.h"
#include "output.h"

namespace vlx::cli {

namespace {

// Turns an id into its long option name: "dry_run" becomes "dry-run".
std::string kebab(std::string_view id) {
    std::string out(id);
    for (char& c : out)
        if (c == '_') c = '-';
    return out;
}

// Changes ASCII letters only and keeps underscores, so "dry_run" becomes "DRY_RUN" whatever the
// locale.
std::string upper(std::string_view id) {
    std::string out(id);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value parsers

ValueParser<std::string> text() {
    ValueParser<std::string> p([](std::string_view s) -> ValueOrMessage<std::string> { return std::string(s); });
    return p;
}

// Converts exactly as text does; only the rule for input that is not valid UTF-8 differs.
ValueParser<std::string> os_string() {
    ValueParser<std::string> p = text();
    p.utf8 = Utf8Rule::Accept;
    return p;
}

ValueParser<std::filesystem::path> path() {
    ValueParser<std::filesystem::path> p([](std::string_view s) -> ValueOrMessage<std::filesystem::path> {
        return std::filesystem::path(std::string(s));
    });
    p.utf8 = Utf8Rule::Accept;
    return p;
}

ValueParser<std::filesystem::path> non_empty_path() {
    ValueParser<std::filesystem::path> p = path();
    // The conversion itself still takes an empty string; the ban is a flag on the parser, apart
    // from parse.
    p.non_empty = true;
    return p;
}

// Both bounds are inclusive. With 1 and 65535, "+80" gives 80, "70000" is out of range, and "-1",
// "+" and "" are refused as not being numbers.
ValueParser<std::uint16_t> u16_range(std::uint16_t lo, std::uint16_t hi) {
    using R = ValueOrMessage<std::uint16_t>;
    return ValueParser<std::uint16_t>([lo, hi](std::string_view s) -> R {
        std::string range = std::to_string(lo) + " and " + std::to_string(hi);
        std::string_view digits = s;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        if (digits.empty()) return R::failure("expected a number between " + range);
        std::uint64_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return R::failure("expected a number between " + range);
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            // Stops before n can overflow; any value this large is already above every 16-bit
            // bound. "99999999999" ends the loop at 9999999 and fails the range check below.
            if (n > 1000000) break;
        }
        if (n < lo || n > hi) return R::failure("must be between " + range);
        // Cannot lose digits, because n is at most hi here.
        return static_cast<std::uint16_t>(n);
    });
}

// Matches exactly, including case, and yields the main name even when an alias was typed, so later
// code has one spelling to compare with.
ValueParser<std::string> one_of_names(std::vector<PossibleValue> names) {
    ValueParser<std::string> p;
    p.utf8 = Utf8Rule::ReadLossily;
    // Copied before the move below empties the list.
    p.possible = names;
    // Shared ownership keeps the names alive as long as the lambda, and copies of the lambda share
    // one list.
    auto shared = std::make_shared<std::vector<PossibleValue>>(std::move(names));
    p.parse = [shared](std::string_view s) -> ValueOrMessage<std::string> {
        for (const auto& pv : *shared) {
            if (pv.name == s) return pv.name;
            for (const auto& a : pv.aliases)
                if (a == s) return pv.name;
        }
        // The failure carries no text; the accepted names are available in the parser's possible
        // list.
        return ValueOrMessage<std::string>::failure({});
    };
    return p;
}

// ---------------------------------------------------------------------------
// Arg

std::string Arg::usage_form() const {
    // The long name wins over the short one. A flag gives "--force", an option "--output
    // <OUTPUT>", and a repeatable positional "<FILE>...".
    switch (kind) {
        case ArgKind::Flag:
            if (long_name) return "--" + *long_name;
            return std::string("-") + short_name.value_or('?');
        case ArgKind::Option:
            if (long_name) return "--" + *long_name + " <" + value_name + ">";
            return std::string("-") + short_name.value_or('?') + " <" + value_name + ">";
        case ArgKind::Positional: return "<" + value_name + ">" + (multiple ? "..." : "");
    }
    return id;
}

namespace detail {

// Derives the defaults from the id: an option "out_dir" gets the long name "out-dir" and the value
// name "OUT_DIR". Positionals get no long name.
Arg make_arg(std::string id, ArgKind kind) {
    Arg a;
    a.kind = kind;
    if (kind != ArgKind::Positional) a.long_name = kebab(id);
    a.value_name = upper(id);
    // Matches::get_flag asks for bool, and lookup aborts if the declared type is another one.
    if (kind == ArgKind::Flag) a.parser.type = typeid(bool);
    // Moved last, since the names above are derived from it.
    a.id = std::move(id);
    return a;
}

}  // namespace detail

// The setters here write straight into the Arg that arg_ points to and return the same handle, so
// that calls can be chained.
ArgRef& ArgRef::help(std::string text) {
    arg_->help = std::move(text);
    return *this;
}
ArgRef& ArgRef::long_help(std::string text) {
    arg_->long_help = std::move(text);
    return *this;
}
ArgRef& ArgRef::long_name(std::string name) {
    arg_->long_name = std::move(name);
    return *this;
}
ArgRef& ArgRef::short_name(char c) {
    arg_->short_name = c;
    return *this;
}
ArgRef& ArgRef::value_name(std::string name) {
    arg_->value_name = std::move(name);
    return *this;
}
ArgRef& ArgRef::global(bool on) {
    arg_->global = on;
    return *this;
}
ArgRef& ArgRef::hidden(bool on) {
    arg_->hidden = on;
    return *this;
}
ArgRef& ArgRef::required(bool on) {
    arg_->required = on;
    return *this;
}
// The environment is read now, at declaration, so later changes to the variable have no effect. An
// unset variable leaves no value, while one set to nothing gives an empty string.
ArgRef& ArgRef::env(std::string variable) {
    const char* value = std::getenv(variable.c_str());
    arg_->env_value = value ? std::optional<std::string>(value) : std::nullopt;
    arg_->env_name = std::move(variable);
    return *this;
}
ArgRef& ArgRef::default_value(std::string text) {
    arg_->default_value = std::move(text);
    return *this;
}
// Takes argument ids, not option names. Repeated calls add to the list, as they do for
// conflicts_with and required_unless.
ArgRef& ArgRef::requires_arg(std::string id) {
    arg_->requires_ids.push_back(std::move(id));
    return *this;
}
ArgRef& ArgRef::requires_arg(std::initializer_list<std::string_view> ids) {
    for (auto id : ids) arg_->requires_ids.emplace_back(id);
    return *this;
}
ArgRef& ArgRef::conflicts_with(std::string id) {
    arg_->conflicts_ids.push_back(std::move(id));
    return *this;
}
ArgRef& ArgRef::conflicts_with(std::initializer_list<std::string_view> ids) {
    for (auto id : ids) arg_->conflicts_ids.emplace_back(id);
    return *this;
}
ArgRef& ArgRef::required_unless(std::initializer_list<std::string_view> ids) {
    for (auto id : ids) arg_->required_unless_ids.emplace_back(id);
    return *this;
}
ArgRef& ArgRef::last(bool on) {
    arg_->last = on;
    return *this;
}
ArgRef& ArgRef::free_text(bool on) {
    arg_->free_text = on;
    return *this;
}
ArgRef& ArgRef::completer(Completer fn) {
    arg_->completer = std::move(fn);
    return *this;
}

// ---------------------------------------------------------------------------
// Command

Command::Command(std::string name) : name_(std::move(name)) {}
Command::~Command() = default;

// Goes through the assignment so that the repair of the children's parent pointers exists in one
// place.
Command::Command(Command&& other) noexcept { *this = std::move(other); }

Command& Command::operator=(Command&& other) noexcept {
    pending_ = std::move(other.pending_);
    // Clears the source explicitly, since a moved-from callable need not be empty and the
    // description must not run for both commands.
    other.pending_ = nullptr;
    set_early_ = other.set_early_;
    name_ = std::move(other.name_);
    about_ = std::move(other.about_);
    long_about_ = std::move(other.long_about_);
    after_long_help_ = std::move(other.after_long_help_);
    aliases_ = std::move(other.aliases_);
    hidden_ = other.hidden_;
    subcommand_required_ = other.subcommand_required_;
    help_on_empty_ = other.help_on_empty_;
    subcommand_negates_reqs_ = other.subcommand_negates_reqs_;
    override_usage_ = std::move(other.override_usage_);
    help_flag_disabled_ = other.help_flag_disabled_;
    version_ = std::move(other.version_);
    external_subcommands_ = other.external_subcommands_;
    args_conflict_with_subcommands_ = other.args_conflict_with_subcommands_;
    parent_ = other.parent_;
    args_ = std::move(other.args_);
    subcommands_ = std::move(other.subcommands_);
    readers_ = std::move(other.readers_);
    struct_type_ = other.struct_type_;
    // Children keep a raw pointer to their parent, whose address has just changed. Without this,
    // full_name and the other walks up the tree would follow the old object. Deeper levels need no
    // repair, because the child nodes themselves stay where they are.
    for (auto& c : subcommands_) c->parent_ = this;
    return *this;
}

// Each setter passes note a fixed bit number, which must match the one materialize tests for the
// same field.
Command& Command::about(std::string text) {
    note(0);
    about_ = std::move(text);
    return *this;
}
Command& Command::long_about(std::string text) {
    note(1);
    long_about_ = std::move(text);
    return *this;
}
Command& Command::after_long_help(std::string text) {
    note(2);
    after_long_help_ = std::move(text);
    return *this;
}
// Shares bit 3 with visible_alias because both add to the same list.
Command& Command::alias(std::string name) {
    note(3);
    aliases_.push_back({std::move(name), false});
    return *this;
}
Command& Command::visible_alias(std::string name) {
    note(3);
    aliases_.push_back({std::move(name), true});
    return *this;
}
Command& Command::hidden(bool on) {
    note(4);
    hidden_ = on;
    return *this;
}
// Also switches help_on_empty, hence the two bits. A caller that wants another value there must
// call help_on_empty afterwards.
Command& Command::subcommand_required(bool on) {
    note(5);
    note(6);
    subcommand_required_ = on;
    help_on_empty_ = on;
    return *this;
}
Command& Command::help_on_empty(bool on) {
    note(6);
    help_on_empty_ = on;
    return *this;
}
Command& Command::subcommand_negates_reqs(bool on) {
    note(7);
    subcommand_negates_reqs_ = on;
    return *this;
}
Command& Command::override_usage(std::string text) {
    note(8);
    override_usage_ = std::move(text);
    return *this;
}
Command& Command::disable_help_flag(bool on) {
    note(9);
    help_flag_disabled_ = on;
    return *this;
}
Command& Command::version(std::string text) {
    note(10);
    version_ = std::move(text);
    return *this;
}
Command& Command::allow_external_subcommands(bool on) {
    note(11);
    external_subcommands_ = on;
    return *this;
}

Command& Command::args_conflict_with_subcommands(bool on) {
    note(12);
    args_conflict_with_subcommands_ = on;
    return *this;
}

// Records a setter only while a description is pending, that is, when the description could still
// overwrite the value. Bits 0 to 12 are in use, which fits the 16-bit mask.
Command& Command::note(std::uint16_t bit) {
    if (pending_) set_early_ |= static_cast<std::uint16_t>(1u << bit);
    return *this;
}

// Runs the postponed description, then puts back what callers had set before it. For example, an
// early hidden(true) sets bit 4, so a hidden(false) in the description is undone afterwards.
void Command::materialize() {
    auto describe = std::move(pending_);
    // Cleared before describe runs, so that note does not count the description's own setters as
    // early ones.
    pending_ = nullptr;
    // What was set before stays over what the declaration sets.
    std::string about = std::move(about_), long_about = std::move(long_about_), after = std::move(after_long_help_);
    std::vector<Alias> aliases = std::move(aliases_);
    // Makes sure the description starts from an empty list, as a moved-from vector has no promised
    // content.
    aliases_.clear();
    bool hidden = hidden_, sub_required = subcommand_required_, on_empty = help_on_empty_,
         negates = subcommand_negates_reqs_, no_help = help_flag_disabled_, external = external_subcommands_,
         args_conflict = args_conflict_with_subcommands_;
    std::optional<std::string> usage = std::move(override_usage_), version = std::move(version_);
    describe(*this);
    auto early = [&](int bit) { return (set_early_ & (1u << bit)) != 0; };
    if (early(0)) about_ = std::move(about);
    if (early(1)) long_about_ = std::move(long_about);
    if (early(2)) after_long_help_ = std::move(after);
    // Aliases are merged, unlike the other fields: the early ones follow those the description
    // declared.
    if (early(3)) aliases_.insert(aliases_.end(), aliases.begin(), aliases.end());
    if (early(4)) hidden_ = hidden;
    if (early(5)) subcommand_required_ = sub_required;
    if (early(6)) help_on_empty_ = on_empty;
    if (early(7)) subcommand_negates_reqs_ = negates;
    if (early(8)) override_usage_ = std::move(usage);
    if (early(9)) help_flag_disabled_ = no_help;
    if (early(10)) version_ = std::move(version);
    if (early(11)) external_subcommands_ = external;
    if (early(12)) args_conflict_with_subcommands_ = args_conflict;
    set_early_ = 0;
}

// A positional's index is the number of positionals declared before it, starting at 0, so the
// order of declaration sets their order. Flags and options in between do not count.
ArgRef Command::add_arg(Arg arg) {
    ensure();
    if (arg.kind == ArgKind::Positional) {
        std::size_t n = 0;
        for (const auto& a : args_)
            if (a.kind == ArgKind::Positional) ++n;
        arg.index = n;
    }
    args_.push_back(std::move(arg));
    return ArgRef(args_.back());
}

// Takes the command over and returns the stored node. Nodes live on the heap, so that reference
// survives later additions to the list.
Command& Command::add_subcommand(Command cmd) {
    ensure();
    auto node = std::make_unique<Command>(std::move(cmd));
    // Set after the move, which carried over whatever parent the argument had.
    node->parent_ = this;
    subcommands_.push_back(std::move(node));
    return *subcommands_.back();
}

// Compares names, not aliases, and does nothing if none matches. The whole subtree is destroyed,
// so pointers into it must not be used afterwards.
void Command::remove_subcommand(std::string_view name) {
    ensure();
    std::erase_if(subcommands_, [&](const std::unique_ptr<Command>& c) { return c->name_ == name; });
}

Arg* Command::find_arg(std::string_view id) {
    ensure();
    for (auto& a : args_)
        if (a.id == id) return &a;
    return nullptr;
}

// Reuses the search above and makes its result const again.
const Arg* Command::find_arg(std::string_view id) const { return const_cast<Command*>(this)->find_arg(id); }

// Looks at direct children and their names only; resolve_subcommand also accepts aliases.
Command* Command::find_subcommand(std::string_view name) {
    ensure();
    for (auto& c : subcommands_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

const Command* Command::find_subcommand(std::string_view name) const {
    return const_cast<Command*>(this)->find_subcommand(name);
}

// Finds the child a typed word stands for. Since all names are tried before any alias, a command's
// own name wins over the same word used as an alias by an earlier sibling.
const Command* Command::resolve_subcommand(std::string_view word) const {
    ensure();
    // Names first: aliases may be declared inside a subcommand, which then has to be looked into.
    for (const auto& c : subcommands_)
        if (c->name_ == word) return c.get();
    for (const auto& c : subcommands_)
        for (const auto& a : c->aliases())
            if (a.name == word) return c.get();
    return nullptr;
}

// Follows names downwards one level at a time, so {"workers", "deploy"} finds deploy below
// workers. An empty list gives this command itself, and a missing step gives null.
Command* Command::find_path(std::initializer_list<std::string_view> names) {
    Command* cur = this;
    for (auto n : names) {
        cur = cur->find_subcommand(n);
        if (cur == nullptr) return nullptr;
    }
    return cur;
}

// Joins the names from the root down, as in "vlx workers deploy".
std::string Command::full_name() const {
    if (parent_ == nullptr) return name_;
    return parent_->full_name() + " " + name_;
}

// Returned in declaration order. The pointers lead into args_, so they are meant for use while the
// arguments stay unchanged.
std::vector<const Arg*> Command::positionals() const {
    ensure();
    std::vector<const Arg*> out;
    for (const auto& a : args_)
        if (a.kind == ArgKind::Positional) out.push_back(&a);
    return out;
}

// The reference belongs to the root command and must not outlive it.
const std::optional<std::string>& Command::root_version() const {
    const Command* c = this;
    while (c->parent_ != nullptr) c = c->parent_;
    return c->get_version();
}

// Disabling help on a command also applies to everything below it, so each ancestor is asked.
bool Command::effective_help_flag_disabled() const {
    for (const Command* c = this; c != nullptr; c = c->parent_)
        if (c->help_flag_disabled()) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Matches

bool Matches::contains(std::string_view id) const {
    // An entry without values counts as absent, here and in source.
    auto it = args_.find(id);
    return it != args_.end() && !it->second.values.empty();
}

std::optional<ValueSource> Matches::source(std::string_view id) const {
    auto it = args_.find(id);
    if (it == args_.end() || it->second.values.empty()) return std::nullopt;
    return it->second.source;
}

// Relies on lookup having checked that the argument is declared as bool, since the cast result is
// dereferenced unchecked. An absent flag reads as false; with several values the first one counts.
bool Matches::get_flag(std::string_view id) const {
    const MatchedArg* m = lookup(id, typeid(bool));
    return m != nullptr && !m->values.empty() && *std::any_cast<bool>(&m->values.front());
}

// Does not go through lookup, so an unknown id gives an empty list where a typed read would abort.
std::vector<std::string> Matches::get_raw(std::string_view id) const {
    auto it = args_.find(id);
    if (it == args_.end()) return {};
    return it->second.raw;
}

std::optional<Matches::Sub> Matches::subcommand() const {
    if (!sub_) return std::nullopt;
    return Sub{sub_name_, *sub_};
}

void Matches::set_subcommand(std::string name, std::unique_ptr<Matches> sub) {
    sub_name_ = std::move(name);
    sub_ = std::move(sub);
}

// Afterwards the argument reads as not given; an id without an entry is ignored.
void Matches::erase(std::string_view id) {
    auto it = args_.find(id);
    if (it != args_.end()) args_.erase(it);
}

// Separates a programming mistake from ordinary absence: an undeclared id or a wrong type aborts,
// while a declared argument with no entry gives null.
const MatchedArg* Matches::lookup(std::string_view id, std::type_index type) const {
    const Arg* def = cmd_ != nullptr ? cmd_->find_arg(id) : nullptr;
    if (def == nullptr) {
        // Must not return, because def is dereferenced right after this block.
        definition_mismatch(id, "Unknown argument or group id.  Make sure you are using the argument id and not the "
                                "short or long flags");
    }
    if (def->parser.type != type) {
        definition_mismatch(id, std::string("Could not downcast to ") + type.name() + ", need to downcast to " +
                                    def->parser.type.name());
    }
    auto it = args_.find(id);
    return it == args_.end() ? nullptr : &it->second;
}

// Ends the process with abort after writing the message to stderr, so callers need no path for a
// failed check.
void definition_mismatch(std::string_view id, std::string_view reason) {
    std::string msg = "vlx: fatal internal error: Mismatch between definition and access of `";
    msg += id;
    msg += "`. ";
    msg += reason;
    msg += "\n";
    write_stderr(msg);
    std::abort();
}

// These three build errors without aborting, so a caller can return them like any other failure.
CliError missing_required_argument(std::string_view id) {
    return CliError::other("the following required argument was not provided: " + std::string(id));
}

CliError missing_subcommand() { return CliError::other("a subcommand is required but one was not provided"); }

CliError unrecognized_subcommand_read(std::string_view name) {
    return CliError::other("the subcommand '" + std::string(name) + "' wasn't recognized");
}

}  // namespace vlx::cli
