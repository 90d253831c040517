// Help and usage texts generated from a command tree, and the formatter of the
// help blocks that close a command's long help.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "output.h"

namespace vlx::cli {

enum class HelpKind : std::uint8_t {
    Short,  // `-h` and the help shown for a command given no words
    Long,   // `--help` and `help <cmd>`: long about, long help, after-long-help
};

// The help of `cmd` (styled; ends with a line break).
std::string render_help(const Command& cmd, HelpKind kind);
// The long help of the command at `path` below `root` (canonical names), or
// nothing when the path does not exist.
std::optional<std::string> render_help_at(const Command& root, std::initializer_list<std::string_view> path,
                                          HelpKind kind = HelpKind::Long);
// The usage text after "Usage: " (the override when set).
std::string usage_line(const Command& cmd);

// The help of `cmd`, and the long help of the command at `path` below `root`, as text for people
// with their styles kept.
HumanText help_text(const Command& cmd, HelpKind kind);
std::optional<HumanText> help_text_at(const Command& root, std::initializer_list<std::string_view> path,
                                      HelpKind kind = HelpKind::Long);

struct Outcome;
struct UsageError;

// The one way to text for people that keeps escape sequences besides the output layer's own
// makers: help, usage and version rendered from the command declarations are the program's own
// text, so the styles the renderer put in stay (`HumanText::declared`: every other escape and
// control character is still scrubbed). Only the renderer reaches it: the help texts above, the
// parser's outcome and its usage errors.
class DeclaredText {
    static HumanText of(std::string_view rendered) { return HumanText::declared(rendered); }
    friend HumanText help_text(const Command& cmd, HelpKind kind);
    friend std::optional<HumanText> help_text_at(const Command& root, std::initializer_list<std::string_view> path,
                                                 HelpKind kind);
    friend struct Outcome;
    friend struct UsageError;
};

inline constexpr std::string_view HEADING_START = "\x1b[1;4m";
inline constexpr std::string_view STYLE_RESET = "\x1b[0m";
inline constexpr std::string_view STYLE_BOLD = "\x1b[1m";

// `text` between the escape `style` and the reset.
std::string styled(std::string_view style, std::string_view text);

// Builds an after-long-help block: bold-underlined headings, body lines
// indented by two spaces, one empty line between sections, no final line break.
//
//     HelpBlock()
//         .heading("Examples:").line("vlx datasources query <id>")
//         .section("Environment Variables:").env_rows(28, {{"VELLIX_ENV", "Environment to target"}})
//         .str();
class HelpBlock {
public:
    // A heading line.
    HelpBlock& heading(std::string_view text);
    // An empty line then a heading (a heading alone when the block is empty).
    HelpBlock& section(std::string_view text);
    // A body line indented by two spaces (an empty text gives an empty line).
    HelpBlock& line(std::string_view text);
    // A line written exactly as given.
    HelpBlock& raw(std::string_view text);
    HelpBlock& blank();
    // Rows "  <name padded to width><text>".
    HelpBlock& env_rows(std::size_t width, std::initializer_list<std::pair<std::string_view, std::string_view>> rows);
    HelpBlock& env_rows(std::size_t width, const std::vector<std::pair<std::string, std::string>>& rows);
    // Rows padded to the longest name plus two.
    HelpBlock& aligned_rows(const std::vector<std::pair<std::string, std::string>>& rows);
    std::string str() const;

private:
    std::vector<std::string> lines_;
};

// Similarity of two names in 0..1 (Jaro); suggestions need more than 0.7.
double similarity(std::string_view a, std::string_view b);
// The candidates similar to `word`, most similar first.
std::vector<std::string> similar_names(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace vlx::cli
