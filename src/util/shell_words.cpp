/*
 * Splits the text in one pass from left to right, with i as the read position and word collecting
 * the current piece. Whether a word has begun is tracked apart from its content, so '' yields an
 * empty word instead of nothing. Pieces that touch join up: a'b c'"d" is the single word ab cd.
 */
#include "util/shell_words.h"

namespace vlx {

std::optional<std::vector<std::string>> split_shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    std::size_t i = 0;
    auto finish_word = [&] {
        if (in_word) words.push_back(std::move(word));
        // A moved-from string has unspecified content, so it is emptied before reuse.
        word.clear();
        in_word = false;
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            finish_word();
            ++i;
        } else if (c == '#' && !in_word) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) return std::nullopt;
            // A backslash-line feed pair leaves in_word alone: it neither ends a word nor starts
            // one.
            if (text[i + 1] != '\n') {
                word += text[i + 1];
                in_word = true;
            }
            i += 2;
        } else if (c == '\'') {
            std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(text.substr(i + 1, end - i - 1));
            in_word = true;
            i = end + 1;
        } else if (c == '"') {
            in_word = true;
            ++i;
            for (;;) {
                if (i >= text.size()) return std::nullopt;
                char d = text[i];
                if (d == '"') {
                    ++i;
                    break;
                }
                // Before any other character the backslash is kept, so "a\b" stays a\b. As the
                // last character it is added too, and the unclosed quote then fails above.
                if (d == '\\' && i + 1 < text.size()) {
                    char e = text[i + 1];
                    if (e == '$' || e == '`' || e == '"' || e == '\\') {
                        word += e;
                        i += 2;
                        continue;
                    }
                    if (e == '\n') {
                        i += 2;
                        continue;
                    }
                }
                word += d;
                ++i;
            }
        } else {
            word += c;
            in_word = true;
            ++i;
        }
    }
    // The last word may have no blank after it.
    finish_word();
    return words;
}

}  // namespace vlx
