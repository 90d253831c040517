// The Markdown of `vlx pages create` and `vlx pages edit`: from --content, standard input or
// the user's editor, with a leading front-matter block split off (so that the output of
// `vlx pages get` can be fed back in).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/pages/frontmatter.h"
#include "error.h"

namespace vlx::pages {

// VISUAL when it is set (also to the empty text), else EDITOR under the same rule, else "vi".
std::string editor_command();

// Opens the editor on a private temporary file holding `initial` and returns the edited text.
// The file is removed on every way out.
Result<std::string> edit_in_editor(std::string_view initial);

// The Markdown from --content, standard input (when it is not a terminal) or, with neither and
// standard error a terminal, the editor seeded with `initial`.
Result<MarkdownInput> read_markdown_input(const std::optional<std::string>& content, std::string_view initial);

// Whether the text is empty once Unicode white space is trimmed.
bool is_blank(std::string_view text);

}  // namespace vlx::pages
