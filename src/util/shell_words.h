// Splitting a command line into words the way a POSIX shell does, without running a shell:
// blanks separate words; single quotes keep everything up to the next single quote; double
// quotes keep everything but let a backslash escape $ ` " \ and a line feed; a backslash
// outside quotes keeps the next character (a backslash-line feed pair disappears); a word that
// starts with # starts a comment up to the end of the line. Nothing is expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlx {

// The words, or none when a quote is not closed or the text ends in a lone backslash.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

}  // namespace vlx
