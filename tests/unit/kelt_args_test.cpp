// The `vlx kelt` command line: what each command line reads as, what the
// parser refuses before any command runs, the help blocks and completion.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/complete.h"
#include "cli/help.h"
#include "cli/parser.h"
#include "commands/kelt/args.h"
#include "commands/kelt/args_common.h"
#include "commands/shared/ids/ids.h"
#include "commands/tree.h"
#include "output.h"
#include "scoped_env.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using namespace kelt;

using test::must_pick;
using Parsed = test::GroupParsed<kelt::Args>;

// Parses `vlx kelt <words>` with the kelt experiment on.
Parsed parse_kelt(std::vector<std::string> words) {
    // The first "kelt" names the group that the words belong to, and the braced list holds the
    // experiments. `words` is taken by value and moved on, so the table loops below, which pass a
    // const list, hand over a copy and can keep using their own.
    return test::parse_group<kelt::Args>("kelt", std::move(words), {"kelt"});
}

// The fixture keeps the caller's shell out of the results. A case such as `cluster provision`
// expects `vellix_version` to be empty, and ApiVersionFromTheEnvironment shows that
// VELLIX_API_VERSION fills that option, so a value left in the shell would fail the case with no
// fault in the parser.
class KeltArgs : public ::testing::Test {
protected:
    // googletest runs this on a new fixture object before each TEST_F body, so a test that needs
    // one of the variables sets it in its body, after the three have been cleared.
    void SetUp() override {
        // The help text checked in HelpBlocksByteForByte pairs these three with --env,
        // --workers-config-file and --vellix-version. A new variable that can stand in for an
        // option belongs in this list too, or cases that leave the option out would depend on the
        // machine.
        for (const char* name : {"VELLIX_ENV", "VELLIX_WORKERS_CONFIG_FILE", "VELLIX_API_VERSION"}) env_.unset(name);
    }
    // A member and not a local of SetUp, so that one object spans both SetUp and the test body.
    // ApiVersionFromTheEnvironment makes its own changes through it.
    test::ScopedEnv env_;
};

using Check = std::function<void(const kelt::Args&)>;

// Each row pairs a command line with a check on the parsed record, and the loop at the end parses
// the row and then runs its check. Options a row leaves out are often checked as well, which is
// how the defaults are pinned.
TEST_F(KeltArgs, CommandLinesReadIntoKeltCommand) {
    struct Case {
        std::vector<std::string> words;
        Check check;
    };
    // The helpers peel off the first level of the parsed command. The `const auto&` return type
    // matters: plain `auto` would copy, and the catalog case below compares addresses inside the
    // parsed record. A helper may share its name with a namespace because a name before `::` is
    // looked up among namespaces and types, so `cluster::ProvisionArgs` still resolves.
    auto cluster = [](const kelt::Args& k) -> const auto& { return must_pick<cluster::Args>(k.command).command; };
    // Stops at the group, unlike `cluster`, `views` and `jobs`, which go on to the subcommand. The
    // catalog's subcommand is optional and the group carries list options of its own, so the
    // checks need both.
    auto catalog = [](const kelt::Args& k) -> const auto& { return must_pick<catalog::Args>(k.command); };
    // Stops at the group as well, since `vellix_version` sits on the tables group and not on its
    // subcommands. The same holds for `columns` and `rows`.
    auto tables = [](const kelt::Args& k) -> const auto& { return must_pick<tables::Args>(k.command); };
    auto columns = [](const kelt::Args& k) -> const auto& { return must_pick<columns::Args>(k.command); };
    auto rows = [](const kelt::Args& k) -> const auto& { return must_pick<rows::Args>(k.command); };
    auto views = [](const kelt::Args& k) -> const auto& { return must_pick<views::Args>(k.command).command; };
    auto jobs = [](const kelt::Args& k) -> const auto& { return must_pick<jobs::Args>(k.command).command; };
    // The checks capture the helpers above by reference, so the table has to be used inside this
    // scope, where the helpers are still alive.
    std::vector<Case> cases = {
        {{"cluster", "provision"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<cluster::ProvisionArgs>(cluster(k));
             EXPECT_FALSE(a.wait);
             // The default is filled in even though --wait is absent, while giving --timeout
             // without --wait is refused in UsageErrors. The rule therefore depends on whether the
             // option was given and not on whether the field holds a value.
             EXPECT_EQ(a.timeout, 600u);
             EXPECT_FALSE(a.size);
             EXPECT_FALSE(a.vellix_version);
         }},
        {{"cluster", "provision", "--wait", "--size", "VLX_10", "--timeout", "+10", "--json"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<cluster::ProvisionArgs>(cluster(k));
             EXPECT_TRUE(a.wait);
             // A leading plus sign is accepted in a number: "+10" reads as 10.
             EXPECT_EQ(a.timeout, 10u);
             EXPECT_EQ(a.size, "VLX_10");
             EXPECT_TRUE(a.output.json);
         }},
        {{"cluster", "status", "--check", "--vellix-version", "2026-01-01"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<cluster::StatusArgs>(cluster(k));
             EXPECT_TRUE(a.check);
             // Here the option is stored on the subcommand's own record. For cluster it has to
             // follow the subcommand, and UsageErrors refuses it between `cluster` and `status`.
             EXPECT_EQ(a.vellix_version, "2026-01-01");
         }},
        {{"catalog"},
         [&](const kelt::Args& k) {
             // With no subcommand the options land in the group's `list_args`, and `command` stays
             // empty. `listing()` hides that difference from callers, as the next two cases show.
             EXPECT_FALSE(catalog(k).command);
             EXPECT_TRUE(catalog(k).list_args.kinds.empty());
         }},
        {{"catalog", "--kind", "table", "--kind", "view", "--include-archived"},
         [&](const kelt::Args& k) {
             EXPECT_FALSE(catalog(k).command);
             // Repeated options pile up in the order given, so `--kind table --kind view` gives
             // Table and then View.
             EXPECT_EQ(catalog(k).list_args.kinds, (std::vector<CatalogKind>{CatalogKind::Table, CatalogKind::View}));
             EXPECT_TRUE(catalog(k).listing().include_archived);
         }},
        {{"catalog", "ls", "--kind", "matview", "--kind", "matview", "--plain"},
         [&](const kelt::Args& k) {
             // An ASSERT inside a lambda leaves just the lambda. It is needed here because the
             // next line dereferences the optional `command`.
             ASSERT_TRUE(catalog(k).command);
             const auto& list = must_pick<catalog::ListArgs>(*catalog(k).command);
             // Duplicates are kept: giving `matview` twice yields two entries, so code that reads
             // `kinds` has to cope with repeats.
             EXPECT_EQ(list.kinds, (std::vector<CatalogKind>{CatalogKind::Matview, CatalogKind::Matview}));
             EXPECT_TRUE(list.output.plain);
             // Comparing addresses proves that `listing()` hands back the subcommand's own record
             // and not a copy or a merge. The two checks after it show that the group's
             // `list_args` stays untouched when the options follow `ls`.
             EXPECT_EQ(&catalog(k).listing(), &list);
             EXPECT_TRUE(catalog(k).list_args.kinds.empty());
             EXPECT_FALSE(catalog(k).list_args.output.plain);
         }},
        {{"tables", "ls", "--json"},
         [&](const kelt::Args& k) { EXPECT_TRUE(must_pick<tables::ListArgs>(tables(k).command).output.json); }},
        {{"tables", "get", "T1", "--vellix-version", "V"},
         [&](const kelt::Args& k) {
             // The option was typed after `get T1` but is stored on the tables group. The two
             // `plan` cases below confirm that its place, before or after the subcommand, makes no
             // difference to the result.
             EXPECT_EQ(tables(k).vellix_version, "V");
             const auto& a = must_pick<tables::GetArgs>(tables(k).command);
             EXPECT_EQ(a.table.table_id, "T1");
             EXPECT_FALSE(a.table.output.json);
             EXPECT_FALSE(a.table.output.plain);
         }},
        {{"tables", "--vellix-version", "V", "plan", "--file", "t.json"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(tables(k).vellix_version, "V");
             EXPECT_EQ(must_pick<tables::PlanArgs>(tables(k).command).file, "t.json");
         }},
        {{"tables", "plan", "--file", "t.json", "--vellix-version", "V"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(tables(k).vellix_version, "V");
             EXPECT_EQ(must_pick<tables::PlanArgs>(tables(k).command).file, "t.json");
         }},
        {{"tables", "apply", "--file", "t.json", "--yes"},
         [&](const kelt::Args& k) { EXPECT_TRUE(must_pick<tables::ApplyArgs>(tables(k).command).yes); }},
        {{"tables", "optimizations", "T", "--plain"},
         [&](const kelt::Args& k) {
             // The output flags of this subcommand sit inside the nested `table` record next to
             // the table ID, while `tables ls` has them directly on its own record.
             EXPECT_TRUE(must_pick<tables::OptimizationsArgs>(tables(k).command).table.output.plain);
         }},
        {{"tables", "ensure-model-view", "T"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(must_pick<tables::EnsureModelViewArgs>(tables(k).command).table.table_id, "T");
         }},
        {{"columns", "optimize", "T", "C"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<columns::OptimizeArgs>(columns(k).command);
             EXPECT_EQ(a.column_id, "C");
             // The default wait is 300 here and in `jobs wait`, against 600 for `cluster
             // provision`, so a change to one of them must not be assumed to cover the others.
             EXPECT_EQ(a.timeout, 300u);
             EXPECT_FALSE(a.wait);
             EXPECT_FALSE(a.dry_run);
         }},
        {{"columns", "optimize", "T", "C", "--wait", "--timeout", "60"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<columns::OptimizeArgs>(columns(k).command).timeout, 60u); }},
        {{"columns", "unoptimize", "T", "C", "--yes"},
         [&](const kelt::Args& k) { EXPECT_TRUE(must_pick<columns::UnoptimizeArgs>(columns(k).command).yes); }},
        {{"columns", "create", "T", "--name", "status", "--title", "Status", "--type", "multi-select", "--option",
          " open = Open ", "--option", "done=Done", "--option", "a=b=c"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<columns::CreateArgs>(columns(k).command);
             EXPECT_EQ(a.column_type, ColumnType::MultiSelect);
             // The word typed is `multi-select`, while the wire name has an underscore.
             // KeltValueSets checks this mapping for the whole column type table.
             EXPECT_EQ(wire_name(a.column_type), "multi_select");
             // --mutability was left out, so this pins the default.
             EXPECT_EQ(a.mutability, ColumnMutability::ReadOnly);
             // Both sides of an option are trimmed, and the split is at the first equals sign. "
             // open = Open " gives "open" and "Open", while "a=b=c" gives "a" and "b=c", so a
             // title may contain an equals sign but a name may not.
             EXPECT_EQ(a.options,
                       (std::vector<shared::ids::SelectOption>{{"open", "Open"}, {"done", "Done"}, {"a", "b=c"}}));
             EXPECT_FALSE(a.related_collection_id);
         }},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "array-relation", "--mutability",
          "read-write", "--related-collection-id", " 0123456789ABCDEF0123456789ABCDEF "},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<columns::CreateArgs>(columns(k).command);
             // The ID is normalised while parsing: outer spaces go, letters become lower case, and
             // the 32 digits are grouped 8-4-4-4-12. Later code sees one spelling whichever form
             // was typed.
             EXPECT_EQ(a.related_collection_id, "01234567-89ab-cdef-0123-456789abcdef");
             EXPECT_EQ(wire_name(a.mutability), "read_write");
             EXPECT_EQ(wire_name(a.column_type), "array_relation");
         }},
        {{"columns", "update", "T", "C", "--title", "New"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<columns::UpdateArgs>(columns(k).command).title, "New"); }},
        {{"columns", "rm", "T", "C", "--vellix-version", "V"},
         [&](const kelt::Args& k) {
             // `rm` is an alias and yields the same DeleteArgs as `delete`. The option typed last
             // still reaches the group.
             EXPECT_EQ(columns(k).vellix_version, "V");
             EXPECT_EQ(must_pick<columns::DeleteArgs>(columns(k).command).table_id, "T");
         }},
        {{"rows", "get", "T", "R", "--view-id", "V", "--json"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<rows::GetArgs>(rows(k).command);
             EXPECT_EQ(a.row_id, "R");
             EXPECT_EQ(a.view_id, "V");
             EXPECT_TRUE(a.output.json);
         }},
        {{"rows", "--vellix-version", "V", "query", "--view-id", "VIEW"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(rows(k).vellix_version, "V");
             const auto& a = must_pick<kelt::rows::QueryArgs>(rows(k).command);
             // A view ID takes the place of the table ID, so the positional argument may be
             // missing here. UsageErrors covers the other two combinations, both given and neither
             // given, which are refused.
             EXPECT_FALSE(a.table_id);
             EXPECT_EQ(a.view_id, "VIEW");
             EXPECT_TRUE(a.columns.empty());
             // No limit is filled in when none is given, so an absent limit can be told from an
             // explicit one.
             EXPECT_FALSE(a.limit);
         }},
        {{"rows", "query", "T", "--columns", "a", "--columns", "b,c", "--limit", "10000", "--offset", "0",
          "--filter-file", "f.json", "--sort-file", "s.json"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<kelt::rows::QueryArgs>(rows(k).command);
             EXPECT_EQ(a.table_id, "T");
             // Commas do not split a value: `--columns a --columns b,c` gives two entries, the
             // second being "b,c" as typed.
             EXPECT_EQ(a.columns, (std::vector<std::string>{"a", "b,c"}));
             // 10000 is the top of the accepted range, and UsageErrors refuses 10001. An offset of
             // 0 is accepted although a limit of 0 is not.
             EXPECT_EQ(a.limit, 10000u);
             EXPECT_EQ(a.offset, 0u);
             EXPECT_EQ(a.filter_file, "f.json");
         }},
        {{"rows", "query", "T", "--all", "--cursor", "c"},
         [&](const kelt::Args& k) {
             // --all goes together with --cursor but not with --limit, as the relation cases in
             // UsageErrors show.
             EXPECT_TRUE(must_pick<kelt::rows::QueryArgs>(rows(k).command).all);
             EXPECT_EQ(must_pick<kelt::rows::QueryArgs>(rows(k).command).cursor, "c");
         }},
        {{"rows", "import", "T", "people.CSV", "--map", " Name = Full name ", "--map", "a=b=c", "--date-format",
          "born=%m/%d/%Y", "--ignore-unmapped", "--dry-run"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<rows::ImportArgs>(rows(k).command);
             EXPECT_EQ(a.file, "people.CSV");
             // Mappings are stored exactly as typed, spaces included, and without being split.
             // This differs from `columns create --option`, which trims and splits while parsing,
             // so whoever reads `mappings` has that work still to do.
             EXPECT_EQ(a.mappings, (std::vector<std::string>{" Name = Full name ", "a=b=c"}));
             EXPECT_EQ(a.date_formats, (std::vector<std::string>{"born=%m/%d/%Y"}));
             EXPECT_TRUE(a.ignore_unmapped);
             EXPECT_TRUE(a.dry_run);
             // The parser does not derive a format from the file name: "people.CSV" leaves the
             // field empty, and the format is set when --input-format is given, as in the next
             // case.
             EXPECT_FALSE(a.input_format);
         }},
        {{"rows", "import", "T", "f", "--input-format", "csv", "--mapping", "m.json"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(must_pick<rows::ImportArgs>(rows(k).command).input_format, InputFormat::Csv);
             EXPECT_EQ(must_pick<rows::ImportArgs>(rows(k).command).mapping, "m.json");
         }},
        {{"sql"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<SqlArgs>(k.command);
             // `sql` with neither a text nor a file is accepted by the parser, so the command has
             // to handle both being empty. Giving both is refused, as UsageErrors shows.
             EXPECT_FALSE(a.sql);
             EXPECT_FALSE(a.file);
             // Unlike the waiting commands, this timeout has no default in the record, so absent
             // and given stay distinct. Given values must lie between 1 and 60.
             EXPECT_FALSE(a.timeout);
         }},
        {{"sql", "-f", "-"}, [&](const kelt::Args& k) { EXPECT_EQ(must_pick<SqlArgs>(k.command).file, "-"); }},
        {{"sql", "select 1", "--timeout", "60"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(must_pick<SqlArgs>(k.command).sql, "select 1");
             EXPECT_EQ(must_pick<SqlArgs>(k.command).timeout, 60u);
         }},
        {{"views", "ls", "--include-archived"},
         [&](const kelt::Args& k) { EXPECT_TRUE(must_pick<views::ListArgs>(views(k)).include_archived); }},
        {{"views", "get", "orders"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<views::GetArgs>(views(k)).id_or_name, "orders"); }},
        {{"views", "plan", "orders"},
         [&](const kelt::Args& k) {
             // As with `sql`, leaving out both sources is not a usage error and reaches the
             // command as two empty fields.
             EXPECT_FALSE(must_pick<views::PlanArgs>(views(k)).sql);
             EXPECT_FALSE(must_pick<views::PlanArgs>(views(k)).file);
         }},
        {{"views", "apply", "orders", "-f", "-", "--title", "Orders"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<views::ApplyArgs>(views(k));
             // A lone "-" is taken as the value of -f and not as an option of its own. The parser
             // passes it on unchanged.
             EXPECT_EQ(a.file, "-");
             EXPECT_EQ(a.title, "Orders");
             EXPECT_FALSE(a.yes);
         }},
        {{"views", "apply", "orders", "--sql", "select 1", "--yes"},
         [&](const kelt::Args& k) { EXPECT_TRUE(must_pick<views::ApplyArgs>(views(k)).yes); }},
        {{"views", "rm", "orders", "--json"},
         [&](const kelt::Args& k) {
             EXPECT_EQ(must_pick<views::DeleteArgs>(views(k)).id_or_name, "orders");
             EXPECT_TRUE(must_pick<views::DeleteArgs>(views(k)).output.json);
         }},
        {{"jobs", "ls", "--status", "failed", "--status", "canceled", "--kind", "sync"},
         [&](const kelt::Args& k) {
             const auto& a = must_pick<jobs::ListArgs>(jobs(k));
             // --status and --kind each collect into their own list, in the order typed, and
             // neither affects the other.
             EXPECT_EQ(a.statuses, (std::vector<JobStatus>{JobStatus::Failed, JobStatus::Canceled}));
             EXPECT_EQ(a.kinds, (std::vector<JobKind>{JobKind::Sync}));
             EXPECT_FALSE(a.limit);
         }},
        {{"jobs", "list", "--limit", "+7"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<jobs::ListArgs>(jobs(k)).limit, 7u); }},
        {{"jobs", "get", "J"}, [&](const kelt::Args& k) { EXPECT_EQ(must_pick<jobs::GetArgs>(jobs(k)).job_id, "J"); }},
        {{"jobs", "wait", "0b1c"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<jobs::WaitArgs>(jobs(k)).timeout, 300u); }},
        {{"jobs", "wait", "0b1c", "--timeout", "5"},
         [&](const kelt::Args& k) { EXPECT_EQ(must_pick<jobs::WaitArgs>(jobs(k)).timeout, 5u); }},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        // The trace lasts until the end of the iteration, so it also labels failures raised inside
        // the row's check, which would otherwise not say which command line they belong to.
        SCOPED_TRACE(line);
        auto p = parse_kelt(c.words);
        // A failed parse ends the whole test, because the check dereferences `p.group`. Rows after
        // the failing one are then not tried.
        ASSERT_TRUE(p.group) << p.error();
        c.check(*p.group);
    }
}

// Each row must be refused while parsing, with exit code 2 and exactly the given message. The
// texts are compared in full, so a change to an option's name, placeholder or range has to be
// repeated here.
TEST_F(KeltArgs, UsageErrors) {
    struct Case {
        // The extra detail of an error is kept apart from its message: for missing arguments
        // `context` holds their names, and for a wrong word it holds the accepted ones. A row that
        // leaves it empty does not have it compared.
        std::vector<std::string> words;
        std::string message;
        std::vector<std::string> context = {};
    };
    // This sentence is the same whichever argument is missing, so these rows need `context` to
    // tell one refusal from another.
    const std::string missing = "the following required arguments were not provided:";
    // In a conflict between two options the one typed first is named first, which is why --json
    // with --plain appears in both orders. A subcommand after the catalog's own options is worded
    // differently, and it is named as `list` even when `ls` was typed. The two limits also differ:
    // -1 fails the range check for `jobs list` but is an invalid digit for `rows query`.
    std::vector<Case> cases = {
        // Relations.
        {{"cluster", "provision", "--timeout", "10"}, missing, {"--wait"}},
        {{"columns", "optimize", "T", "C", "--timeout", "60"}, missing, {"--wait"}},
        {{"columns", "optimize", "T", "C", "--dry-run", "--wait"},
         "the argument '--dry-run' cannot be used with '--wait'"},
        {{"sql", "select 1", "--file", "q.sql"}, "the argument '<SQL>' cannot be used with '--file <FILE>'"},
        {{"views", "plan", "v", "--sql", "select 1", "-f", "q.sql"},
         "the argument '--sql <SQL>' cannot be used with '--file <FILE>'"},
        {{"rows", "query", "T", "--view-id", "V"},
         "the argument '<TABLE_ID>' cannot be used with '--view-id <VIEW_ID>'"},
        {{"rows", "query"}, missing, {"<TABLE_ID>"}},
        {{"rows", "query", "T", "--cursor", "c", "--offset", "5"},
         "the argument '--cursor <CURSOR>' cannot be used with '--offset <OFFSET>'"},
        {{"rows", "query", "T", "--all", "--limit", "10"},
         "the argument '--all' cannot be used with '--limit <LIMIT>'"},
        {{"rows", "query", "T", "--query", "{}", "--filter-file", "f"},
         "the argument '--query <JSON>' cannot be used with '--filter-file <PATH>'"},
        {{"rows", "query", "T", "--query-file", "q", "--sort-file", "s"},
         "the argument '--query-file <PATH>' cannot be used with '--sort-file <PATH>'"},
        {{"tables", "get", "T", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"tables", "get", "T", "--plain", "--json"}, "the argument '--plain' cannot be used with '--json'"},
        {{"tables", "list", "--json", "--json"}, "the argument '--json' cannot be used multiple times"},
        {{"catalog", "--include-archived", "list"}, "the subcommand 'list' cannot be used with '--include-archived'"},
        {{"catalog", "--kind", "table", "ls"}, "the subcommand 'list' cannot be used with '--kind <KINDS>'"},
        // Missing arguments and subcommands; options in the wrong place.
        {{"tables", "get"}, missing, {"<TABLE_ID>"}},
        {{"tables", "plan"}, missing, {"--file <PATH>"}},
        {{"rows", "get", "T"}, missing, {"<ROW_ID>"}},
        {{"rows", "import", "T"}, missing, {"<FILE>"}},
        {{"jobs", "get"}, missing, {"<JOB_ID>"}},
        {{"views", "get"}, missing, {"<ID_OR_NAME>"}},
        {{"columns", "create", "T", "--name", "n", "--title", "t"}, missing, {"--type <COLUMN_TYPE>"}},
        {{"columns", "update", "T", "C"}, missing, {"--title <TITLE>"}},
        {{"tables", "--vellix-version", "V"}, "'vlx kelt tables' requires a subcommand but one was not provided"},
        {{"tables", "--json", "list"}, "unexpected argument '--json' found"},
        {{"cluster", "--vellix-version", "V", "status"}, "unexpected argument '--vellix-version' found"},
        {{"views", "--vellix-version", "V", "list"}, "unexpected argument '--vellix-version' found"},
        {{"rows", "import", "T", "f.csv", "--json"}, "unexpected argument '--json' found"},
        {{"views", "plan", "v", "--yes"}, "unexpected argument '--yes' found"},
        {{"views", "get", "v", "--include-archived"}, "unexpected argument '--include-archived' found"},
        // Values.
        {{"cluster", "provision", "--wait", "--timeout", "0"},
         "invalid value '0' for '--timeout <TIMEOUT>': 0 is below the minimum of 1"},
        {{"columns", "optimize", "T", "C", "--wait", "--timeout", "0"},
         "invalid value '0' for '--timeout <TIMEOUT>': 0 is below the minimum of 1"},
        {{"sql", "--timeout", "61"}, "invalid value '61' for '--timeout <TIMEOUT>': 61 is not in the range 1 to 60"},
        {{"jobs", "list", "--limit", "51"}, "invalid value '51' for '--limit <LIMIT>': 51 is not in the range 1 to 50"},
        {{"jobs", "list", "--limit", "0"}, "invalid value '0' for '--limit <LIMIT>': 0 is not in the range 1 to 50"},
        {{"jobs", "list", "--limit=-1"}, "invalid value '-1' for '--limit <LIMIT>': -1 is not in the range 1 to 50"},
        {{"jobs", "list", "--limit=99999999999999999999"},
         "invalid value '99999999999999999999' for '--limit <LIMIT>': number too large to fit in target type"},
        {{"rows", "query", "T", "--limit=-1"},
         "invalid value '-1' for '--limit <LIMIT>': invalid digit found in string"},
        {{"rows", "query", "T", "--limit", "10001"},
         "invalid value '10001' for '--limit <LIMIT>': 10001 is not in the range 1 to 10000"},
        {{"rows", "query", "T", "--limit", "0"},
         "invalid value '0' for '--limit <LIMIT>': 0 is not in the range 1 to 10000"},
        {{"rows", "query", "T", "--offset", "abc"},
         "invalid value 'abc' for '--offset <OFFSET>': invalid digit found in string"},
        {{"rows", "query", "T", "--offset="},
         "invalid value '' for '--offset <OFFSET>': cannot parse integer from empty string"},
        {{"tables", "plan", "--file="}, "invalid value '' for '--file <PATH>': a path cannot be empty"},
        {{"rows", "import", "T", ""}, "invalid value '' for '<FILE>': a path cannot be empty"},
        {{"catalog", "--kind", "Table"},
         "invalid value 'Table' for '--kind <KINDS>'",
         {"[possible values: table, view, matview]"}},
        {{"catalog", "list", "--kind", "table,view"},
         "invalid value 'table,view' for '--kind <KINDS>'",
         {"[possible values: table, view, matview]"}},
        {{"catalog", "--kind", ""},
         "invalid value '' for '--kind <KINDS>'",
         {"[possible values: table, view, matview]"}},
        {{"jobs", "list", "--status", "cancelled"},
         "invalid value 'cancelled' for '--status <STATUSES>'",
         {"[possible values: queued, running, succeeded, failed, canceled]"}},
        {{"jobs", "list", "--kind", "table-index"},
         "invalid value 'table-index' for '--kind <KINDS>'",
         {"[possible values: table_index, derived_backfill, provision_storage, sync]"}},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "multi_select"},
         "invalid value 'multi_select' for '--type <COLUMN_TYPE>'",
         {"[possible values: text, number, checkbox, date, timestamp, select, multi-select, person, relation, json, "
          "array-text, array-number, array-checkbox, array-date, array-timestamp, array-person, array-relation]"}},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "text", "--mutability", "read_only"},
         "invalid value 'read_only' for '--mutability <MUTABILITY>'",
         {"[possible values: read-only, read-write]"}},
        {{"rows", "import", "T", "f", "--input-format", "CSV"},
         "invalid value 'CSV' for '--input-format <INPUT_FORMAT>'",
         {"[possible values: csv]"}},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "select", "--option", "open"},
         "invalid value 'open' for '--option <NAME=TITLE>': select options must use the stable-name=Display title "
         "format"},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "select", "--option", " = Open"},
         "invalid value ' = Open' for '--option <NAME=TITLE>': select option names and titles cannot be empty"},
        {{"columns", "create", "T", "--name", "n", "--title", "t", "--type", "relation", "--related-collection-id",
          "00000000000000000000000000000000"},
         "invalid value '00000000000000000000000000000000' for '--related-collection-id <COLLECTION_ID>': Invalid "
         "collection ID `00000000000000000000000000000000`. Expected a non-nil UUID."},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        auto p = parse_kelt(c.words);
        // These are EXPECT checks, so one wrong row does not stop the rest, in contrast to the
        // loop in CommandLinesReadIntoKeltCommand, which needs a parsed record to go on.
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError);
        EXPECT_EQ(p.outcome.exit_code(), 2);
        EXPECT_EQ(p.error(), c.message);
        // Testing `error` first keeps the dereference below valid when a command line was accepted
        // or failed in another way. A new row has to fill in `context` if its detail matters.
        if (!c.context.empty() && p.outcome.error) {
            EXPECT_EQ(p.outcome.error->context, c.context);
        }
    }

    // A word close to an accepted one is suggested.
    auto near = parse_kelt({"jobs", "list", "--status", "cancelled"});
    // The suggestion is checked apart from the table because the rows have no field for it.
    // "cancelled" is one letter longer than the accepted "canceled".
    ASSERT_TRUE(near.outcome.error);
    EXPECT_EQ(near.outcome.error->tip, "a similar value exists: 'canceled'");
}

// The variable must reach the version field wherever the record keeps it: on the group, on the
// subcommand, or for the catalog in either of two places. A value on the command line has to win
// over it.
TEST_F(KeltArgs, ApiVersionFromTheEnvironment) {
    env_.set("VELLIX_API_VERSION", "2026-03-11");
    // The result is an owned string and not a reference, since the parsed record is gone once the
    // lambda returns.
    auto version_of = [](std::vector<std::string> words) -> std::optional<std::string> {
        auto p = parse_kelt(std::move(words));
        if (!p.group) {
            // ADD_FAILURE is used because an ASSERT macro returns without a value and cannot stand
            // in a lambda that returns one. It also keeps a failed parse from passing as the "no
            // version" answer that the last check expects.
            ADD_FAILURE() << p.error();
            return std::nullopt;
        }
        // The return type is spelled out so that the branches agree on one type, whichever group
        // the visit meets.
        return test::visit_whichever(p.group->command, [](const auto& group) -> std::optional<std::string> {
            using G = std::decay_t<decltype(group)>;
            // Which branch is compiled is settled for each group type on its own, so a group
            // without the field does not break the build. Groups such as tables, which hold the
            // option themselves, are answered here without looking at the subcommand.
            if constexpr (requires { group.vellix_version; }) {
                return group.vellix_version;
            } else if constexpr (std::is_same_v<G, catalog::Args>) {
                // `listing()` covers both `catalog` and `catalog list`, so the optional subcommand
                // needs no separate handling.
                return group.listing().vellix_version;
            } else {
                // What remains are groups that leave the option to their subcommands, such as
                // views. Each subcommand type visited here needs a `vellix_version` field for this
                // to compile.
                return test::visit_whichever(group.command, [](const auto& leaf) { return leaf.vellix_version; });
            }
        });
    };
    // The checks down to `cluster sizes` touch each of the eight groups, with the catalog taken
    // both bare and with `list`.
    EXPECT_EQ(version_of({"tables", "list"}), "2026-03-11");
    EXPECT_EQ(version_of({"columns", "rm", "T", "C"}), "2026-03-11");
    EXPECT_EQ(version_of({"rows", "query", "T"}), "2026-03-11");
    EXPECT_EQ(version_of({"catalog"}), "2026-03-11");
    EXPECT_EQ(version_of({"catalog", "list"}), "2026-03-11");
    EXPECT_EQ(version_of({"sql", "select 1"}), "2026-03-11");
    EXPECT_EQ(version_of({"views", "list"}), "2026-03-11");
    EXPECT_EQ(version_of({"jobs", "wait", "J"}), "2026-03-11");
    EXPECT_EQ(version_of({"cluster", "sizes"}), "2026-03-11");
    // Typed before the subcommand on a group that holds the option, "X" replaces the value from
    // the environment. The next check does the same for an option held by the subcommand.
    EXPECT_EQ(version_of({"tables", "--vellix-version", "X", "list"}), "X");
    EXPECT_EQ(version_of({"views", "get", "v", "--vellix-version", "X"}), "X");

    // With the variable gone and no option given, the field must be empty, which shows that the
    // parser has no built-in version to fall back on.
    env_.unset("VELLIX_API_VERSION");
    EXPECT_EQ(version_of({"jobs", "list"}), std::nullopt);
}

// The tree built by `build_cli_command` is inspected directly for names, aliases and help texts,
// while the first part goes through a real parse to check the outcome and the exit code.
TEST_F(KeltArgs, GroupsAndHelp) {
    // A group given nothing shows its short help on standard error; with an
    // option but no subcommand it is a usage error (see UsageErrors).
    for (std::string group : {"cluster", "tables", "columns", "rows", "views", "jobs"}) {
        // `catalog` and `sql` are left out of the list because both parse without further words,
        // as the first test shows.
        auto p = parse_kelt({group});
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::HelpOnEmpty) << group;
        // Help shown for an empty group counts as a failed call and exits with 2, the same as a
        // usage error, while the asked-for help further down exits with 0.
        EXPECT_EQ(p.outcome.exit_code(), 2);
        // The temporary tree lives until this check has been evaluated, which is long enough to
        // compare the text. The rendered help has to open with the group's own description.
        EXPECT_TRUE(p.outcome.text.starts_with(build_cli_command({"kelt"}).find_path({"kelt", group})->get_about()))
            << p.outcome.text;
    }
    auto jobs_help = parse_kelt({"jobs", "--help"});
    EXPECT_EQ(jobs_help.outcome.kind, cli::Outcome::Kind::Help);
    EXPECT_EQ(jobs_help.outcome.exit_code(), 0);

    // One tree serves the rest of the test. The helpers below capture it by reference and follow
    // pointers that `find_path` returns, so it has to outlive them.
    cli::Command tree = build_cli_command({"kelt"});
    // Paths start below `vlx`, at "kelt". The result of `find_path` is dereferenced at once, so a
    // path has to name an existing command.
    auto help = [&](std::initializer_list<std::string_view> path, cli::HelpKind kind) {
        return cli::render_help(*tree.find_path(path), kind);
    };
    // Builds one label per subcommand with its aliases attached, so a single comparison covers
    // names, order and aliases.
    auto commands_of = [&](std::initializer_list<std::string_view> path) {
        std::vector<std::string> names;
        for (const auto& sub : tree.find_path(path)->subcommands()) {
            std::string label = sub->name();
            // A visible alias is joined with "|" and a hidden one with "~": `list` with a visible
            // `ls` becomes "list|ls". A hidden alias would show up as "~" and fail the comparison,
            // so it cannot slip in unnoticed.
            for (const auto& alias : sub->aliases()) label += (alias.visible ? "|" : "~") + alias.name;
            names.push_back(label);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    // The order is part of the check. Completion expects the same order for an empty word, with
    // "help" added at the end.
    EXPECT_EQ(commands_of({"kelt"}),
              (Names{"cluster", "catalog", "tables", "columns", "rows", "sql", "views", "jobs"}));
    EXPECT_EQ(commands_of({"kelt", "cluster"}), (Names{"provision", "status", "sizes"}));
    EXPECT_EQ(commands_of({"kelt", "catalog"}), (Names{"list|ls"}));
    EXPECT_EQ(commands_of({"kelt", "tables"}),
              (Names{"list|ls", "get", "optimizations", "plan", "apply", "ensure-model-view"}));
    EXPECT_EQ(commands_of({"kelt", "columns"}), (Names{"optimize", "unoptimize", "create", "update", "delete|rm"}));
    EXPECT_EQ(commands_of({"kelt", "rows"}), (Names{"get", "query", "import"}));
    EXPECT_EQ(commands_of({"kelt", "views"}), (Names{"list|ls", "get", "plan", "apply", "delete|rm"}));
    EXPECT_EQ(commands_of({"kelt", "jobs"}), (Names{"list|ls", "get", "wait"}));

    // After-help blocks are long help only.
    std::string plan_short = help({"kelt", "tables", "plan"}, cli::HelpKind::Short);
    // The short help must leave the block out but still point to --help, or a reader of the short
    // form would not learn that more exists.
    EXPECT_EQ(plan_short.find("Table Declaration Format:"), std::string::npos);
    EXPECT_NE(plan_short.find("Print help (see more with '--help')"), std::string::npos);
    std::string plan_long = help({"kelt", "tables", "plan"}, cli::HelpKind::Long);
    // The escape sequences switch bold and underline on for the heading and off after it.
    // Including the line breaks on both sides pins the heading to a line of its own, directly
    // above its text.
    EXPECT_NE(plan_long.find("\n\x1b[1;4mTable Declaration Format:\x1b[0m\n  --file is a JSON object"),
              std::string::npos);
    // The environment block comes last, after one blank line, and the rendered help adds a single
    // line break at its end.
    EXPECT_TRUE(plan_long.ends_with("\n\n" + kelt::env_block() + "\n"));
    // `plan` and `apply` read the same kind of file, so their blocks must stay identical. The
    // catalog gets the same treatment below, as its options work with and without `list`.
    EXPECT_EQ(tree.find_path({"kelt", "tables", "apply"})->get_after_long_help(),
              tree.find_path({"kelt", "tables", "plan"})->get_after_long_help());
    EXPECT_EQ(tree.find_path({"kelt", "catalog"})->get_after_long_help(),
              tree.find_path({"kelt", "catalog", "list"})->get_after_long_help());

    const std::string paragraph = "A model view syncs the whole table into a Vellix database.";
    std::string model_long = help({"kelt", "tables", "ensure-model-view"}, cli::HelpKind::Long);
    // The long help opens with the one-line description, then a blank line, then the extra
    // paragraph. The next check makes sure that the short help drops the paragraph.
    EXPECT_TRUE(model_long.starts_with("Make sure a table has a model view, and print its ID\n\n" + paragraph));
    EXPECT_EQ(help({"kelt", "tables", "ensure-model-view"}, cli::HelpKind::Short).find(paragraph), std::string::npos);

    // Usage lines: the catalog's options or a subcommand; the group option of tables.
    EXPECT_EQ(cli::usage_line(*tree.find_path({"kelt", "catalog"})),
              "vlx kelt catalog [OPTIONS]\n       vlx kelt catalog <COMMAND>");
    // The table ID is in square brackets because --view-id can replace it, although the parser
    // refuses a call that has neither.
    EXPECT_EQ(cli::usage_line(*tree.find_path({"kelt", "rows", "query"})), "vlx kelt rows query [OPTIONS] [TABLE_ID]");
    // Styling is stripped so that the option and its description can be matched as one run of
    // text. The option belongs to the tables group but has to appear in the help of `list`, where
    // users may type it too.
    std::string list_help = strip_ansi_escapes(help({"kelt", "tables", "list"}, cli::HelpKind::Short));
    EXPECT_NE(
        list_help.find("--vellix-version <VERSION>  Override the Vellix-Version header [env: VELLIX_API_VERSION]"),
        std::string::npos)
        << list_help;
    std::string jobs_list = help({"kelt", "jobs", "list"}, cli::HelpKind::Short);
    EXPECT_NE(jobs_list.find("Filter by job kind (repeatable) [possible values: table_index, derived_backfill, "
                             "provision_storage, sync]"),
              std::string::npos);
}

TEST_F(KeltArgs, HelpBlocksByteForByte) {
    cli::Command tree = build_cli_command({"kelt"});
    // Written out in full here and not taken from `kelt::env_block()`, so that an accidental
    // change to the shared block is caught. It has no line break at the end, since the blocks
    // below append it as their last part.
    const std::string env =
        "\x1b[1;4mEnvironment Variables:\x1b[0m\n"
        "  VELLIX_API_BASE_URL         Base URL for Kelt requests (default varies by --env)\n"
        "  VELLIX_API_TOKEN            API token for authentication (overrides keychain)\n"
        "  VELLIX_API_VERSION          Override the Vellix-Version header (same as --vellix-version)\n"
        "  VELLIX_CLI_EXPERIMENTS      Experiments to enable; set to kelt to enable this alpha (overrides user "
        "config)\n"
        "  VELLIX_ENV                  Environment to target: local, dev, stg, prod (same as --env)\n"
        "  VELLIX_KEYRING              Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of "
        "the OS keychain\n"
        "  VELLIX_WORKERS_CONFIG_FILE  Path to workers.json config file (same as --workers-config-file)\n"
        "  VELLIX_WORKSPACE_ID         Workspace ID to operate on (overrides config default)";
    // Reads the stored block and not the rendered help, so the comparisons do not depend on how
    // the rest of the help page is laid out.
    auto after = [&](std::initializer_list<std::string_view> path) {
        return tree.find_path(path)->get_after_long_help();
    };
    // These commands have no section of their own, so their whole block must equal the environment
    // text. Giving one of them a section means moving it out of this list.
    for (auto path : std::vector<std::vector<std::string>>{{"cluster", "sizes"},
                                                           {"tables", "ensure-model-view"},
                                                           {"columns", "update"},
                                                           {"rows", "get"},
                                                           {"views", "list"},
                                                           {"views", "get"},
                                                           {"views", "plan"},
                                                           {"views", "apply"},
                                                           {"views", "delete"}}) {
        EXPECT_EQ(after({"kelt", path[0], path[1]}), env) << path[0] << " " << path[1];
    }
    // A command's own section comes first, with one blank line between it and the environment
    // text.
    EXPECT_EQ(after({"kelt", "cluster", "status"}),
              "\x1b[1;4mStatuses:\x1b[0m\n"
              "  not_provisioned  Kelt storage has not been created for this workspace\n"
              "  provisioning     Storage is being created\n"
              "  ready            Storage is available\n"
              "  failed           Provisioning failed\n"
              "\n"
              "  --check exits non-zero unless the status is ready. The status is still\n"
              "  written to stdout, so a script can read it and branch on the exit code.\n"
              "\n" +
                  env);
    // The column optimisation blocks keep their headings plain.
    EXPECT_EQ(after({"kelt", "columns", "unoptimize"}),
              "Confirmation:\n"
              "  Removes only the column optimization indexes, preserving column data and\n"
              "  unrelated indexes. Use --yes to skip confirmation. Repeating is safe.\n"
              "\n" +
                  env);
    // For this longer block just the headings are checked. The first has no line break before it,
    // and the other two must follow a blank line, which pins the spacing between sections but
    // leaves the wording free.
    std::string optimize = after({"kelt", "columns", "optimize"});
    for (const char* heading : {"Response:\n", "\n\nCoverage:\n", "\n\nExecution:\n"})
        EXPECT_NE(optimize.find(heading), std::string::npos) << heading;
    // These headings carry the bold and underline codes, unlike those of the optimisation commands
    // above.
    std::string create = after({"kelt", "columns", "create"});
    for (const char* heading :
         {"Names and Titles:", "Select Options:", "Mutability:", "Related Collection:", "Retries:"})
        EXPECT_NE(create.find(std::string("\x1b[1;4m") + heading + "\x1b[0m\n"), std::string::npos) << heading;
    // The line breaks around each text make sure that whole lines match, including their
    // indentation.
    std::string import = after({"kelt", "rows", "import"});
    EXPECT_NE(import.find("\n  relation  lowercase hyphenated non-nil Vellix block UUID\n"), std::string::npos);
    EXPECT_NE(import.find("\n  Formats are strftime strings (e.g. %m/%d/%Y) and apply only to date\n"),
              std::string::npos);
}

TEST_F(KeltArgs, Completion) {
    cli::Command tree = build_cli_command({"kelt"});
    // The last word is the one being completed, and an empty string stands for a word not yet
    // begun. The index is worked out after the two leading words go in: `offered({""})` completes
    // word 2 of "vlx", "kelt", "".
    auto offered = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"vlx", "kelt"});
        std::vector<std::string> values;
        for (const auto& c : cli::complete(tree, words, words.size() - 1, std::nullopt)) values.push_back(c.value);
        return values;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(offered({""}),
              (Names{"cluster", "catalog", "tables", "columns", "rows", "sql", "views", "jobs", "help"}));
    // Both `list` and its alias `ls` start with "l", but just the main name is offered.
    EXPECT_EQ(offered({"catalog", "l"}), (Names{"list"}));
    // Once the catalog has an option of its own, `list` is no longer offered, in step with the
    // parser, which refuses that combination.
    EXPECT_EQ(offered({"catalog", "--kind", "table", "l"}), Names{});
    EXPECT_EQ(offered({"catalog", "--kind", "m"}), (Names{"matview"}));
    EXPECT_EQ(offered({"jobs", "list", "--status", "c"}), (Names{"canceled"}));
    // Values are matched by prefix: "array-t" fits array-text and array-timestamp but not the
    // other array types.
    EXPECT_EQ(offered({"columns", "create", "T", "--type", "array-t"}), (Names{"array-text", "array-timestamp"}));
    EXPECT_EQ(offered({"columns", "create", "T", "--mutability", ""}), (Names{"read-only", "read-write"}));
    // The option is offered after `list` although the tables group holds it. The views group has
    // no such option, so the next check expects nothing there.
    EXPECT_EQ(offered({"tables", "list", "--vellix"}), (Names{"--vellix-version"}));
    EXPECT_EQ(offered({"views", "--vellix"}), Names{});
}

TEST(KeltValueSets, WordsAndWireNames) {
    // The command line uses hyphens where the wire uses underscores.
    for (const auto& t : COLUMN_TYPES) {
        // The expected wire name is built from the word itself, so "array-relation" must map to
        // "array_relation". A new column type is covered by this loop without a row of its own.
        std::string wire(t.word);
        for (char& c : wire)
            if (c == '-') c = '_';
        EXPECT_EQ(wire_name(t.value), wire);
        EXPECT_EQ(word(t.value), t.word);
    }
    // The count guards against a type dropping out of the table, which the loop above would not
    // notice. It matches the list in UsageErrors: ten plain types and seven array types.
    EXPECT_EQ(COLUMN_TYPES.size(), 17u);
    EXPECT_EQ(wire_name(ColumnMutability::ReadOnly), "read_only");
    EXPECT_EQ(word(ColumnMutability::ReadWrite), "read-write");
    // Job kinds use the wire spelling on the command line too: UsageErrors refuses `table-index`
    // and lists `table_index`. The rule about hyphens therefore holds for column types and
    // mutability but not here.
    EXPECT_EQ(wire_name(JobKind::DerivedBackfill), "derived_backfill");
    EXPECT_EQ(wire_name(JobStatus::Canceled), "canceled");
    EXPECT_EQ(wire_name(CatalogKind::Matview), "matview");
    EXPECT_EQ(word(InputFormat::Csv), "csv");
}

// Calls the two value parsers directly, which allows edge cases that would be awkward to tell
// apart through a whole command line.
TEST(SelectOptionsAndNumbers, ParseAndRefuse) {
    struct Case {
        std::string text;
        // An empty `value` means that the text must be refused, and `message` then holds the
        // expected reason.
        std::optional<shared::ids::SelectOption> value;
        std::string message = {};
    };
    const std::string format = "select options must use the stable-name=Display title format";
    const std::string empty = "select option names and titles cannot be empty";
    // Outer white space is trimmed, including the wide space U+3000, while the two spaces inside
    // "In  progress" stay. The equals sign is looked for first: "name=" has one and fails for its
    // empty title, whereas an empty text has none and fails for its format.
    std::vector<Case> cases = {
        {"high=High", shared::ids::SelectOption{"high", "High"}},
        {"\t open \u3000= In  progress\n", shared::ids::SelectOption{"open", "In  progress"}},
        {"a=b=c", shared::ids::SelectOption{"a", "b=c"}},
        {"name=", std::nullopt, empty},
        {"=Title", std::nullopt, empty},
        {" = ", std::nullopt, empty},
        {"no equals", std::nullopt, format},
        {"", std::nullopt, format},
    };
    for (const auto& c : cases) {
        auto r = shared::ids::parse_select_option(c.text);
        // Stops the test when success and expectation differ, because the lines below read either
        // the value or the message according to what was expected. The number checks further down
        // are then skipped too.
        ASSERT_EQ(r.ok(), c.value.has_value()) << c.text;
        if (c.value) {
            EXPECT_EQ(r.value(), *c.value);
        } else EXPECT_EQ(r.message(), c.message);
    }

    // The same layout as Case, for whole numbers: an empty `value` stands for a refusal.
    struct Signed {
        std::string text;
        std::optional<std::int64_t> value;
        std::string message = {};
    };
    // The limits of a signed 64-bit number are accepted and the next number beyond each is
    // refused, with its own message for too large and too small. Unlike select options, numbers
    // are not trimmed, so "1 " fails on its space. A lone "-" counts as an invalid digit and not
    // as empty.
    std::vector<Signed> numbers = {
        {"+7", 7},
        {"-1", -1},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt, "number too large to fit in target type"},
        {"-9223372036854775809", std::nullopt, "number too small to fit in target type"},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"-", std::nullopt, "invalid digit found in string"},
        {"1 ", std::nullopt, "invalid digit found in string"},
        {"1_000", std::nullopt, "invalid digit found in string"},
    };
    for (const auto& n : numbers) {
        auto r = shared::ids::parse_signed(n.text);
        // As above, the result has to match the expectation before its value or message is read.
        ASSERT_EQ(r.ok(), n.value.has_value()) << n.text;
        if (n.value) {
            EXPECT_EQ(r.value(), *n.value);
        } else EXPECT_EQ(r.message(), n.message) << n.text;
    }
}

}  // namespace
}  // namespace vlx
