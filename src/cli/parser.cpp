/*
 * Matches the words of a command line against a command tree and turns the result, or the first
 * error, into an Outcome that can be printed. Parser keeps a stack of levels, one for each command
 * entered, and reads the words from left to right. It then checks the levels from the deepest to
 * the root, filling in environment values and defaults on the way. Helpers that return false have
 * already written the outcome, so their callers must stop at once. The functions after the class
 * render errors, choose exit codes and write the text out.
 */
#include "cli/parser.h"

#include <algorithm>

#include "cli/help.h"
#include "output.h"
#include "util/utf8.h"

namespace vlx::cli {

namespace {

// Accepts "-5" and "-1.5"; rejects "-", "-.5", "-5." and "-1e3". A dot needs a digit before it and
// may not end the word.
bool is_negative_number(std::string_view w) {
    if (w.size() < 2 || w[0] != '-') return false;
    bool digits = false, dot = false;
    for (std::size_t i = 1; i < w.size(); ++i) {
        char c = w[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !dot && digits) {
            dot = true;
        } else {
            return false;
        }
    }
    return digits && w.back() != '.';
}

// A word that cannot be an option's value when it follows the option.
bool looks_like_option(std::string_view w) {
    // A lone "-" passes as a value, and so does "-5"; "--" counts as an option.
    if (w.size() < 2 || w[0] != '-') return false;
    return !is_negative_number(w);
}

std::string quote_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "'" + names[i] + "'";
    }
    return out;
}

// Subcommands list every similar name; arguments and values only the most similar.
std::optional<std::string> tip_for(std::string_view what, std::string_view word,
                                   const std::vector<std::string>& candidates) {
    auto similar = similar_names(word, candidates);
    if (similar.empty()) return std::nullopt;
    // Must follow the empty check, since resize(1) on an empty list would create an empty name.
    // similar_names puts the best match first, so that one is kept.
    if (what != "subcommand") similar.resize(1);
    if (similar.size() == 1) return "a similar " + std::string(what) + " exists: '" + similar.front() + "'";
    return "some similar " + std::string(what) + "s exist: " + quote_list(similar);
}

// Serves both the tips, which want aliases too, and the list shown for a missing subcommand, which
// does not. The built-in `help` comes last, unless the command declares its own.
std::vector<std::string> visible_subcommand_names(const Command& cmd, bool with_aliases) {
    std::vector<std::string> out;
    for (const auto& c : cmd.subcommands()) {
        if (c->is_hidden()) continue;
        out.push_back(c->name());
        if (with_aliases)
            for (const auto& a : c->aliases())
                if (a.visible) out.push_back(a.name);
    }
    if (cmd.has_subcommands() && cmd.find_subcommand("help") == nullptr) out.push_back("help");
    return out;
}

// One command entered so far. A new level is pushed for each subcommand word, and the last level
// is the one that takes the next word.
struct Level {
    const Command* cmd;
    // Not owned: the root's matches live in the outcome, those of a subcommand in the matches of
    // its parent.
    Matches* matches;
    // Position in positionals() of the one that takes the next word; a repeatable positional keeps
    // it in place.
    std::size_t pos_index = 0;
    // Once a positional has taken a word, later words are no longer read as subcommand names.
    bool pos_consumed = false;
    // Words read while this level was the deepest, including "--" and the name of the next
    // subcommand. Zero is what triggers the help for an empty call.
    std::size_t words = 0;
};

// An argument seen on the command line, with the level that defines it. Environment values and
// defaults are not recorded this way, so they take no part in conflicts.
struct Given {
    const Arg* arg;
    std::size_t level;
};

// Meant for one run: run() moves the outcome out. levels_ points into outcome_, so a copied or
// moved Parser would write its root matches to the wrong object.
class Parser {
public:
    // `words` starts after the program name: the first entry is already read as an option, a
    // subcommand or a value.
    Parser(const Command& root, std::span<const std::string> words) : words_(words) {
        outcome_.matches = Matches(&root);
        levels_.push_back({&root, &outcome_.matches});
    }

    // When the words already settled the outcome, as with an error, help or version, the later
    // checks are skipped.
    Outcome run() {
        if (!parse_words()) return std::move(outcome_);
        finalize();
        return std::move(outcome_);
    }

private:
    // ---- outcome helpers -------------------------------------------------

    bool fail(UsageError e) {
        outcome_.kind = Outcome::Kind::UsageError;
        // Rendered before the error is moved away on the next line. The result is false so that
        // callers can write `return fail(...)`.
        outcome_.text = e.render();
        outcome_.error = std::move(e);
        return false;
    }

    bool fail(UsageErrorKind kind, std::string message, const Command* cmd, std::vector<std::string> context = {},
              std::optional<std::string> tip = std::nullopt) {
        UsageError e;
        e.kind = kind;
        e.message = std::move(message);
        e.context = std::move(context);
        e.tip = std::move(tip);
        e.command = cmd;
        return fail(std::move(e));
    }

    // Returns false like a failure, to stop the parse. Missing required arguments are therefore
    // not reported when help is asked for.
    bool help(const Command& cmd, HelpKind kind) {
        outcome_.kind = Outcome::Kind::Help;
        outcome_.text = render_help(cmd, kind);
        return false;
    }

    bool version(const Command& cmd) {
        const Command* root = &cmd;
        while (root->parent() != nullptr) root = root->parent();
        outcome_.kind = Outcome::Kind::Version;
        outcome_.text = root->name() + " " + root->root_version().value_or("") + "\n";
        return false;
    }

    // ---- lookup ------------------------------------------------------------

    // The level whose matches hold values of `arg` (its defining command).
    std::size_t owner_level(const Arg* arg) const {
        // Compares addresses, not ids, so two commands may use the same id. A global option of the
        // root given after a subcommand is stored at level 0, where it is declared.
        for (std::size_t i = levels_.size(); i-- > 0;) {
            for (const auto& a : levels_[i].cmd->args())
                if (&a == arg) return i;
        }
        return levels_.size() - 1;
    }

    template <class Pred>
    const Arg* find_in_scope(Pred pred) const {
        const Level& cur = levels_.back();
        // The current command's own arguments come first and so shadow a global of the same name.
        for (const auto& a : cur.cmd->args())
            if (a.kind != ArgKind::Positional && pred(a)) return &a;
        // Starts one below the current level and goes up to the root: with three levels it visits
        // 1, then 0. The nearest ancestor wins.
        for (std::size_t i = levels_.size() - 1; i-- > 0;)
            for (const auto& a : levels_[i].cmd->args())
                if (a.global && a.kind != ArgKind::Positional && pred(a)) return &a;
        return nullptr;
    }

    const Arg* find_long(std::string_view name) const {
        return find_in_scope([&](const Arg& a) { return a.long_name && *a.long_name == name; });
    }
    const Arg* find_short(char c) const {
        return find_in_scope([&](const Arg& a) { return a.short_name && *a.short_name == c; });
    }

    // Asked after the declared arguments have been searched, so a command's own `help` or `h`
    // takes precedence over the built-in one.
    bool help_flag_available() const { return !levels_.back().cmd->effective_help_flag_disabled(); }
    bool version_available() const { return levels_.back().cmd->root_version().has_value(); }

    std::vector<std::string> long_names_in_scope() const {
        std::vector<std::string> out;
        // The search serves as a plain walk here: the predicate collects names and answers false,
        // so it never stops early.
        find_in_scope([&](const Arg& a) {
            if (a.long_name && !a.hidden) out.push_back("--" + *a.long_name);
            return false;
        });
        if (help_flag_available()) out.push_back("--help");
        if (version_available()) out.push_back("--version");
        return out;
    }

    // ---- values ------------------------------------------------------------

    std::string display(std::string_view raw) const { return utf8_lossy(raw); }

    // Counts one occurrence of a flag or option given on the command line.
    bool occurrence(const Arg* arg) {
        std::size_t lvl = owner_level(arg);
        MatchedArg& slot = levels_[lvl].matches->slot(arg->id);
        // Checked before any value is read, so a second "--opt=x" is reported as a repeat even
        // when x itself would be invalid.
        if (slot.occurrences > 0 && !arg->multiple) {
            return fail(UsageErrorKind::ArgumentRepeated,
                        "the argument '" + arg->usage_form() + "' cannot be used multiple times", levels_.back().cmd);
        }
        slot.occurrences++;
        slot.source = ValueSource::CommandLine;
        given_.push_back({arg, lvl});
        if (arg->kind == ArgKind::Flag) {
            // A flag has no word of its own; the empty raw entry keeps `raw` as long as `values`.
            // For an option, store_value adds both.
            slot.values.emplace_back(true);
            slot.raw.emplace_back();
        }
        return true;
    }

    // Parses one value of `arg` into `matches`.
    bool store_value(const Arg* arg, Matches& matches, std::string_view raw, ValueSource source,
                     const Command* usage_cmd) {
        const AnyParser& p = arg->parser;
        // Tested before the UTF-8 rule and the parser, so an empty value gets this message and not
        // one from the parser.
        if (p.non_empty && raw.empty()) {
            return fail(UsageErrorKind::EmptyValue,
                        "a value is required for '" + arg->usage_form() + "' but none was supplied", usage_cmd);
        }
        std::optional<std::string> word = word_for_value_parser(p.utf8, raw);
        if (!word) return fail(invalid_utf8_error(usage_cmd));
        // Without a parse function the word itself is stored, as a std::string inside the
        // std::any.
        auto r = p.parse ? p.parse(*word) : ValueOrMessage<std::any>(std::any(*word));
        if (!r) {
            // With a fixed set of values the error lists them in place of the parser's own
            // message. Hidden values appear neither in the list nor in the tip.
            if (!p.possible.empty()) {
                std::vector<std::string> names;
                for (const auto& pv : p.possible)
                    if (!pv.hidden) names.push_back(pv.name);
                std::string list = "[possible values: ";
                for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
                list += "]";
                return fail(UsageErrorKind::InvalidValue,
                            "invalid value '" + display(raw) + "' for '" + arg->usage_form() + "'", usage_cmd, {list},
                            tip_for("value", *word, names));
            }
            UsageError e = invalid_value_error(raw, arg, usage_cmd, r.message());
            return fail(std::move(e));
        }
        MatchedArg& slot = matches.slot(arg->id);
        slot.values.push_back(std::move(r).value());
        // The raw word stays as it was given, even when the parser saw a lossy conversion of it.
        slot.raw.emplace_back(raw);
        slot.source = source;
        return true;
    }

    // The value goes to the level that declares the option, while an error shows the usage of the
    // command reached so far.
    bool cli_value(const Arg* arg, std::string_view raw) {
        std::size_t lvl = owner_level(arg);
        return store_value(arg, *levels_[lvl].matches, raw, ValueSource::CommandLine, levels_.back().cmd);
    }

    // ---- words -------------------------------------------------------------

    bool parse_words() {
        // An option that still needs its value from the next word. It is a parameter of the option
        // helpers, which set it.
        const Arg* pending = nullptr;
        bool trailing = false;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const std::string& w = words_[i];
            Level& L = levels_.back();
            L.words++;
            if (pending != nullptr) {
                // This comes before the test for "--", so a `free_text` option takes even "--" or
                // "-x" as its value; other options report a missing value.
                if (looks_like_option(w) && !pending->free_text) {
                    return fail(UsageErrorKind::EmptyValue,
                                "a value is required for '" + pending->usage_form() + "' but none was supplied", L.cmd);
                }
                const Arg* a = pending;
                pending = nullptr;
                if (!cli_value(a, w)) return false;
                continue;
            }
            // After "--" nothing is an option or a subcommand any more; a second "--" is an
            // ordinary value.
            if (trailing) {
                if (!positional(w, true)) return false;
                continue;
            }
            if (w == "--") {
                trailing = true;
                continue;
            }
            if (w.size() > 2 && w[0] == '-' && w[1] == '-') {
                if (!long_option(w, pending)) return false;
                continue;
            }
            // "-5" is left for a positional when one is waiting and no option is named '5'.
            // Otherwise it is read as short options.
            if (w.size() > 1 && w[0] == '-' &&
                !(is_negative_number(w) && find_short(w[1]) == nullptr && next_positional(false) != nullptr)) {
                if (!short_options(w, pending)) return false;
                continue;
            }
            // A word that is not an option.
            if ((L.cmd->has_subcommands() || L.cmd->allows_external_subcommands()) && !L.pos_consumed) {
                if (w == "help" && L.cmd->has_subcommands() && L.cmd->find_subcommand("help") == nullptr) {
                    return help_subcommand(i + 1);
                }
                if (const Command* sub = L.cmd->resolve_subcommand(w)) {
                    // Looked up before the new level is pushed, while the last level is still the
                    // command whose arguments must not be mixed with a subcommand.
                    if (const Arg* own = own_arg_given(); own != nullptr) {
                        return fail(
                            UsageErrorKind::ArgumentConflict,
                            "the subcommand '" + sub->name() + "' cannot be used with '" + own->usage_form() + "'",
                            L.cmd);
                    }
                    auto m = std::make_unique<Matches>(sub);
                    // Taken before ownership moves to the parent. The object itself stays where it
                    // is, so the pointer remains good for the new level.
                    Matches* raw = m.get();
                    L.matches->set_subcommand(sub->name(), std::move(m));
                    // May reallocate levels_ and leave `L` dangling; the loop goes straight on and
                    // takes a new reference.
                    levels_.push_back({sub, raw});
                    continue;
                }
            }
            // A word that names no subcommand becomes a value if a positional is free, and this is
            // tried before external subcommands.
            if (next_positional(false) != nullptr) {
                if (!positional(w, false)) return false;
                continue;
            }
            if (L.cmd->allows_external_subcommands() && !L.pos_consumed) {
                // All words after the name are kept unparsed, options included; they belong to the
                // external command.
                std::vector<std::string> rest(words_.begin() + static_cast<std::ptrdiff_t>(i) + 1, words_.end());
                auto m = std::make_unique<Matches>(nullptr);
                m->set_external_words(std::move(rest));
                L.matches->set_subcommand(w, std::move(m));
                // No level is pushed for an external command, so this mark tells check_level that
                // a subcommand is present.
                external_ = true;
                break;
            }
            // A command without positionals can only have meant a subcommand here; with
            // positionals the word is reported as one argument too many.
            if (L.cmd->has_subcommands() && L.cmd->positionals().empty()) {
                return fail(UsageErrorKind::InvalidSubcommand, "unrecognized subcommand '" + display(w) + "'", L.cmd,
                            {}, tip_for("subcommand", w, visible_subcommand_names(*L.cmd, true)));
            }
            std::optional<std::string> tip;
            if (L.cmd->has_subcommands() && !L.pos_consumed)
                tip = tip_for("subcommand", w, visible_subcommand_names(*L.cmd, true));
            return fail(UsageErrorKind::UnknownArgument, "unexpected argument '" + display(w) + "' found", L.cmd, {},
                        tip);
        }
        // The line ended while an option was still waiting for its value.
        if (pending != nullptr) {
            return fail(UsageErrorKind::EmptyValue,
                        "a value is required for '" + pending->usage_form() + "' but none was supplied",
                        levels_.back().cmd);
        }
        return true;
    }

    // The first argument of the current command given on the command line, when
    // the command lets its own arguments exclude a subcommand.
    const Arg* own_arg_given() const {
        std::size_t lvl = levels_.size() - 1;
        if (!levels_[lvl].cmd->args_conflict_with_subcommands_set()) return nullptr;
        for (const auto& g : given_)
            if (g.level == lvl) return g.arg;
        return nullptr;
    }

    // The positional that takes the next word (`after_dashes`: words after `--`).
    const Arg* next_positional(bool after_dashes) const {
        const Level& L = levels_.back();
        auto pos = L.cmd->positionals();
        for (std::size_t k = L.pos_index; k < pos.size(); ++k) {
            const Arg* a = pos[k];
            // Words before "--" cannot reach a `last` positional. Returning nothing sends them on
            // to the external subcommand or the error.
            if (a->last && !after_dashes) return nullptr;
            return a;
        }
        return nullptr;
    }

    bool positional(std::string_view w, bool after_dashes) {
        Level& L = levels_.back();
        auto pos = L.cmd->positionals();
        const Arg* a = nullptr;
        if (after_dashes) {
            // Words after `--` go to the `last` positional when there is one.
            for (const Arg* p : pos)
                if (p->last) a = p;
        }
        if (a == nullptr) a = next_positional(after_dashes);
        if (a == nullptr) {
            return fail(UsageErrorKind::UnknownArgument, "unexpected argument '" + display(w) + "' found", L.cmd);
        }
        MatchedArg& slot = L.matches->slot(a->id);
        // Several values of a repeatable positional count as one occurrence and are recorded once
        // in given_.
        if (slot.occurrences == 0) {
            slot.occurrences = 1;
            given_.push_back({a, levels_.size() - 1});
        }
        slot.source = ValueSource::CommandLine;
        L.pos_consumed = true;
        // With SRC and a repeatable FILES, SRC moves the position from 0 to 1 and FILES leaves it
        // at 1, taking the remaining words. `index` must therefore be the place in positionals().
        if (!a->multiple) L.pos_index = a->index + 1;
        else L.pos_index = a->index;
        return store_value(a, *L.matches, w, ValueSource::CommandLine, L.cmd);
    }

    bool long_option(const std::string& w, const Arg*& pending) {
        std::string_view body = std::string_view(w).substr(2);
        std::optional<std::string_view> value;
        // Split at the first '=': "--set=a=b" gives the value "a=b". "--set=" gives an empty
        // value, which is not the same as none.
        if (auto eq = body.find('='); eq != std::string_view::npos) {
            value = body.substr(eq + 1);
            body = body.substr(0, eq);
        }
        const Arg* a = find_long(body);
        if (a == nullptr) {
            if (body == "help" && help_flag_available()) {
                if (value) return too_many_values(*value, "--help");
                return help(*levels_.back().cmd, HelpKind::Long);
            }
            if (body == "version" && version_available()) {
                if (value) return too_many_values(*value, "--version");
                return version(*levels_.back().cmd);
            }
            std::string shown = "--" + std::string(body);
            return fail(UsageErrorKind::UnknownArgument, "unexpected argument '" + display(shown) + "' found",
                        levels_.back().cmd, {}, tip_for("argument", shown, long_names_in_scope()));
        }
        // The occurrence is recorded before the value, so that an option still waiting for its
        // value is already marked as given.
        if (!occurrence(a)) return false;
        if (a->kind == ArgKind::Flag) {
            if (value) return too_many_values(*value, a->usage_form());
            return true;
        }
        if (value) return cli_value(a, *value);
        // The next word decides; parse_words reports the error if there is none.
        pending = a;
        return true;
    }

    bool too_many_values(std::string_view value, const std::string& form) {
        return fail(UsageErrorKind::TooManyValues,
                    "unexpected value '" + display(value) + "' for '" + form + "' found; no more were expected",
                    levels_.back().cmd);
    }

    // With a flag v and an option o, "-vofile" and "-vo=file" both set v and give o the value
    // "file", while "-vo" waits for the next word. The first option that takes a value ends the
    // cluster.
    bool short_options(const std::string& w, const Arg*& pending) {
        for (std::size_t j = 1; j < w.size(); ++j) {
            char c = w[j];
            const Arg* a = find_short(c);
            if (a == nullptr) {
                if (c == 'h' && help_flag_available()) return help(*levels_.back().cmd, HelpKind::Short);
                if (c == 'V' && version_available()) return version(*levels_.back().cmd);
                std::string shown = std::string("-") + c;
                // Such a byte belongs to a longer UTF-8 character; showing the rest of the word
                // avoids printing a fragment.
                if (static_cast<unsigned char>(c) >= 0x80) shown = "-" + w.substr(j);
                return fail(UsageErrorKind::UnknownArgument, "unexpected argument '" + display(shown) + "' found",
                            levels_.back().cmd);
            }
            if (!occurrence(a)) return false;
            if (a->kind == ArgKind::Flag) continue;
            std::string_view rest = std::string_view(w).substr(j + 1);
            bool had_eq = false;
            if (!rest.empty() && rest.front() == '=') {
                rest.remove_prefix(1);
                had_eq = true;
            }
            // "-o=" has nothing left after the sign but still carries an empty value, which
            // `had_eq` tells apart from a plain "-o".
            if (!rest.empty() || had_eq) return cli_value(a, rest);
            pending = a;
            return true;
        }
        return true;
    }

    // Reads all remaining words as a path of commands, so `help a b` shows the long help of b
    // below a. `help` alone shows the current command.
    bool help_subcommand(std::size_t from) {
        const Command* cmd = levels_.back().cmd;
        for (std::size_t k = from; k < words_.size(); ++k) {
            const Command* sub = cmd->resolve_subcommand(words_[k]);
            if (sub == nullptr) {
                return fail(UsageErrorKind::InvalidSubcommand, "unrecognized subcommand '" + display(words_[k]) + "'",
                            cmd, {}, tip_for("subcommand", words_[k], visible_subcommand_names(*cmd, true)));
            }
            cmd = sub;
        }
        return help(*cmd, HelpKind::Long);
    }

    // ---- checks after the words ---------------------------------------------

    bool env_in_scope(std::size_t lvl) const {
        // Looks at the level's own arguments and at the globals of the levels above it. A variable
        // that supplies a value keeps an otherwise empty call from being answered with help.
        for (std::size_t i = 0; i <= lvl; ++i) {
            for (const auto& a : levels_[i].cmd->args()) {
                if (i != lvl && !a.global) continue;
                if (a.env_value && !levels_[i].matches->contains(a.id)) return true;
            }
        }
        return false;
    }

    bool present_cli(const Matches& m, std::string_view id) const {
        auto s = m.source(id);
        return s && *s == ValueSource::CommandLine;
    }
    // Environment values count as given by the user, defaults do not. This decides what satisfies
    // a requirement.
    bool present_explicit(const Matches& m, std::string_view id) const {
        auto s = m.source(id);
        return s && *s != ValueSource::Default;
    }

    void finalize() {
        // From the deepest level up, so a problem in the subcommand is reported before one in its
        // parents.
        for (std::size_t lvl = levels_.size(); lvl-- > 0;) {
            if (!check_level(lvl)) return;
        }
        outcome_.kind = Outcome::Kind::Parsed;
    }

    bool check_level(std::size_t lvl) {
        const Level& L = levels_[lvl];
        const Command& cmd = *L.cmd;
        Matches& m = *L.matches;
        bool has_sub = lvl + 1 < levels_.size() || (lvl + 1 == levels_.size() && external_);

        // Comes before the requirement checks; otherwise a bare call would end in an error about
        // missing arguments.
        if (!has_sub && cmd.is_help_on_empty() && L.words == 0 && !env_in_scope(lvl)) {
            outcome_.kind = Outcome::Kind::HelpOnEmpty;
            outcome_.text = render_help(cmd, HelpKind::Short);
            return false;
        }
        // Environment fallbacks, then defaults, for what the words left absent.
        for (const auto& a : cmd.args()) {
            // Whatever the words have set wins, so the order of precedence is command line,
            // environment, default.
            if (m.contains(a.id) || !a.env_value) continue;
            if (a.kind == ArgKind::Flag) {
                const std::string& v = *a.env_value;
                // The comparison is exact: "0", "false", "no" and "off" switch the flag off, while
                // "OFF" or "1" switch it on. Either way a value is stored, with the environment as
                // its source.
                bool on = !(v.empty() || v == "0" || v == "false" || v == "no" || v == "off");
                MatchedArg& slot = m.slot(a.id);
                slot.values.emplace_back(on);
                slot.raw.push_back(v);
                slot.source = ValueSource::Env;
                continue;
            }
            if (!store_value(&a, m, *a.env_value, ValueSource::Env, &cmd)) return false;
        }
        // A second pass, so a default is used only where the environment gave nothing. Defaults go
        // through the same parser and can fail like typed values.
        for (const auto& a : cmd.args()) {
            if (m.contains(a.id) || !a.default_value) continue;
            if (!store_value(&a, m, *a.default_value, ValueSource::Default, &cmd)) return false;
        }
        // Tested after the fallbacks and ahead of conflicts and required arguments, so this
        // message comes first when several apply.
        if (!has_sub && cmd.is_subcommand_required()) {
            auto names = visible_subcommand_names(cmd, false);
            std::string list = "[subcommands: ";
            for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
            list += "]";
            return fail(UsageErrorKind::MissingSubcommand,
                        "'" + cmd.full_name() + "' requires a subcommand but one was not provided", &cmd, {list});
        }
        // Conflicts among the arguments given on the command line, in the order given.
        for (const auto& g : given_) {
            if (g.level != lvl) continue;
            for (const auto& h : given_) {
                // A repeated argument is not in conflict with itself.
                if (h.level != lvl || h.arg == g.arg) continue;
                // It is enough that one side declares the conflict. If only b lists a and the user
                // types a then b, the message still names a first.
                bool clash = std::find(g.arg->conflicts_ids.begin(), g.arg->conflicts_ids.end(), h.arg->id) !=
                                 g.arg->conflicts_ids.end() ||
                             std::find(h.arg->conflicts_ids.begin(), h.arg->conflicts_ids.end(), g.arg->id) !=
                                 h.arg->conflicts_ids.end();
                if (clash) {
                    return fail(
                        UsageErrorKind::ArgumentConflict,
                        "the argument '" + g.arg->usage_form() + "' cannot be used with '" + h.arg->usage_form() + "'",
                        levels_.back().cmd);
                }
            }
        }
        // The conflicts above still apply; what a subcommand lifts is the requirements below.
        if (cmd.negates_reqs() && has_sub) return true;
        // Required arguments, and those required by arguments given on the command line.
        std::vector<std::string> needed;
        for (const auto& a : cmd.args()) {
            if (a.required) needed.push_back(a.id);
            if (!a.required_unless_ids.empty()) {
                // One of the listed ids, given on the command line or by the environment, lifts
                // the requirement.
                bool any = std::any_of(a.required_unless_ids.begin(), a.required_unless_ids.end(),
                                       [&](const std::string& id) { return present_explicit(m, id); });
                if (!any) needed.push_back(a.id);
            }
        }
        for (const auto& g : given_) {
            if (g.level != lvl || !present_cli(m, g.arg->id)) continue;
            // Only arguments typed on the command line bring their requirements along; one set by
            // the environment does not.
            for (const auto& id : g.arg->requires_ids) needed.push_back(id);
        }
        std::vector<std::string> missing;
        // Walks the declared arguments and not `needed`, so each missing one appears once, in
        // declaration order, even if several rules ask for it.
        for (const auto& a : cmd.args()) {
            if (std::find(needed.begin(), needed.end(), a.id) == needed.end()) continue;
            if (present_explicit(m, a.id)) continue;
            missing.push_back(a.usage_form());
        }
        if (!missing.empty()) {
            return fail(UsageErrorKind::MissingRequired,
                        "the following required arguments were not provided:", levels_.back().cmd, missing);
        }
        return true;
    }

    // A view: the caller's strings must outlive the parse.
    std::span<const std::string> words_;
    // Never empty: index 0 is the root and the last entry is the command reached so far.
    std::vector<Level> levels_;
    // In the order typed, which the conflict messages follow.
    std::vector<Given> given_;
    bool external_ = false;
    Outcome outcome_;
};

}  // namespace

// ---------------------------------------------------------------------------

// The message quotes the words the user typed: they are scrubbed on their way into the text,
// and the quoted ones highlighted.
HumanText UsageError::text() const {
    HumanText out = vlx::styled({Style::Bold, Style::Red}, "error:") + " ";
    std::size_t start = 0;
    bool in_quote = false;
    // Runs one step past the end so that the text after the last quote is written too. "bad 'x'
    // here" splits into "bad ", "x" and " here", and the middle piece is coloured.
    for (std::size_t i = 0; i <= message.size(); ++i) {
        if (i < message.size() && message[i] != '\'') continue;
        std::string_view piece = std::string_view(message).substr(start, i - start);
        out += in_quote ? styled(Style::Yellow, piece) : HumanText(piece);
        if (i < message.size()) out += "'";
        in_quote = !in_quote;
        start = i + 1;
    }
    out += "\n";
    for (const auto& line : context) out += "  " + DeclaredText::of(line) + "\n";
    if (tip) out += "\n  " + styled(Style::Green, "tip:") + " " + DeclaredText::of(*tip) + "\n";
    if (command != nullptr) {
        out += "\n" + vlx::styled({Style::Bold, Style::Underline}, "Usage:") + " " + usage_line(*command) + "\n";
        // A command may switch off the built-in flag and declare its own `--help`; the closing
        // hint is right in that case too. With neither flag nor subcommands no hint is written.
        bool own_help = false;
        for (const auto& a : command->args())
            if (a.long_name && *a.long_name == "help") own_help = true;
        if (!command->effective_help_flag_disabled() || own_help) {
            out += "\nFor more information, try '" + styled(Style::Bold, "--help") + "'.\n";
        } else if (command->has_subcommands()) {
            out += "\nFor more information, try '" + styled(Style::Bold, "help") + "'.\n";
        }
    } else {
        out += "\nFor more information, try '" + styled(Style::Bold, "--help") + "'.\n";
    }
    return out;
}

// Keeps the escape sequences; whether they are shown is decided when the outcome is written.
std::string UsageError::render() const { return text().bytes(); }

// For callers that resolve the name themselves. It carries no tip, unlike the same error from the
// parser.
UsageError unrecognized_subcommand_error(const Command& root, std::string_view name) {
    UsageError e;
    e.kind = UsageErrorKind::InvalidSubcommand;
    e.message = "unrecognized subcommand '" + utf8_lossy(name) + "'";
    e.command = &root;
    return e;
}

UsageError invalid_utf8_error(const Command* command) {
    UsageError e;
    e.kind = UsageErrorKind::InvalidUtf8;
    e.message = "invalid UTF-8 was detected in one or more arguments";
    e.command = command;
    return e;
}

// Valid UTF-8 passes unchanged under each rule. For invalid bytes, Accept keeps them, ReadLossily
// converts them, and any other rule gives nothing, which store_value reports as an error.
std::optional<std::string> word_for_value_parser(Utf8Rule rule, std::string_view raw) {
    if (rule == Utf8Rule::Accept || is_valid_utf8(raw)) return std::string(raw);
    if (rule == Utf8Rule::ReadLossily) return utf8_lossy(raw);
    return std::nullopt;
}

UsageError invalid_value_error(std::string_view value, const Arg* arg, const Command* command,
                               std::string_view message) {
    UsageError e;
    e.kind = UsageErrorKind::InvalidValue;
    // Without an argument to name, "..." takes its place.
    e.message =
        "invalid value '" + utf8_lossy(value) + "' for '" + (arg ? arg->usage_form() : std::string("...")) + "'";
    if (!message.empty()) {
        e.message += ": ";
        e.message += message;
    }
    e.command = command;
    return e;
}

int Outcome::exit_code() const {
    switch (kind) {
        case Kind::Parsed:
        case Kind::Help:
        case Kind::Version: return 0;
        // Help shown because no words were given ends with status 2, like a usage error; help that
        // was asked for ends with 0.
        case Kind::HelpOnEmpty:
        case Kind::UsageError: return 2;
    }
    return 2;
}

std::string Outcome::rendered(bool color) const { return color ? text : strip_ansi_escapes(text); }

HumanText Outcome::shown(bool color) const { return DeclaredText::of(rendered(color)); }

// The outcome keeps pointers into the tree, such as the command of an error, so `root` must
// outlive it.
Outcome parse(const Command& root, std::span<const std::string> words) { return Parser(root, words).run(); }

// Returns the status to exit with. A parsed command line writes nothing and gives 0.
int emit(const Outcome& outcome) {
    if (outcome.kind == Outcome::Kind::Parsed) return 0;
    if (outcome.to_stdout()) {
        // Help or version that cannot be written is reported like any failed write.
        // Help and version are the program's own declared text.
        const bool color = color_choice(StdStream::Out) == ColorChoice::Always;
        // If the text cannot be written, the status of that failure replaces the 0 of help and
        // version.
        Status written = write_stdout(outcome.shown(color));
        if (!written) {
            report_error(written.error(), false);
            return written.error().exit_code();
        }
        return outcome.exit_code();
    }
    write_stderr(outcome.shown(color_choice(StdStream::Err) == ColorChoice::Always));
    return outcome.exit_code();
}

int emit(const UsageError& error) {
    HumanText text = error.text();
    // Without colour the text is rebuilt from its plain form, which drops the styles.
    write_stderr(color_choice(StdStream::Err) == ColorChoice::Always ? text : HumanText(text.plain()));
    return 2;
}

}  // namespace vlx::cli
