// The `.env` file format: KEY=VALUE lines, comments and blank lines.
//
// Reading keeps every line: an entry line becomes its key and unquoted value,
// any other line (blank, comment, no "=", empty key) is kept verbatim, so a
// file can be rewritten with new values and everything else in place:
//
//     std::vector<EnvFileLine> lines = parse_env_file(text);
//     std::string updated = render_env_file(lines, remote_values);
//
// Values: 'single quoted' is literal; "double quoted" knows \n, \r, \t and a
// backslash before any other character stands for that character; anything
// else is taken as it is (no `export`, no comment after a value). Keys and
// unquoted values are trimmed of Unicode white space. A value is written bare
// when reading it back gives it unchanged, else double quoted.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vlx {

struct EnvFileEntry {
    std::string key;
    std::string value;
    bool operator==(const EnvFileEntry&) const = default;
};

// A line that is not an entry, exactly as read (without its line end).
struct EnvFileOther {
    std::string text;
    bool operator==(const EnvFileOther&) const = default;
};

using EnvFileLine = std::variant<EnvFileEntry, EnvFileOther>;

// Variables by key, in byte order of the keys.
using EnvMap = std::map<std::string, std::string>;

// One element per line. Lines end at "\n" (a "\r" before it is dropped); a last
// line without "\n" counts when it is not empty.
std::vector<EnvFileLine> parse_env_file(std::string_view text);

// The entries of the lines as a map; a later line of a key wins.
EnvMap env_map_of(const std::vector<EnvFileLine>& lines);

// The written form of a value: bare when that reads back unchanged, else in
// double quotes with backslash, double quote, line feed, carriage return and
// tab escaped.
std::string quote_env_value(std::string_view value);

// Whether `key` written as an entry line reads back as the same key: not
// empty, no "=", no line feed, not starting with "#", no white space at
// either end.
bool env_key_round_trips(std::string_view key);

// "KEY=<quoted value>".
std::string env_entry_line(std::string_view key, std::string_view value);

// The lines joined with "\n", with a final "\n" when there is any line.
std::string join_env_lines(const std::vector<std::string>& lines);

// The file with `remote`'s values put in: other lines as they were, every
// entry of a key that `remote` has rewritten with the remote value, entries of
// other keys rewritten with their own value, then the keys only `remote` has,
// in key order. Callers check the appended keys with env_key_round_trips.
std::string render_env_file(const std::vector<EnvFileLine>& lines, const EnvMap& remote);

// Keys added and changed, each in byte order.
struct EnvChanges {
    std::vector<std::string> added;
    std::vector<std::string> changed;
    bool empty() const { return added.empty() && changed.empty(); }
    bool operator==(const EnvChanges&) const = default;
};

// What pulling `remote` into the file changes: remote keys the file lacks or
// holds with another value.
EnvChanges diff_pull_env(const std::vector<EnvFileLine>& lines, const EnvMap& remote);

// What pushing `local` changes: local keys the service lacks or holds with
// another value. Keys only on the service are not counted.
EnvChanges diff_push_env(const EnvMap& local, const EnvMap& remote);

}  // namespace vlx
