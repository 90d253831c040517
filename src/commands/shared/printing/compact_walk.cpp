/*
 * Steps through compact JSON by measuring each value and handing over slices of the caller's text,
 * which are valid only as long as that text. Arrays and objects share one loop; the lookup of a
 * single member searches on its own and decodes what it finds.
 */
#include "commands/shared/printing/compact_walk.h"

#include <string>

#include "json/json.h"
#include "json/skim.h"

namespace vlx::shared::printing {

namespace {

// Walks the values (and, in an object, the keys before them) between `open` and its closing
// bracket; the text is the module's own, so every value closes.
bool walk(std::string_view text, char open, char close,
          const std::function<void(std::string_view, std::string_view)>& visit) {
    if (text.size() < 2 || text.front() != open) return false;
    std::size_t at = 1;
    if (text[at] == close) return true;
    while (at < text.size()) {
        std::string_view key;
        if (open == '{') {
            const std::size_t length = json::skim_length(text.substr(at));
            if (length == 0) return true;
            key = text.substr(at, length);
            // In {"a":1} the key starts at 1 and is 3 long, so `at` becomes 5, where the value
            // begins.
            at += length + 1;  // the ':'
        }
        const std::size_t length = json::skim_length(text.substr(at));
        // A zero length ends the walk but still returns true, since the opening bracket matched
        // and earlier visits stand.
        if (length == 0) return true;
        visit(key, text.substr(at, length));
        at += length;
        if (at >= text.size() || text[at] != ',') return true;
        ++at;
    }
    return true;
}

}  // namespace

bool each_compact_element(std::string_view text, const std::function<void(std::string_view element)>& element) {
    return walk(text, '[', ']', [&](std::string_view, std::string_view value) { element(value); });
}

bool each_compact_member(std::string_view text,
                         const std::function<void(std::string_view key, std::string_view value)>& member) {
    return walk(text, '{', '}', member);
}

bool compact_string_member(std::string_view text, std::string_view key, std::string& out) {
    if (!text.starts_with('{')) return false;
    const std::string_view path[] = {key};
    const json::SkimResult found = json::skim_member(text, path);
    // The opening quote is tested before decoding, so a number or null gives false and `out` keeps
    // its old value.
    if (found.status != json::SkimStatus::Found || !found.value.starts_with('"')) return false;
    Result<std::string> decoded = json::deserialize<std::string>(found.value);
    if (!decoded) return false;
    out = std::move(decoded).value();
    return true;
}

}  // namespace vlx::shared::printing
