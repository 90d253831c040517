/*
 * Turns .env text into a list of lines and back, and compares sets of variables. parse_env_file
 * splits the text and hands each line to parse_line, which makes it an entry or keeps it verbatim.
 * render_env_file walks that list in order, so comments keep their place, and writes values
 * through quote_env_value, whose escapes must stay the inverse of those parse_line undoes. Both
 * comparisons work on maps, where repeated keys have already collapsed to their last value.
 */
#include "util/dotenv.h"

#include "util/whitespace.h"

namespace vlx {

namespace {

EnvFileLine parse_line(std::string_view line) {
    std::string_view t = trim_unicode_whitespace(line);
    auto other = [&] { return EnvFileLine{EnvFileOther{std::string(line)}}; };
    if (t.empty() || t.front() == '#') return other();
    // The first "=" splits the line, so a value may hold more of them: A=b=c gives the key A and
    // the value b=c.
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return other();
    std::string_view key = trim_unicode_whitespace(t.substr(0, eq));
    if (key.empty()) return other();
    std::string_view raw = trim_unicode_whitespace(t.substr(eq + 1));

    std::string value;
    // The length check keeps a lone quote from serving as both the opening and the closing one; it
    // stays a literal value.
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
        value = raw.substr(1, raw.size() - 2);
    } else if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        std::string_view inner = raw.substr(1, raw.size() - 2);
        value.reserve(inner.size());
        for (std::size_t i = 0; i < inner.size(); ++i) {
            char c = inner[i];
            // A backslash with nothing after it stays as it is, which also keeps the ++i below
            // within the text.
            if (c != '\\' || i + 1 == inner.size()) {
                value += c;
                continue;
            }
            char next = inner[++i];
            switch (next) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                default: value += next; break;
            }
        }
    } else {
        value = raw;
    }
    return EnvFileEntry{std::string(key), std::move(value)};
}

}  // namespace

std::vector<EnvFileLine> parse_env_file(std::string_view text) {
    std::vector<EnvFileLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = text.substr(start);
            start = text.size();
        } else {
            line = text.substr(start, end - start);
            start = end + 1;
            if (line.ends_with('\r')) line.remove_suffix(1);
        }
        lines.push_back(parse_line(line));
    }
    return lines;
}

EnvMap env_map_of(const std::vector<EnvFileLine>& lines) {
    EnvMap map;
    for (const EnvFileLine& line : lines) {
        if (const auto* entry = std::get_if<EnvFileEntry>(&line)) map[entry->key] = entry->value;
    }
    return map;
}

std::string quote_env_value(std::string_view value) {
    // Bare text is read back without unescaping, so a backslash alone needs no quotes: C:\new
    // stays as it is. Outer white space would be trimmed, and a leading single quote could be
    // taken for an opening one, so those values are quoted.
    bool bare = !value.empty() && value.find_first_of("\n\r\"#") == std::string_view::npos && value.front() != '\'' &&
                trim_unicode_whitespace(value).size() == value.size();
    if (bare) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c; break;
        }
    }
    out += '"';
    return out;
}

bool env_key_round_trips(std::string_view key) {
    // A leading "#" would turn the line into a comment, and a "=" would end the key early.
    return !key.empty() && key.find_first_of("=\n") == std::string_view::npos && key.front() != '#' &&
           trim_unicode_whitespace(key).size() == key.size();
}

std::string env_entry_line(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += quote_env_value(value);
    return line;
}

std::string join_env_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string render_env_file(const std::vector<EnvFileLine>& lines, const EnvMap& remote) {
    std::vector<std::string> out;
    out.reserve(lines.size() + remote.size());
    EnvMap local;
    for (const EnvFileLine& line : lines) {
        if (const auto* entry = std::get_if<EnvFileEntry>(&line)) {
            auto it = remote.find(entry->key);
            out.push_back(env_entry_line(entry->key, it != remote.end() ? it->second : entry->value));
            // Only the key matters here: it marks what the file already holds, so the loop below
            // appends just the rest.
            local.emplace(entry->key, std::string());
        } else {
            out.push_back(std::get<EnvFileOther>(line).text);
        }
    }
    for (const auto& [key, value] : remote) {
        if (!local.contains(key)) out.push_back(env_entry_line(key, value));
    }
    return join_env_lines(out);
}

EnvChanges diff_pull_env(const std::vector<EnvFileLine>& lines, const EnvMap& remote) {
    // The roles swap: the remote values are the source and the file the target, so keys only in
    // the file go unreported.
    return diff_push_env(remote, env_map_of(lines));
}

EnvChanges diff_push_env(const EnvMap& local, const EnvMap& remote) {
    EnvChanges changes;
    for (const auto& [key, value] : local) {
        auto it = remote.find(key);
        if (it == remote.end()) {
            changes.added.push_back(key);
        } else if (it->second != value) {
            changes.changed.push_back(key);
        }
    }
    return changes;
}

}  // namespace vlx
