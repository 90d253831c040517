/*
 * Turns a command tree into styled help and usage text, builds the blocks that close a long help,
 * and ranks names by likeness. render_help first collects label and help rows, then measures the
 * columns and only then prints, because a column depends on all rows that share it. visible_args
 * decides which arguments appear, for the usage line as well as for the rows. Widths and likeness
 * are counted in bytes, and labels are measured before they are styled, so escape sequences never
 * disturb the padding.
 */
#include "cli/help.h"

#include <algorithm>

namespace vlx::cli {

namespace {

// Two escape sequences where HEADING_START holds one combined sequence: headings made here and by
// HelpBlock look alike but differ in bytes.
constexpr std::string_view HEADING = "\x1b[1m\x1b[4m";

std::string first_line(std::string_view text) {
    auto nl = text.find('\n');
    return std::string(nl == std::string_view::npos ? text : text.substr(0, nl));
}

// In bytes. A label of 30 can set the column to 32; one of 31 is not measured and, as 31 + 2
// exceeds 32, gets its help on the next line.
constexpr std::size_t LABEL_LIMIT = 30;

const char* HELP_SUBCOMMAND_ABOUT = "Print this message or the help of the given subcommand(s)";

// Visible arguments in scope of `cmd`: its own, then the global ones of its ancestors.
std::vector<const Arg*> visible_args(const Command& cmd) {
    // The pointers lead into the commands' own argument lists, so they hold only while the tree
    // stays unchanged.
    std::vector<const Arg*> out;
    for (const auto& a : cmd.args())
        if (!a.hidden) out.push_back(&a);
    // Collected from the parent up to the root, then reversed, so the root's globals come before
    // those of nearer ancestors.
    std::vector<const Command*> chain;
    for (const Command* c = cmd.parent(); c != nullptr; c = c->parent()) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    for (const Command* c : chain)
        for (const auto& a : c->args())
            if (a.global && !a.hidden && a.kind != ArgKind::Positional) out.push_back(&a);
    return out;
}

// A declared `help` subcommand replaces the built-in one. The parser makes the same test before it
// handles the word, so the two must agree.
bool has_help_subcommand(const Command& cmd) { return cmd.has_subcommands() && cmd.find_subcommand("help") == nullptr; }

// Decides whether the `-h` row points to the other form of help. Inherited global options count
// too, since visible_args includes them.
bool has_long_content(const Command& cmd) {
    if (!cmd.get_long_about().empty() || !cmd.get_after_long_help().empty()) return true;
    for (const Arg* a : visible_args(cmd))
        if (!a->long_help.empty()) return true;
    return false;
}

// A required, repeatable FILE gives "<FILE>..."; an optional single one gives "[FILE]".
std::string positional_label(const Arg& a) {
    std::string name = a.required ? "<" + a.value_name + ">" : "[" + a.value_name + "]";
    if (a.multiple) name += "...";
    return name;
}

// Four spaces stand in for a missing "-o, ", so long names line up: "-o, --output <FILE>" above "
// --output <FILE>".
std::string option_label(const Arg& a) {
    std::string s = a.short_name ? std::string("-") + *a.short_name + (a.long_name ? ", " : "") : "    ";
    if (a.long_name) s += "--" + *a.long_name;
    if (a.kind == ArgKind::Option) s += " <" + a.value_name + ">";
    return s;
}

// Each part starts with a space so that it can follow a help text directly; render_help removes
// that space when there is no help before it.
std::string decorations(const Arg& a) {
    std::string s;
    if (a.env_name) s += " [env: " + *a.env_name + "]";
    if (a.default_value) s += " [default: " + *a.default_value + "]";
    std::vector<std::string> names;
    for (const auto& pv : a.parser.possible)
        if (!pv.hidden) names.push_back(pv.name);
    if (!names.empty()) {
        s += " [possible values: ";
        for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
        s += "]";
    }
    return s;
}

// The label is kept unstyled because its size is used for padding; write_rows adds the bold.
struct Row {
    std::string label;
    std::string help;
};

// `width` is the full column including the gap of two. With `next_line` it is not used: the help
// stands below its label, indented by ten spaces.
void write_rows(std::string& out, const std::vector<Row>& rows, std::size_t width, bool next_line) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out += "  " + styled(STYLE_BOLD, r.label);
        if (next_line) {
            out += "\n";
            if (!r.help.empty()) {
                std::size_t start = 0;
                // The test is `<=` so that a help text ending in a line break still yields its
                // last, empty line. Empty lines get no indentation.
                while (start <= r.help.size()) {
                    auto nl = r.help.find('\n', start);
                    std::string_view line = std::string_view(r.help).substr(
                        start, nl == std::string::npos ? std::string::npos : nl - start);
                    if (!line.empty()) out += "          " + std::string(line);
                    out += "\n";
                    if (nl == std::string::npos) break;
                    start = nl + 1;
                }
            }
            // Separates rows only; the blank line after a section comes from the next heading.
            if (i + 1 < rows.size()) out += "\n";
        } else {
            if (!r.help.empty()) {
                // With a column of 12, a label of 10 still fits and a label of 11 does not. This
                // test also keeps the subtraction below from wrapping around.
                if (r.label.size() + 2 > width) {
                    // A label longer than the column: its help goes on the next line.
                    out += "\n" + std::string(width + 2, ' ');
                } else {
                    out += std::string(width - r.label.size(), ' ');
                }
                out += r.help;
            }
            out += "\n";
        }
    }
}

}  // namespace

// An override is returned untouched. Otherwise the order is name, [OPTIONS], required options,
// positionals, subcommand.
std::string usage_line(const Command& cmd) {
    if (cmd.get_override_usage()) return *cmd.get_override_usage();
    std::string s = cmd.full_name();
    // The built-in help and version flags are not in args(), so they are counted here; the loop
    // adds visible options that are not required.
    bool options = !cmd.effective_help_flag_disabled() || cmd.root_version().has_value();
    std::vector<const Arg*> required_opts;
    for (const Arg* a : visible_args(cmd)) {
        if (a->kind == ArgKind::Positional) continue;
        if (a->required) required_opts.push_back(a);
        else options = true;
    }
    if (options) s += " [OPTIONS]";
    for (const Arg* a : required_opts) s += " " + a->usage_form();
    for (const Arg* a : cmd.positionals()) {
        if (a->hidden) continue;
        // A `last` positional is reached through `--`, so the dashes are part of its form: " --
        // <CMD>..." when required and repeatable, " [-- <CMD>]" when optional and single.
        if (a->last) {
            std::string inner = "<" + a->value_name + ">" + (a->multiple ? "..." : "");
            s += a->required ? " -- " + inner : " [-- " + inner + "]";
        } else {
            s += " " + positional_label(*a);
        }
    }
    bool visible_sub =
        std::any_of(cmd.subcommands().begin(), cmd.subcommands().end(), [](const auto& c) { return !c->is_hidden(); });
    // The seven spaces put the second line under the text that follows "Usage: ".
    if (visible_sub && cmd.args_conflict_with_subcommands_set()) {
        // Its own arguments or a subcommand, never both: one usage line each.
        return s + "\n       " + cmd.full_name() + " <COMMAND>";
    }
    // A required subcommand is shown even when every subcommand is hidden.
    if (visible_sub || cmd.is_subcommand_required()) s += cmd.is_subcommand_required() ? " <COMMAND>" : " [COMMAND]";
    return s;
}

std::string render_help(const Command& cmd, HelpKind kind) {
    bool long_help = kind == HelpKind::Long;
    std::string out;
    // Without a long about, the long help falls back to the short one.
    std::string about = long_help && !cmd.get_long_about().empty() ? cmd.get_long_about() : cmd.get_about();
    if (!about.empty()) out += about + "\n\n";
    out += styled(HEADING, "Usage:") + " " + usage_line(cmd) + "\n";

    // Commands.
    std::vector<Row> commands;
    for (const auto& c : cmd.subcommands()) {
        if (c->is_hidden()) continue;
        std::string label = c->name();
        for (const auto& a : c->aliases())
            if (a.visible) label += ", " + a.name;
        commands.push_back({label, first_line(c->get_about())});
    }
    if (has_help_subcommand(cmd)) commands.push_back({"help", HELP_SUBCOMMAND_ABOUT});

    // Arguments and options.
    std::vector<Row> positionals, options;
    // One visible argument with a long help moves the help below the label in both sections, so
    // arguments and options keep the same layout.
    bool next_line = false;
    for (const Arg* a : visible_args(cmd)) {
        std::string help = long_help && !a->long_help.empty() ? a->long_help : a->help;
        if (long_help && !a->long_help.empty()) next_line = true;
        help += decorations(*a);
        // With an empty help text, " [default: 5]" would otherwise start one space too far right.
        if (!help.empty() && help.front() == ' ') help.erase(0, 1);
        if (a->kind == ArgKind::Positional) positionals.push_back({positional_label(*a), help});
        else options.push_back({option_label(*a), help});
    }
    if (!cmd.effective_help_flag_disabled()) {
        std::string h = "Print help";
        if (long_help) {
            if (has_long_content(cmd)) h += " (see a summary with '-h')";
        } else if (has_long_content(cmd)) {
            h += " (see more with '--help')";
        }
        options.push_back({"-h, --help", h});
    }
    if (cmd.root_version()) options.push_back({"-V, --version", "Print version"});

    // Commands have their own column; arguments and options share one. A label
    // longer than LABEL_LIMIT does not widen the column.
    auto column = [](std::initializer_list<const std::vector<Row>*> sections) {
        // Labels of 6, 20 and 34 bytes give 20 + 2 = 22; the one of 34 does not count.
        std::size_t width = 0;
        for (const auto* rows : sections)
            for (const auto& r : *rows)
                if (r.label.size() <= LABEL_LIMIT) width = std::max(width, r.label.size());
        return width + 2;
    };
    std::size_t command_width = column({&commands});
    std::size_t width = column({&positionals, &options});

    if (!commands.empty()) {
        out += "\n" + styled(HEADING, "Commands:") + "\n";
        write_rows(out, commands, command_width, false);
    }
    if (!positionals.empty()) {
        out += "\n" + styled(HEADING, "Arguments:") + "\n";
        write_rows(out, positionals, width, next_line);
    }
    if (!options.empty()) {
        out += "\n" + styled(HEADING, "Options:") + "\n";
        write_rows(out, options, width, next_line);
    }
    if (long_help && !cmd.get_after_long_help().empty()) out += "\n" + cmd.get_after_long_help() + "\n";
    return out;
}

// Each name is looked up below the command found before it; an empty path gives the help of `root`
// itself.
std::optional<std::string> render_help_at(const Command& root, std::initializer_list<std::string_view> path,
                                          HelpKind kind) {
    const Command* cmd = &root;
    for (auto name : path) {
        cmd = cmd->find_subcommand(name);
        if (cmd == nullptr) return std::nullopt;
    }
    return render_help(*cmd, kind);
}

HumanText help_text(const Command& cmd, HelpKind kind) { return DeclaredText::of(render_help(cmd, kind)); }

std::optional<HumanText> help_text_at(const Command& root, std::initializer_list<std::string_view> path,
                                      HelpKind kind) {
    std::optional<std::string> text = render_help_at(root, path, kind);
    if (!text) return std::nullopt;
    return DeclaredText::of(*text);
}

// ---------------------------------------------------------------------------

HelpBlock& HelpBlock::heading(std::string_view text) {
    lines_.push_back(std::string(HEADING_START) + std::string(text) + std::string(STYLE_RESET));
    return *this;
}

HelpBlock& HelpBlock::section(std::string_view text) {
    // The empty entry becomes the blank line between sections once str() joins the lines.
    if (!lines_.empty()) lines_.emplace_back();
    return heading(text);
}

HelpBlock& HelpBlock::line(std::string_view text) {
    lines_.push_back(text.empty() ? std::string() : "  " + std::string(text));
    return *this;
}

HelpBlock& HelpBlock::raw(std::string_view text) {
    lines_.emplace_back(text);
    return *this;
}

HelpBlock& HelpBlock::blank() {
    lines_.emplace_back();
    return *this;
}

// A name as long as `width` or longer gets no padding and its text follows at once, so `width`
// should exceed the longest name.
HelpBlock& HelpBlock::env_rows(std::size_t width,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
    for (const auto& [name, text] : rows) {
        std::string l = "  " + std::string(name);
        if (name.size() < width) l += std::string(width - name.size(), ' ');
        l += text;
        lines_.push_back(std::move(l));
    }
    return *this;
}

HelpBlock& HelpBlock::env_rows(std::size_t width, const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [name, text] : rows) {
        std::string l = "  " + name;
        if (name.size() < width) l += std::string(width - name.size(), ' ');
        l += text;
        lines_.push_back(std::move(l));
    }
    return *this;
}

// The extra two guarantee a gap even after the longest name, which env_rows alone does not.
HelpBlock& HelpBlock::aligned_rows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.first.size());
    return env_rows(width + 2, rows);
}

// Breaks go between lines and not after the last; render_help adds the closing one.
std::string HelpBlock::str() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

// ---------------------------------------------------------------------------

double similarity(std::string_view a, std::string_view b) {
    // Both empty checks also keep the final divisions away from zero lengths.
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    // Equal bytes match only within this distance. For "lsit" and "list" it is 4 / 2 - 1 = 1,
    // enough to pair the swapped letters.
    std::size_t range = std::max(a.size(), b.size()) / 2;
    range = range > 0 ? range - 1 : 0;
    std::vector<bool> am(a.size(), false), bm(b.size(), false);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t lo = i > range ? i - range : 0;
        std::size_t hi = std::min(b.size(), i + range + 1);
        for (std::size_t j = lo; j < hi; ++j) {
            // A byte of `b` is used up by its first match, so repeated letters are not counted
            // twice.
            if (bm[j] || a[i] != b[j]) continue;
            am[i] = bm[j] = true;
            ++matches;
            break;
        }
    }
    if (matches == 0) return 0.0;
    // Walks the matched bytes of both names in order. Both sides have equally many, so the search
    // for the next one in `b` stays in range.
    std::size_t t = 0, k = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!am[i]) continue;
        while (!bm[k]) ++k;
        if (a[i] != b[k]) ++t;
        ++k;
    }
    double m = static_cast<double>(matches);
    // `t` counts misplaced bytes, two for each swap. "lsit" and "list": m = 4, t = 2, so (1 + 1 +
    // 3/4) / 3 is about 0.92.
    return (m / a.size() + m / b.size() + (m - t / 2.0) / m) / 3.0;
}

std::vector<std::string> similar_names(std::string_view word, const std::vector<std::string>& candidates) {
    std::vector<std::pair<double, std::string>> scored;
    for (const auto& c : candidates) {
        double s = similarity(word, c);
        if (s > 0.7) scored.emplace_back(s, c);
    }
    // Stable, so equal scores keep the order of the candidates. The parser's tips take the first
    // entry as the best.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<std::string> out;
    for (auto& s : scored)
        if (std::find(out.begin(), out.end(), s.second) == out.end()) out.push_back(std::move(s.second));
    return out;
}

// The reset ends every style, so text styled inside other styled text also ends the outer style.
std::string styled(std::string_view style, std::string_view text) {
    std::string s(style);
    s += text;
    s += STYLE_RESET;
    return s;
}

}  // namespace vlx::cli
