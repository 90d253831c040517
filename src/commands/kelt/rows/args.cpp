/*
 * Defines the command line of the rows group, with the long help for queries and imports. The
 * describe functions bind arguments to the structs and state which of them exclude or require each
 * other, so contradictory combinations are refused before a body runs. File contents, query JSON
 * and DESTINATION=VALUE pairs are not examined here; they are stored as paths or text for the
 * body.
 */
#include "commands/kelt/rows/args.h"

#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::kelt::rows {

namespace {

// Shown after the option list of rows query. The 100000-row bound is repeated in the help of
// --all, so the two texts must change together.
constexpr std::string_view kQueryHelp = R"(Query JSON:
  --query and --query-file take a JSON object with optional "filter" and
  "sorts" keys. Columns are addressed by column ID from `vlx kelt tables get`:

  {
    "filter": { "columnId": "<COLUMN_ID>", "operator": "select_equals",
                "value": ["Open"] },
    "sorts":  [ { "columnId": "<COLUMN_ID>", "direction": "asc" } ]
  }

  --filter-file contains just the "filter" value; --sort-file contains just
  the "sorts" array. The server validates queries; rejected queries report
  per-field diagnostics.

Filter Operators:
  text_equals text_not_equals text_contains text_not_contains
  number_equals number_not_equals number_greater_than
  number_greater_than_or_equal_to number_less_than
  number_less_than_or_equal_to checkbox_equals checkbox_not_equals
  date_equals date_before date_after date_on_or_before date_on_or_after
  select_equals select_not_equals multi_select_contains
  multi_select_not_contains person_contains person_does_not_contain
  array_contains array_not_contains
  is_empty is_not_empty

  select and multi_select operators take an array of option names. Person
  operators take [{ "type": "exact", "value": "<USER_UUID>" }]
  and also accept the unique relative operand { "type": "relative",
  "value": "me" }.
  Relation and array-relation columns support only is_empty
  and is_not_empty, and cannot be sorted.
  is_empty and is_not_empty take no value. Combine conditions with
  { "operator": "and", "children": [ <filter>, <filter> ] }.

Response:
  Each row carries a stable "id" and a "cells" object keyed by column ID.
  The response's column metadata maps every column ID to its stable name,
  display title, and physical name. --columns narrows the projection to the
  column IDs passed.

Pagination:
  Unsorted table queries continue with --cursor; sorted queries and joined views
  may continue with --offset. A cursor cannot be combined with sorts.
  --all fetches up to 100000 rows and errors beyond that.)";

// Shown after the option list of rows import. It names --map, --mapping, --date-format and
// --ignore-unmapped, so renaming one of these options means editing this text too.
constexpr std::string_view kImportHelp = R"(Column Mapping:
  CSV headers that match a destination column's stable name or display title
  (ignoring case and punctuation) map automatically; use --map or --mapping
  only for headers that don't. Destination columns are addressed by stable
  name (see `vlx kelt tables get`). Every column in the table's unique
  constraint must be mapped and non-empty; rows are upserted by that key.
  Unmapped CSV headers are an error unless --ignore-unmapped is set.

Mapping File Format:
  --mapping is a JSON object keyed by destination column name. Each value is
  the CSV header text, or an object with "source" and an optional "format":

  {
    "customer_id": "Customer ID",
    "signup_date": { "source": "Signup Date", "format": "%m/%d/%Y" }
  }

  A destination may be mapped only once across --mapping and --map.
  --date-format sets the format for a destination that is already mapped.

Date Formats:
  Formats are strftime strings (e.g. %m/%d/%Y) and apply only to date
  and timestamp columns, including array variants. Without a format, dates
  must be YYYY-MM-DD and timestamps RFC 3339 (e.g. 2026-08-13T17:00:00Z).

CSV Value Formats:
  text          any text
  number        JSON number (42, 3.14)
  checkbox      true or false
  date          YYYY-MM-DD, or the column's date format
  timestamp     RFC 3339, or the column's date format
  select        an option's stable name
  multi_select  JSON array of option stable names (["high","low"])
  person        canonical non-nil user UUID
  relation  lowercase hyphenated non-nil Vellix block UUID
  json          any JSON value
  array_person  JSON array of canonical non-nil user UUIDs
  array_relation  JSON array of unique relation UUIDs
  array_*       JSON array of the element type ([1,2], ["a","b"])

  Empty cells store null (empty string for text and select) and are rejected
  for checkbox, multi_select, and array columns.)";

}  // namespace

void GetArgs::describe(cli::Args<GetArgs>& a) {
    a.pos(&GetArgs::table_id, "table_id").value_name("TABLE_ID").help("Table ID").required();
    a.pos(&GetArgs::row_id, "row_id").value_name("ROW_ID").help("Stable row ID returned by rows query").required();
    // Adds to the table ID rather than replacing it: TABLE_ID stays required, and run_get refuses
    // a view whose table differs from it.
    a.opt(&GetArgs::view_id, "view_id").value_name("VIEW_ID").help("Apply a view's projection and computed columns");
    a.flatten(&GetArgs::output);
    a.command().after_long_help(after_help());
}

void QueryArgs::describe(cli::Args<QueryArgs>& a) {
    // The two rules together leave exactly one source: giving neither ID fails required_unless,
    // and giving both fails conflicts_with.
    a.pos(&QueryArgs::table_id, "table_id")
        .value_name("TABLE_ID")
        .help("Table ID; omit when using --view-id")
        .required_unless({"view_id"})
        .conflicts_with("view_id");
    a.opt(&QueryArgs::view_id, "view_id").value_name("VIEW_ID").help("View ID");
    // Holds a complete query inline, so it excludes each of the three file options that could
    // supply the same parts.
    a.opt(&QueryArgs::query, "query")
        .free_text()
        .value_name("JSON")
        .help("Structured query JSON containing filters and sorts")
        .conflicts_with({"query_file", "filter_file", "sort_file"});
    // A complete query file already has room for filter and sorts, so the separate part files are
    // excluded. The clash with --query is declared on that option.
    a.opt(&QueryArgs::query_file, "query_file", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("Path to a complete structured query JSON file")
        .conflicts_with({"filter_file", "sort_file"});
    // No conflict is declared with --sort-file, so a filter and a sort order may come from two
    // files, or either may be given alone.
    a.opt(&QueryArgs::filter_file, "filter_file", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("Path to a filter JSON file");
    a.opt(&QueryArgs::sort_file, "sort_file", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("Path to a sorts JSON file");
    // Each use adds one entry, so two uses give a vector of two IDs; without the option the vector
    // stays empty.
    a.opt(&QueryArgs::columns, "columns")
        .value_name("COLUMN_ID")
        .help("Column ID to return; repeat for multiple columns");
    // Cursor and offset are two ways to continue a listing, and only one may be given. The rule
    // against combining a cursor with sorts cannot be applied here, since the sorts sit inside
    // JSON that is not parsed at this point.
    a.opt(&QueryArgs::cursor, "cursor")
        .value_name("CURSOR")
        .help("Cursor for an unsorted query")
        .conflicts_with("offset");
    // Zero is accepted, and an explicit 0 remains distinct from an omitted option, which leaves
    // the member unset.
    a.opt(&QueryArgs::offset, "offset", shared::arguments::u64_range(0))
        .value_name("OFFSET")
        .help("Offset returned by a sorted query or joined view");
    // Accepts 1 through 10000, so 0 and 10001 are refused. No default is declared: the member
    // stays unset when the option is omitted, and the 100 appears only as help text. A page size
    // makes no sense beside --all, hence the conflict.
    a.opt(&QueryArgs::limit, "limit", shared::arguments::u64_range(1, 10000))
        .value_name("LIMIT")
        .help("Maximum number of rows to return (default 100, maximum 10000)")
        .conflicts_with("all");
    a.flag(&QueryArgs::all, "all").help("Return every row, up to the 100000-row safety bound");
    a.flatten(&QueryArgs::output);
    a.command().after_long_help(after_help(kQueryHelp));
}

void ImportArgs::describe(cli::Args<ImportArgs>& a) {
    using S = ImportArgs;
    // Completion offers table IDs here, while the file arguments below complete as plain paths.
    a.pos(&S::table_id, "table_id")
        .value_name("TABLE_ID")
        .help("Existing destination table ID")
        .required()
        .completer(shared::kelt::complete_table_ids);
    a.pos(&S::file, "file", shared::arguments::non_empty_path())
        .value_name("FILE")
        .help("CSV file to import")
        .required()
        .completer(shared::completion::complete_plain_path);
    // The singular member is the mapping file and the plural one below holds inline pairs. Both
    // may be given, as no conflict is declared between them.
    a.opt(&S::mapping, "mapping", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("JSON file mapping destination column names to CSV headers")
        .completer(shared::completion::complete_plain_path);
    // Pairs are kept unsplit: --map "customer_id=Customer ID" stores the single string
    // "customer_id=Customer ID".
    a.opt(&S::mappings, "mappings")
        .long_name("map")
        .value_name("DESTINATION=HEADER")
        .help("Map a CSV header to a destination column; repeat as needed");
    // Kept whole like the --map pairs, for example "signup_date=%m/%d/%Y"; neither the column name
    // nor the format is checked while parsing.
    a.opt(&S::date_formats, "date_formats")
        .long_name("date-format")
        .value_name("DESTINATION=FORMAT")
        .help("Set a strftime date or timestamp format for a destination column; repeat as needed");
    a.flag(&S::ignore_unmapped, "ignore_unmapped").help("Ignore CSV columns that cannot be mapped");
    a.flag(&S::dry_run, "dry_run").help("Validate the complete file without writing rows");
    // Stays unset when omitted, so the body can tell omission from an explicit csv.
    a.opt(&S::input_format, "input_format", input_format_parser())
        .value_name("INPUT_FORMAT")
        .help("Input format (currently csv)");
    a.command().after_long_help(after_help(kImportHelp));
}

void Args::describe(cli::Args<Args>& a) {
    // Declared once on the group, unlike in the jobs commands, where each subcommand declares its
    // own. The value lands in Args, so it has to be copied into the chosen subcommand's struct,
    // which is where run_get reads it.
    shared::arguments::add_version_arg(a, &Args::vellix_version).global();
    auto set = a.subcommands(&Args::command);
    set.add<GetArgs>("get").about("Get one row by its stable ID");
    set.add<QueryArgs>("query").about("Query a table or view using column IDs");
    set.add<ImportArgs>("import").about("Import CSV rows into an existing table, upserting by its unique key");
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::rows
