/*
 * Answers shell completion requests and prints the shell scripts that send them. An environment
 * variable naming the shell switches a run into this mode. Without a "--" argument the run prints
 * a registration script; with one, the words after it are the command line being typed. complete()
 * replays the words before the cursor through a Walk, and the state this leaves decides whether
 * option values, options, subcommands or positional values fit the current word. The candidates
 * are then written one per line in the form the calling shell's script expects, so each script and
 * the formatting for its shell must change together.
 */
#include "cli/complete.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <system_error>

#include "output.h"
#include "util/display_text.h"
#include "util/utf8.h"

namespace vlx::cli {

namespace {

// substr clamps its length, so an s shorter than prefix simply compares unequal. An empty prefix
// matches everything, which is how an empty word lists all choices.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A purely lexical test: "-5" and "-1.5" count as values, while a lone "-" does not pass, nor does
// "-1e5", which is therefore read as short options.
bool looks_like_negative_number(std::string_view w) {
    if (w.size() < 2 || w[0] != '-') return false;
    for (std::size_t i = 1; i < w.size(); ++i)
        if ((w[i] < '0' || w[i] > '9') && w[i] != '.') return false;
    return true;
}

// The parse state after the words before the cursor. Its pointers lead into the command tree, so
// the tree must outlive it, and chain must hold the root before any method is called because cur()
// reads its last element.
struct Walk {
    std::vector<const Command*> chain;
    // Position among the current command's positionals that the next plain word fills. It stays
    // put on one that accepts multiple values.
    std::size_t pos_index = 0;
    // Set by any word counted as positional, even when no positional was left to take it; from
    // then on no subcommand can follow.
    bool pos_consumed = false;
    bool trailing = false;
    bool help_mode = false;
    // An option seen without its value; the next word is that value, whatever it looks like.
    const Arg* pending = nullptr;
    // Options already used, identified by address. It is kept when a subcommand is entered, so a
    // global option given before the subcommand is still known as given after it.
    std::set<const Arg*> given;

    const Command& cur() const { return *chain.back(); }

    // Whether a subcommand may still follow: not once an argument of a command
    // whose own arguments exclude subcommands has been given.
    bool subcommand_allowed() const {
        if (!cur().has_subcommands() || pos_consumed) return false;
        if (!cur().args_conflict_with_subcommands_set()) return true;
        // Only the current command's own arguments count here; a global option inherited from a
        // parent does not rule out subcommands.
        for (const auto& a : cur().args())
            if (given.count(&a)) return false;
        return true;
    }

    // Looks for an option in the current command first, then in its ancestors from the nearest up
    // to the root, where only global ones count. The nearest declaration of a name therefore wins.
    template <class Pred>
    const Arg* find(Pred pred) const {
        for (const auto& a : cur().args())
            if (a.kind != ArgKind::Positional && pred(a)) return &a;
        // The decrement in the condition makes the first index size - 2, which skips the current
        // command. With only the root in the chain the body never runs.
        for (std::size_t i = chain.size() - 1; i-- > 0;)
            for (const auto& a : chain[i]->args())
                if (a.global && a.kind != ArgKind::Positional && pred(a)) return &a;
        return nullptr;
    }
    const Arg* find_long(std::string_view n) const {
        return find([&](const Arg& a) { return a.long_name && *a.long_name == n; });
    }
    const Arg* find_short(char c) const {
        return find([&](const Arg& a) { return a.short_name && *a.short_name == c; });
    }

    // Picks the positional that the next plain word would fill, or null. One marked last can be
    // reached only after "--", and there it takes precedence over pos_index.
    const Arg* next_positional(bool after_dashes) const {
        auto pos = cur().positionals();
        if (after_dashes)
            for (const Arg* p : pos)
                if (p->last) return p;
        if (pos_index < pos.size() && (!pos[pos_index]->last || after_dashes)) return pos[pos_index];
        return nullptr;
    }

    // Uses up one word. A single-value positional moves pos_index past itself, while a multiple
    // one keeps it and so takes the following words too.
    void advance_positional(bool after_dashes) {
        const Arg* a = next_positional(after_dashes);
        pos_consumed = true;
        if (a != nullptr && !a->multiple) pos_index = a->index + 1;
    }

    // Feeds one complete word into the state. The order of the checks is the grammar: a pending
    // value comes before "--", so in "--opt --" the dashes are the value of an option that takes
    // one. complete() tests the states in the same order and has to stay in step with this.
    void step(const std::string& w) {
        if (help_mode) {
            // In help mode words only descend through subcommands; an unknown word leaves the
            // chain where it is.
            if (const Command* sub = cur().resolve_subcommand(w)) chain.push_back(sub);
            return;
        }
        if (pending != nullptr) {
            pending = nullptr;
            return;
        }
        if (trailing) {
            advance_positional(true);
            return;
        }
        if (w == "--") {
            trailing = true;
            return;
        }
        if (starts_with(w, "--")) {
            std::string_view body = std::string_view(w).substr(2);
            auto eq = body.find('=');
            // With no '=' eq is npos and substr keeps the whole body. For "--dir=/tmp" eq is 3 and
            // the name is "dir"; the value is already there, so nothing becomes pending. A bare
            // "--dir" that takes a value does set pending.
            const Arg* a = find_long(body.substr(0, eq));
            if (a != nullptr) {
                given.insert(a);
                if (a->takes_value() && eq == std::string_view::npos) pending = a;
            }
            return;
        }
        // A lone "-" and negative numbers fall through and are treated as plain words.
        if (w.size() > 1 && w[0] == '-' && !looks_like_negative_number(w)) {
            // Walks a cluster of short options. In "-vd", with v a flag and d taking a value, d is
            // the last letter, so the next word is its value. In "-dfoo" the rest of the word is
            // the value and the scan stops at d.
            for (std::size_t j = 1; j < w.size(); ++j) {
                const Arg* a = find_short(w[j]);
                // After an unknown letter the rest cannot be told apart from an attached value, so
                // the word is left there.
                if (a == nullptr) return;
                given.insert(a);
                if (a->takes_value()) {
                    if (j + 1 == w.size()) pending = a;
                    return;
                }
            }
            return;
        }
        if (subcommand_allowed()) {
            // "help" acts as a built-in only while the command defines no subcommand of that name.
            if (w == "help" && cur().find_subcommand("help") == nullptr) {
                help_mode = true;
                return;
            }
            if (const Command* sub = cur().resolve_subcommand(w)) {
                chain.push_back(sub);
                // Positionals are counted per command, so both counters start again in the
                // subcommand.
                pos_index = 0;
                pos_consumed = false;
                return;
            }
        }
        // A word that names no subcommand is a positional, which also closes the way to later
        // subcommands.
        advance_positional(false);
    }
};

// Appends the values that fit an argument. word is only the value part typed so far; prefix is
// what precedes it in the same shell word, such as "--color=", and is put back because a candidate
// stands for the whole word.
void add_values(std::vector<Candidate>& out, const Arg& a, std::string_view word, std::string_view prefix,
                const CompletionContext& ctx) {
    std::vector<Candidate> found;
    // The sources exclude each other: a fixed list of values wins over a completer, and plain path
    // completion applies only when neither exists. A list whose entries all fail to match yields
    // nothing rather than falling through.
    if (!a.parser.possible.empty()) {
        for (const auto& pv : a.parser.possible) {
            if (pv.hidden || !starts_with(pv.name, word)) continue;
            Candidate c{pv.name, std::nullopt, std::nullopt};
            if (!pv.help.empty()) c.help = pv.help;
            found.push_back(std::move(c));
        }
    } else if (a.completer) {
        // The completer's results are not filtered by word here, so matching is left to the
        // completer.
        found = a.completer(word, ctx);
    } else if (a.parser.type == std::type_index(typeid(std::filesystem::path))) {
        found = complete_paths(word, ctx.cwd);
    }
    for (auto& c : found) {
        c.value = std::string(prefix) + c.value;
        out.push_back(std::move(c));
    }
}

void add_subcommands(std::vector<Candidate>& out, const Command& cmd, std::string_view word) {
    for (const auto& c : cmd.subcommands()) {
        if (c->is_hidden() || !starts_with(c->name(), word)) continue;
        Candidate cand{c->name(), std::nullopt, std::nullopt};
        if (!c->get_about().empty()) cand.help = c->get_about();
        out.push_back(std::move(cand));
    }
}

// Offers the options that may still be typed: those of the current command, global ones of its
// ancestors, and the built-in help and version flags. An option already given is left out unless
// it may repeat.
void add_options(std::vector<Candidate>& out, const Walk& w, std::string_view word) {
    auto offer = [&](const Arg& a) {
        if (a.hidden || a.kind == ArgKind::Positional) return;
        if (w.given.count(&a) && !a.multiple) return;
        auto push = [&](std::string name) {
            if (!starts_with(name, word)) return;
            Candidate c{std::move(name), std::nullopt, std::nullopt};
            if (!a.help.empty()) c.help = a.help;
            out.push_back(std::move(c));
        };
        // The long name stands for the option; the short one is offered only when there is no long
        // name.
        if (a.long_name) push("--" + *a.long_name);
        else if (a.short_name) push(std::string("-") + *a.short_name);
    };
    for (const auto& a : w.cur().args()) offer(a);
    for (std::size_t i = w.chain.size() - 1; i-- > 0;)
        for (const auto& a : w.chain[i]->args())
            if (a.global) offer(a);
    auto builtin = [&](std::string name, std::string help) {
        if (starts_with(name, word)) out.push_back({std::move(name), std::move(help), std::nullopt});
    };
    // A declared option with the same long name replaces the built-in, which avoids listing it
    // twice.
    if (!w.cur().effective_help_flag_disabled() && w.find_long("help") == nullptr) builtin("--help", "Print help");
    if (w.cur().root_version() && w.find_long("version") == nullptr) builtin("--version", "Print version");
}

// A help text as its answer shows it: the first line without its styles, tabs as spaces, and
// control characters that came from outside (an API summary, a cached title) scrubbed.
std::string shown_help_line(std::string_view help) {
    auto nl = help.find('\n');
    std::string_view line = help.substr(0, nl);
    // Drops the carriage return left over when the text has CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string out = strip_ansi_escapes(line);
    // A tab separates value and help in several shells' answers, so one inside the help would
    // split the line a second time.
    for (char& c : out)
        if (c == '\t') c = ' ';
    return safe_display_text(out);
}

// Nothing can be escaped inside POSIX single quotes, so a quote closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string single_quoted_posix(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Inside fish single quotes a backslash escapes a quote or another backslash, so both characters
// need one in front.
std::string single_quoted_fish(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// Elvish writes a quote inside single quotes by doubling it: it's becomes 'it''s'.
std::string single_quoted_elvish(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A shell function name made of the command name's letters, digits and underscores.
std::string ident(std::string_view name) {
    std::string out;
    // The cast is required because isalnum is undefined for negative char values, which bytes
    // above 127 can be. "my-tool" gives "my_tool".
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. from must not be empty, since an empty pattern is found at every position and
// the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// The line is cut at the cursor, so the current word is the last one and its index is the word
// count minus one. word holds it unquoted, raw as typed, and head the part of raw that readline
// leaves alone. For "--dir=sr" with "sr" passed as $2, head is "--dir="; the candidate
// "--dir=src/" adds "c/" to raw, and the reply is "src/", which gets no space.
constexpr std::string_view BASH_SCRIPT = R"SH(
_%IDENT%_complete() {
    # The words up to the cursor as the command will get them: quotes and
    # backslashes removed, a leading "~" expanded. COMP_WORDS is not used: it
    # is split at the characters of COMP_WORDBREAKS (and at "@" with
    # hostcomplete), which are no word boundaries for the command.
    local line="${COMP_LINE:0:COMP_POINT}" raw="" word="" quote="" started="" c i
    local -a words=()
    for (( i = 0; i < ${#line}; i++ )); do
        c="${line:i:1}"
        if [[ -n "$quote" ]]; then
            if [[ "$c" == "$quote" ]]; then
                quote=""
            elif [[ "$quote" == '"' && "$c" == '\' && "${line:i+1:1}" == [\$\`\"\\] ]]; then
                (( ++i ))
                c+="${line:i:1}"
                word+="${c:1}"
            else
                word+="$c"
            fi
        elif [[ "$c" == [[:blank:]] ]]; then
            [[ -n "$started" ]] && words+=("$word")
            raw="" word="" started=""
            continue
        elif [[ "$c" == '\' ]]; then
            (( ++i ))
            c+="${line:i:1}"
            word+="${c:1}"
        elif [[ "$c" == [\'\"] ]]; then
            quote="$c"
        elif [[ "$c" == '~' && -z "$started" && ( "${line:i+1:1}" == / || $(( i + 1 )) == ${#line} ) ]]; then
            word+="$HOME"
        else
            word+="$c"
        fi
        raw+="$c"
        started=1
    done
    words+=("$word")

    local out
    out=$(%INDEX_VAR%=$(( ${#words[@]} - 1 )) %VAR%=bash %PATH% -- "${words[@]}" 2>/dev/null) || return 0
    COMPREPLY=()
    # readline replaces the end of the word that it passes as $2; what comes
    # before it stays on the line as typed.
    [[ -n "$out" && "$raw" == *"$2" ]] || return 0
    local head="${raw:0:${#raw}-${#2}}" candidate rest text j sq="'\\''"
    local -a extending=() others=()
    while IFS= read -r candidate; do
        # A candidate that continues the word is written after the word as
        # typed, quoted like its end; any other one replaces the word.
        if [[ "$candidate" == "$word"* ]]; then
            rest="${candidate:${#word}}"
            text="$raw"
            case "$quote" in
                "'") text+="${rest//\'/"$sq"}'" ;;
                '"')
                    for (( j = 0; j < ${#rest}; j++ )); do
                        c="${rest:j:1}"
                        [[ "$c" == [\$\`\"\\] ]] && text+='\'
                        text+="$c"
                    done
                    text+='"'
                    ;;
                *) [[ -z "$rest" ]] || { printf -v rest '%q' "$rest"; text+="$rest"; } ;;
            esac
            extending+=("${text:${#head}}")
        else
            printf -v text '%q' "$candidate"
            [[ "$text" == "$head"* ]] && others+=("${text:${#head}}")
        fi
    done <<< "$out"
    # Only the candidates that keep what was typed, when there are any: readline
    # would otherwise shorten the word to what all of them share.
    if (( ${#extending[@]} )); then
        COMPREPLY=("${extending[@]}")
    else
        COMPREPLY=("${others[@]}")
    fi
    # No space after a directory or an option that waits for its value.
    if (( ${#COMPREPLY[@]} == 1 )) && [[ "${COMPREPLY[0]}" == *[/=] || "${COMPREPLY[0]}" == *[/=][\'\"] ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}
complete -o nosort -F _%IDENT%_complete %NAME%
)SH";

// CURRENT counts from 1 and the index sent from 0, hence the minus one. Splitting the answer at
// newlines only keeps candidates with spaces whole. The patterns with ":" match a value followed
// by its description. For "~/sr" the program sees the expanded path, and $HOME is cut from each
// answer because the "~" stays on the line. The closing test tells a call as an autoloaded
// function from sourcing, where the function must be registered first.
constexpr std::string_view ZSH_SCRIPT = R"SH(#compdef %NAME%

_%IDENT%_complete() {
    # The words as the command will get them: quoting removed, a leading "~"
    # expanded. The word under the cursor is $PREFIX, already without the
    # quote it may open.
    local -a args candidates spaced unspaced
    local word home="" i
    for (( i = 1; i <= $#words; i++ )); do
        if (( i == CURRENT )); then
            word="$PREFIX"
            [[ "$compstate[quote]" == "'" ]] || word="${(Q)word}"
            if [[ -z "$compstate[quote]" && ( "$PREFIX" == '~' || "$PREFIX" == '~/'* ) ]]; then
                # The "~" stays on the line; the candidates come without $HOME.
                compset -P '\~'
                home="$HOME"
                word="$HOME${word#\~}"
            fi
        else
            word="${(Q)words[i]}"
            [[ "${words[i]}" == '~' || "${words[i]}" == '~/'* ]] && word="$HOME${word#\~}"
        fi
        args+=("$word")
    done
    local IFS=$'\n'
    candidates=( $(%INDEX_VAR%=$(( CURRENT - 1 )) %VAR%=zsh %PATH% -- "${args[@]}" 2>/dev/null) )
    local candidate
    for candidate in "${candidates[@]}"; do
        if [[ -n "$home" ]]; then
            [[ "$candidate" == "$home"* ]] || continue
            candidate="${candidate:${#home}}"
        fi
        # No space after a directory or an option that waits for its value.
        if [[ "$candidate" == */ || "$candidate" == *= || "$candidate" == */:* || "$candidate" == *=:* ]]; then
            unspaced+=("$candidate")
        else
            spaced+=("$candidate")
        fi
    done
    (( ${#spaced[@]} )) && _describe -V '%NAME%' spaced
    (( ${#unspaced[@]} )) && _describe -V '%NAME%' unspaced -S ''
    return 0
}

if [[ "${funcstack[1]}" == "_%IDENT%" ]]; then
    _%IDENT%_complete "$@"
else
    compdef _%IDENT%_complete %NAME%
fi
)SH";

// words holds just the tokens before the cursor, so their count is the zero-based index of the
// current word, which is sent after them. In the "~" case answers that do not begin with $HOME are
// dropped, and the others get their "~" back with any tab and help text still attached.
constexpr std::string_view FISH_SCRIPT = R"SH(function __%IDENT%_complete
    # The words as the command will get them: fish gives the words before the
    # cursor without their quotes but with a leading "~", and the word under
    # the cursor as typed.
    set -l words (commandline --current-process --tokenize --cut-at-cursor)
    set -l current (commandline --current-token --cut-at-cursor)
    for i in (seq (count $words))
        if test "$words[$i]" = '~'; or string match -q -- '~/*' "$words[$i]"
            set words[$i] "$HOME"(string sub --start 2 -- "$words[$i]")
        end
    end
    set -l word (string unescape -- "$current")
    if test "$current" = '~'; or string match -q -- '~/*' "$current"
        # The "~" stays on the line: the candidates come back with it.
        set -l home (string length -- "$HOME")
        env %INDEX_VAR%=(count $words) %VAR%=fish %PATH% -- $words "$HOME"(string sub --start 2 -- "$word") 2>/dev/null | while read -l line
            set -l start (string sub --length $home -- "$line")
            if test "$start" = "$HOME"
                echo '~'(string sub --start (math $home + 1) -- "$line")
            end
        end
    else
        env %INDEX_VAR%=(count $words) %VAR%=fish %PATH% -- $words "$word" 2>/dev/null
    end
end
complete --keep-order --exclusive --command %NAME% --arguments "(__%IDENT%_complete)"
)SH";

// The words passed in include the one being completed, so its index is the count minus one. Each
// answer is split at the tab: the first part is inserted, and the second is shown only in the
// display text.
constexpr std::string_view ELVISH_SCRIPT = R"SH(use str
set edit:completion:arg-completer[%NAME%] = {|@words|
    var index = (to-string (- (count $words) 1))
    env %INDEX_VAR%=$index %VAR%=elvish %PATH% -- $@words 2>/dev/null | each {|line|
        var parts = [(str:split "\t" $line)]
        if (> (count $parts) 1) {
            edit:complex-candidate $parts[0] &display=$parts[0]' ('$parts[1]')'
        } else {
            edit:complex-candidate $parts[0]
        }
    }
}
)SH";

}  // namespace

// Lists what may stand at words[index]. words[0] is the program itself, so index 0 has no
// candidates, and an index past the end means the last word. Words after the index are ignored.
std::vector<Candidate> complete(const Command& root, std::span<const std::string> words, std::size_t index,
                                const std::optional<std::filesystem::path>& cwd) {
    std::vector<Candidate> out;
    if (words.empty()) return out;
    if (index >= words.size()) index = words.size() - 1;
    if (index == 0) return out;
    Walk w;
    w.chain.push_back(&root);
    // Stops before the current word, which may be incomplete and must not change the state.
    for (std::size_t i = 1; i < index; ++i) w.step(words[i]);
    const std::string& word = words[index];
    CompletionContext ctx{cwd, &root};

    if (w.help_mode) {
        add_subcommands(out, w.cur(), word);
        return out;
    }
    if (w.pending != nullptr) {
        add_values(out, *w.pending, word, "", ctx);
        return out;
    }
    // After "--" options and subcommands are no longer recognised, so only positional values are
    // offered.
    if (w.trailing) {
        if (const Arg* a = w.next_positional(true)) add_values(out, *a, word, "", ctx);
        return out;
    }
    if (starts_with(word, "--")) {
        auto eq = word.find('=');
        if (eq != std::string::npos) {
            // For "--color=al" eq is 7: the name is the 5 characters "color", the value "al" and
            // the prefix "--color=".
            const Arg* a = w.find_long(std::string_view(word).substr(2, eq - 2));
            if (a != nullptr && a->takes_value())
                add_values(out, *a, std::string_view(word).substr(eq + 1), std::string_view(word).substr(0, eq + 1),
                           ctx);
            return out;
        }
        add_options(out, w, word);
        return out;
    }
    if (starts_with(word, "-") && !looks_like_negative_number(word)) {
        // A short option with its value attached: "-dVALUE".
        if (word.size() > 2) {
            // Only the first letter is checked, so a cluster that begins with a flag goes on to
            // the option list.
            const Arg* a = w.find_short(word[1]);
            if (a != nullptr && a->takes_value()) {
                add_values(out, *a, std::string_view(word).substr(2), std::string_view(word).substr(0, 2), ctx);
                return out;
            }
        }
        add_options(out, w, word);
        return out;
    }
    if (w.subcommand_allowed()) {
        add_subcommands(out, w.cur(), word);
        if (starts_with("help", word) && w.cur().find_subcommand("help") == nullptr)
            out.push_back({"help", "Print this message or the help of the given subcommand(s)", std::nullopt});
    }
    // Subcommands and positional values can both fit here, so these are added after any
    // subcommands.
    if (const Arg* a = w.next_positional(false); a != nullptr && !a->hidden) add_values(out, *a, word, "", ctx);
    return out;
}

// Completes a path in the form it was typed. "src/cl" splits into "src/" and "cl"; the directory
// src below cwd is read, and a directory cli there comes back as "src/cli/". A directory that
// cannot be opened gives no candidates.
std::vector<Candidate> complete_paths(std::string_view word, const std::optional<std::filesystem::path>& cwd) {
    std::vector<Candidate> out;
    std::string typed(word);
    auto slash = typed.rfind('/');
    std::string dir_part = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    std::string name_part = slash == std::string::npos ? typed : typed.substr(slash + 1);
    std::filesystem::path base;
    if (!dir_part.empty() && dir_part.front() == '/') {
        base = dir_part;
    } else {
        // A relative path has no base without a working directory; an absolute one was handled
        // above and does not need it.
        if (!cwd) return out;
        base = dir_part.empty() ? *cwd : *cwd / dir_part;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(base, ec);
    if (ec) return out;
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!starts_with(name, name_part)) continue;
        // Dot entries appear only once the typed name itself starts with a dot.
        if (!name.empty() && name.front() == '.' && (name_part.empty() || name_part.front() != '.')) continue;
        std::error_code dir_ec;
        // Its own error code keeps a failed check on one entry from ending the listing; that entry
        // is just shown without a slash. The slash also tells the bash and zsh scripts to add no
        // space.
        bool is_dir = it->is_directory(dir_ec);
        names.push_back(dir_part + name + (is_dir ? "/" : ""));
    }
    // Directory order is unspecified, and the bash, zsh and fish scripts ask their shell to keep
    // the order received, so sorting has to happen here.
    std::sort(names.begin(), names.end());
    for (auto& n : names) out.push_back({std::move(n), std::nullopt, std::nullopt});
    return out;
}

// Matches the exact lowercase names; anything else makes run_env_completion decline the request.
std::optional<Shell> shell_from_name(std::string_view name) {
    if (name == "bash") return Shell::Bash;
    if (name == "elvish") return Shell::Elvish;
    if (name == "fish") return Shell::Fish;
    if (name == "powershell") return Shell::Powershell;
    if (name == "zsh") return Shell::Zsh;
    return std::nullopt;
}

std::string_view shell_name(Shell shell) {
    switch (shell) {
        case Shell::Bash: return "bash";
        case Shell::Elvish: return "elvish";
        case Shell::Fish: return "fish";
        case Shell::Powershell: return "powershell";
        case Shell::Zsh: return "zsh";
    }
    // Reached only for a value outside the enumerators.
    return "bash";
}

// Fills the shell's template. program is quoted by that shell's rules because it lands in the
// script as a command word, whereas name goes in as given and must need no quoting.
std::string registration_script(Shell shell, std::string_view name, std::string_view program) {
    std::string script;
    std::string path;
    switch (shell) {
        case Shell::Bash:
            // The raw string starts with a line break after its opening parenthesis; substr(1)
            // drops it.
            script = std::string(BASH_SCRIPT.substr(1));
            path = single_quoted_posix(program);
            break;
        case Shell::Zsh:
            script = std::string(ZSH_SCRIPT);
            path = single_quoted_posix(program);
            break;
        case Shell::Fish:
            script = std::string(FISH_SCRIPT);
            path = single_quoted_fish(program);
            break;
        case Shell::Elvish:
            script = std::string(ELVISH_SCRIPT);
            path = single_quoted_elvish(program);
            break;
        case Shell::Powershell: return {};  // its own protocol: completions::powershell_registration
    }
    replace_all(script, "%IDENT%", ident(name));
    replace_all(script, "%INDEX_VAR%", COMPLETE_INDEX_VAR);
    replace_all(script, "%VAR%", COMPLETE_VAR);
    replace_all(script, "%PATH%", path);
    replace_all(script, "%NAME%", name);
    return script;
}

// Chooses how the scripts call the program. A bare "vlx" has one component and stays as it is, to
// be found through PATH. "./vlx" has two and is joined to the current directory, so it still works
// after the shell changes directory.
std::string completer_program_path(std::optional<std::string_view> argv0) {
    std::string word = argv0 ? std::string(*argv0) : std::string("vlx");
    std::filesystem::path p(word);
    std::size_t components = 0;
    for (const auto& part : p) {
        // A trailing slash yields an empty last component, which must not count.
        if (!part.empty()) ++components;
    }
    if (components >= 2) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        // Joining with an absolute path gives that path unchanged, so only relative ones are
        // altered.
        if (!ec) p = cwd / p;
    }
    return utf8_lossy(p.string());
}

// Writes one line per candidate: bash gets the value alone, zsh gets value and help joined by ":",
// and the others get them joined by a tab.
std::string format_candidates(Shell shell, const std::vector<Candidate>& candidates) {
    std::string out;
    for (const auto& c : candidates) {
        // The shell types a candidate as it stands: one that holds a control character or is not
        // UTF-8 is never offered, rather than offered altered.
        if (needs_display_scrub(c.value)) continue;
        std::optional<std::string> help;
        if (c.help) help = shown_help_line(*c.help);
        switch (shell) {
            case Shell::Bash: out += c.value; break;
            case Shell::Zsh:
                for (char ch : c.value) {
                    // An unescaped ":" starts the description in zsh, so "a:b" with help "x" is
                    // written as "a\:b:x".
                    if (ch == ':' || ch == '\\') out += '\\';
                    out += ch;
                }
                if (help && !help->empty()) out += ":" + *help;
                break;
            case Shell::Fish:
            case Shell::Elvish:
            case Shell::Powershell:
                out += c.value;
                if (help) out += "\t" + *help;
                break;
        }
        out += "\n";
    }
    return out;
}

// Returns true when the run was a completion request and has been dealt with, false when the
// variable is unset, names no known shell, or asks for the powershell script.
bool run_env_completion(const std::function<Command()>& build_tree, std::span<const std::string> args) {
    const char* var = std::getenv(std::string(COMPLETE_VAR).c_str());
    if (var == nullptr) return false;
    // Converted before the unsetenv below, after which var may no longer be read.
    auto shell = shell_from_name(var);
    if (!shell) return false;
    // The program and the processes it starts no longer see the request.
    ::unsetenv(std::string(COMPLETE_VAR).c_str());

    // The search skips the program name; the check for empty args keeps the start within the
    // range.
    auto dashes = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), std::string("--"));
    if (dashes == args.end()) {
        if (*shell == Shell::Powershell) return false;
        std::optional<std::string_view> argv0;
        if (!args.empty()) argv0 = args.front();
        (void)write_stdout_exact(Exact::Document, registration_script(*shell, "vlx", completer_program_path(argv0)));
        return true;
    }
    std::vector<std::string> words;
    for (auto it = dashes + 1; it != args.end(); ++it) words.push_back(*it);
    if (words.empty()) return true;
    // The last word is assumed unless the index variable holds a whole decimal number within
    // range; an empty value, "3x" or a number that is too large is ignored.
    std::size_t index = words.size() - 1;
    if (const char* idx = std::getenv(std::string(COMPLETE_INDEX_VAR).c_str())) {
        char* end = nullptr;
        unsigned long v = std::strtoul(idx, &end, 10);
        if (end != idx && *end == '\0' && v < words.size()) index = v;
        ::unsetenv(std::string(COMPLETE_INDEX_VAR).c_str());
    }
    // Built only for an actual request, as the registration script does not need it. It must stay
    // alive through complete(), whose walk and context point into it.
    Command tree = build_tree();
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    std::optional<std::filesystem::path> dir;
    // If the current directory cannot be read, dir stays empty and relative paths get no
    // candidates while the rest still works.
    if (!ec) dir = cwd;
    auto candidates = complete(tree, words, index, dir);
    (void)write_stdout_exact(Exact::PlainLines, format_candidates(*shell, candidates));
    return true;
}

}  // namespace vlx::cli
