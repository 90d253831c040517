// The import's input checks, its column mapping, the snapshot of the CSV file and the matching
// of the header row to the table's columns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

#include "commands/kelt/rows/import.h"
#include "json/content.h"
#include "json/reader.h"
#include "util/fd_io.h"
#include "util/file_read.h"
#include "util/temp_file.h"
#include "util/unicode_case.h"

namespace vlx::kelt::rows {

namespace {

// The object form of a mapping entry.
struct DetailedEntry {
    // The CSV header to read the column from. match_headers compares it byte for byte, so case and
    // spaces count.
    std::string source;
    // Left unset, the cells go through the default parsing in parse_date or parse_timestamp.
    std::optional<std::string> format;
};

VLX_JSON_RECORD(DetailedEntry) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<DetailedEntry>("DetailedEntry", json::field("source", &DetailedEntry::source),
                                                      json::field("format", &DetailedEntry::format));
    return d;
    // clang-format on
}

// Words the value found where parse_mapping_text wanted a map: a top-level 5 is described as
// integer `5`.
std::string describe_content(const json::Content& c) {
    using K = json::Content::Kind;
    switch (c.kind) {
        case K::Null: return "null";
        case K::Bool: return c.boolean ? "boolean `true`" : "boolean `false`";
        case K::U64: return "integer `" + std::to_string(c.u64) + "`";
        case K::I64: return "integer `" + std::to_string(c.i64) + "`";
        case K::F64: {
            // describe_number takes a json::Number, so the bare double is wrapped first with its
            // kind set to match.
            json::Number n;
            n.kind = json::Number::Kind::F64;
            n.f = c.f64;
            return json::describe_number(n);
        }
        case K::String: return json::describe_string(c.string);
        case K::Array: return "sequence";
        case K::Object: return "map";
    }
    return "value";
}

// Used both for an object that does not decode and for a value that is neither string nor object,
// so the two give the same text.
const char* const kUntaggedMismatch = "data did not match any variant of untagged enum MappingEntry";

}  // namespace

// An explicit format ends the check at once. Otherwise only the text after the last dot counts, so
// "rows.CSV" is accepted and "rows.csv.gz" is refused.
Status check_input_format(const ImportArgs& args) {
    if (args.input_format) return {};
    std::string name = args.file.filename().string();
    std::size_t dot = name.rfind('.');
    // A dot at position 0 belongs to a name such as ".csv", which has no stem, so it does not
    // count as the start of an extension.
    if (dot != std::string::npos && dot != 0) {
        std::string_view ext = std::string_view(name).substr(dot + 1);
        // Setting bit 0x20 turns an ASCII capital into its small letter, as 0x43 'C' into 0x63
        // 'c'. The size test has to come first, because it makes the three index reads valid.
        if (ext.size() == 3 && (ext[0] | 0x20) == 'c' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'v') return {};
    }
    return CliError::usage("Cannot infer the input format. Pass --input-format csv.");
}

// Splits at the first '=', so the value may contain more of them: "a=b=c" gives destination "a"
// and value "b=c". Nothing is trimmed, and `option` serves only to name the flag in the errors.
Result<std::pair<std::string, std::string>> split_assignment(std::string_view value, std::string_view option) {
    std::size_t eq = value.find('=');
    if (eq == std::string_view::npos) return CliError::usage(std::string(option) + " must use DESTINATION=VALUE.");
    std::string_view destination = value.substr(0, eq);
    std::string_view rest = value.substr(eq + 1);
    if (destination.empty() || rest.empty()) {
        return CliError::usage(std::string(option) + " destination and value cannot be empty.");
    }
    return std::pair<std::string, std::string>{std::string(destination), std::string(rest)};
}

// Decodes the whole text into a tree, then takes each member either as a plain string, which is
// the source header, or as a DetailedEntry object. The errors do not name the file; build_mapping
// adds that.
Result<ImportMapping> parse_mapping_text(std::string_view text) {
    VLX_TRY_ASSIGN(json::Content root, json::parse_content(text));
    if (root.kind != json::Content::Kind::Object) {
        return json::detail::read_error("invalid type: " + describe_content(root) + ", expected a map");
    }
    ImportMapping mapping;
    for (const json::ContentEntry& entry : root.entries) {
        MappingEntry parsed;
        if (entry.value.kind == json::Content::Kind::String) {
            parsed.source = entry.value.string;
        } else if (entry.value.kind == json::Content::Kind::Object) {
            Result<DetailedEntry> detailed = json::from_content<DetailedEntry>(entry.value, json::TreeFlavor::Value);
            // The decoder's own error is dropped here, so the message does not tell which field
            // was wrong.
            if (!detailed) return json::detail::read_error(kUntaggedMismatch);
            parsed.source = std::move(detailed->source);
            parsed.format = std::move(detailed->format);
            // Records that the object form was used, even when it carries no format.
            parsed.detailed = true;
        } else {
            return json::detail::read_error(kUntaggedMismatch);
        }
        // emplace keeps the first entry and returns false for a repeated key, so a duplicate is
        // refused and does not replace the earlier one.
        if (!mapping.emplace(entry.key, std::move(parsed)).second) {
            return json::detail::read_error("duplicate field `" + entry.key + "`");
        }
    }
    return mapping;
}

// Layers three inputs in a fixed order: the file's entries, then --map, then --date-format. The
// formats must come last because they only attach to an entry that already exists. No input
// overrides another; a clash is an error.
Result<ImportMapping> build_mapping(const std::optional<std::filesystem::path>& mapping_file,
                                    const std::vector<std::string>& maps,
                                    const std::vector<std::string>& date_formats) {
    ImportMapping mapping;
    if (mapping_file) {
        std::string shown = display_path(*mapping_file);
        VLX_TRY_ASSIGN(std::string text, read_utf8_file(*mapping_file, "Failed to read mapping file " + shown));
        Result<ImportMapping> parsed = parse_mapping_text(text);
        // The failure is wrapped again so that the message names the file, with the parser's text
        // kept as the cause.
        if (!parsed) {
            return CliError::json("Failed to parse mapping file " + shown, make_cause(parsed.error().message()));
        }
        mapping = std::move(parsed).value();
    }
    for (const std::string& value : maps) {
        VLX_TRY_ASSIGN(auto pair, split_assignment(value, "--map"));
        // The file's entries are already in the mapping, so this refuses a repeated --map and also
        // a --map for a column that the file maps.
        if (!mapping.emplace(pair.first, MappingEntry{pair.second, std::nullopt, false}).second) {
            return CliError::usage("Destination column " + pair.first + " is mapped more than once.");
        }
    }
    for (const std::string& value : date_formats) {
        VLX_TRY_ASSIGN(auto pair, split_assignment(value, "--date-format"));
        auto found = mapping.find(pair.first);
        if (found == mapping.end()) {
            return CliError::usage("--date-format destination " + pair.first +
                                   " also needs --map or a mapping-file entry.");
        }
        // Catches a second --date-format for the column as well as one that competes with a format
        // from the mapping file.
        if (found->second.format) {
            return CliError::usage("Destination column " + pair.first + " has more than one date format.");
        }
        found->second.format = pair.second;
        // With a format the entry now equals the object form, even if it began as a plain string.
        found->second.detailed = true;
    }
    return mapping;
}

// The form in which headers, names and titles are compared once exact comparison has found
// nothing. Both sides must pass through it, or they would not meet.
std::string normalized(std::string_view text) { return alphanumeric_lower_unicode(text); }

Result<ImportColumn> import_column(std::optional<std::string> format, kelt::SchemaColumn column,
                                   std::size_t header_index, bool is_key) {
    // The column pointer starts as null and is filled last, because the loop still reads the
    // options out of `column`, which the final move empties.
    ImportColumn entry{std::move(format), nullptr, header_index, is_key, {}};
    entry.options.reserve(column.select_options.size());
    for (std::size_t i = 0; i < column.select_options.size(); ++i) {
        VLX_TRY_ASSIGN(kelt::SelectOption option, column.select_options.at(i));
        entry.options.push_back(std::move(option.name));
    }
    entry.column = std::make_shared<const kelt::SchemaColumn>(std::move(column));
    return entry;
}

// Produces the plan in the schema's order of active columns, not in header order; each entry
// carries the index of its header. Mapping names and the unique constraint are checked before any
// matching, coverage of the key columns and leftover headers after it.
Result<ImportPlan> match_headers(const kelt::TableSchemaResponse& schema, const std::vector<std::string>& headers,
                                 const ImportMapping& mapping, bool ignore_unmapped) {
    using kelt::ColumnType;
    using kelt::SchemaStatus;
    // The columns are decoded from the schema's text one at a time: what is kept of them is the
    // position and name of the first active column of each name, and the columns the plan uses.
    std::vector<std::size_t> active;
    std::set<std::string, std::less<>> active_names;
    for (std::size_t i = 0; i < schema.columns.size(); ++i) {
        VLX_TRY_ASSIGN(kelt::SchemaColumn column, schema.columns.at(i));
        if (column.status != SchemaStatus::Active) continue;
        // insert returns false for a name already seen, so a later active column with the same
        // name gets no position and never enters the plan.
        if (active_names.insert(std::move(column.name)).second) active.push_back(i);
    }
    // The matching loop walks the schema's columns and would never notice a mapping entry that
    // names none of them, so this is checked separately.
    for (const auto& [destination, entry] : mapping) {
        if (!active_names.contains(destination)) {
            return CliError::api("Mapping refers to unknown destination column " + destination + ".");
        }
    }
    std::optional<kelt::UniqueConstraint> constraint;
    std::size_t constraints = 0;
    for (std::size_t i = 0; i < schema.unique_constraints.size(); ++i) {
        VLX_TRY_ASSIGN(kelt::UniqueConstraint unique, schema.unique_constraints.at(i));
        if (unique.status != SchemaStatus::Active) continue;
        ++constraints;
        constraint = std::move(unique);
    }
    // Past this check `constraint` is set and is the only active one. With several, it would hold
    // just the last one read.
    if (constraints != 1) {
        return CliError::api("Import requires exactly one active unique constraint; found " +
                             std::to_string(constraints) + ".");
    }
    VLX_TRY_ASSIGN(std::vector<std::string> key_columns, constraint->column_ids.decoded());
    // The set holds views into key_columns, so that vector must stay alive and unchanged while
    // key_ids is in use.
    std::set<std::string_view> key_ids(key_columns.begin(), key_columns.end());

    // Computed once per header, since the loose pass may compare every header with many columns.
    std::vector<std::string> normalized_headers;
    normalized_headers.reserve(headers.size());
    for (const auto& header : headers) normalized_headers.push_back(normalized(header));

    ImportPlan plan;
    // Indexed by header position. It stops a header from feeding two columns and later tells which
    // headers were left over.
    std::vector<bool> used(headers.size(), false);
    for (std::size_t position : active) {
        VLX_TRY_ASSIGN(kelt::SchemaColumn decoded, schema.columns.at(position));
        // Valid only until `decoded` is moved into import_column further down.
        const kelt::SchemaColumn* column = &decoded;
        std::optional<std::size_t> found;
        std::optional<std::string> format;
        // A mapped column takes exactly the header its entry names. If that is missing the import
        // fails; there is no fallback to matching by name or title.
        if (auto entry = mapping.find(column->name); entry != mapping.end()) {
            if (entry->second.format) {
                ColumnType t = column->type;
                if (t != ColumnType::Date && t != ColumnType::Timestamp && t != ColumnType::ArrayDate &&
                    t != ColumnType::ArrayTimestamp) {
                    return CliError::api("Mapping format is only supported for date and timestamp columns, not " +
                                         column->name + ".");
                }
                format = entry->second.format;
            }
            const std::string& wanted = entry->second.source;
            std::size_t matches = 0;
            // Runs through all headers without stopping at the first hit, so that a repeated
            // header is noticed.
            for (std::size_t i = 0; i < headers.size(); ++i) {
                if (headers[i] != wanted) continue;
                ++matches;
                found = i;
            }
            if (matches == 0) return CliError::api("Mapping refers to missing CSV header " + wanted + ".");
            if (matches > 1) return CliError::plain_message("CSV header " + wanted + " appears more than once.");
        } else {
            // Returns the one header that passes the test, nothing if none does, and an error as
            // soon as a second one does.
            auto pick = [&](auto&& equal) -> Result<std::optional<std::size_t>> {
                std::optional<std::size_t> hit;
                for (std::size_t i = 0; i < headers.size(); ++i) {
                    if (!equal(i)) continue;
                    if (hit) {
                        return CliError::api("More than one CSV header matches destination column " + column->name +
                                             ".");
                    }
                    hit = i;
                }
                return hit;
            };
            // The exact pass comes first so that a precise header wins over a similar one. For a
            // column named "due_date" and titled "Due Date", the headers "Due Date" and "due date"
            // give one exact hit, and the loose pass, which could find both, is not run.
            VLX_TRY_ASSIGN(
                found, pick([&](std::size_t i) { return headers[i] == column->name || headers[i] == column->title; }));
            if (!found) {
                std::string name = normalized(column->name);
                std::string title = normalized(column->title);
                VLX_TRY_ASSIGN(found, pick([&](std::size_t i) {
                                   return normalized_headers[i] == name || normalized_headers[i] == title;
                               }));
            }
        }
        // A column without a header is simply left out of the plan. Only the key columns are
        // required, which is checked after the loop.
        if (!found) continue;
        // Two columns can reach the same header, for example when two mapping entries name the
        // same source or one column's title equals another's name.
        if (used[*found]) return CliError::api("CSV header " + headers[*found] + " is mapped more than once.");
        used[*found] = true;
        // Must be worked out before the next statement moves `decoded` away, as `column` points
        // into it.
        bool is_key = key_ids.contains(column->id);
        VLX_TRY_ASSIGN(ImportColumn entry, import_column(std::move(format), std::move(decoded), *found, is_key));
        plan.push_back(std::move(entry));
    }
    // Works from the constraint's ids, so an id that belongs to no active column is refused here
    // too.
    for (const std::string& id : key_columns) {
        bool mapped = false;
        for (const auto& entry : plan) mapped = mapped || entry.column->id == id;
        if (!mapped) return CliError::api("Every unique-key column must map to a CSV header.");
    }
    // Collects the unused headers in CSV order: with "a", "b" and "c", of which only "b" is used,
    // the list reads "a, c".
    if (!ignore_unmapped) {
        std::string list;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (used[i]) continue;
            if (!list.empty()) list += ", ";
            list += headers[i];
        }
        if (!list.empty()) {
            return CliError::api_with_hint("Unmapped CSV headers: " + list + ".",
                                           "Add destination mappings or pass --ignore-unmapped.");
        }
    }
    return plan;
}

// ---------------------------------------------------------------------------
// Snapshot.

Result<UniqueFd> private_temp_file() { return anonymous_temp_file(".vlx-csv-"); }

// Copies the CSV into a temporary file of its own. Headers and rows are read from that copy, so a
// change to the source after this returns does not reach them.
Result<Snapshot> Snapshot::take(const std::filesystem::path& csv) {
    std::string shown = display_path(csv);
    UniqueFd source(::open(csv.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return CliError::io("Failed to open CSV " + shown, last_os_error_cause());
    struct stat st {};
    bool stated = ::fstat(source.get(), &st) == 0;
    // Opening a directory read-only succeeds, so it is refused here, before a temporary file is
    // made. A failed fstat is not an error by itself; the copy then decides.
    if (stated && S_ISDIR(st.st_mode)) return CliError::io("Failed to open CSV " + shown, os_error_cause(EISDIR));
    Result<UniqueFd> target = private_temp_file();
    if (!target) return CliError::io("Failed to create a temporary CSV snapshot", target.error().cause());
    Snapshot snapshot(std::move(target).value());
    // A result of zero means the copy succeeded; anything else is the system error number passed
    // on as the cause.
    if (int err = copy_fd_all(source.get(), snapshot.fd()); err != 0) {
        return CliError::io("Failed to snapshot CSV " + shown, os_error_cause(err));
    }
    return snapshot;
}

CsvReader open_csv_reader(const Snapshot& snapshot) { return CsvReader::from_fd(snapshot.fd()); }

// Reads just the first record. An empty file gives an empty list and not an error; match_headers
// can then map no column.
Result<std::vector<std::string>> read_csv_headers(const Snapshot& snapshot) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    switch (reader.next(record)) {
        case CsvReader::Step::Record: return record.to_strings();
        case CsvReader::Step::End: return std::vector<std::string>{};
        case CsvReader::Step::Error: break;
    }
    return CliError::api("Failed to read CSV headers: " + reader.error());
}

}  // namespace vlx::kelt::rows
