// Answers of the public API in every JSON shape, read as the commands have always read them member
// by member: a whole answer that is not an object (null, a string, a number, an array) has no
// members, a list element that is not an object is an empty entry, an array is never a record in
// short form, and of repeated keys the last wins. Each row runs one command against one shaped
// answer and checks its exit status, its output and the requests it sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "e2e/public_commands.h"

namespace vlx::test {
namespace {

// Expected when the whole answer to "files list" is null, a string, a number or an array: no
// "results" can be found and the command ends with status 5. An object whose list holds
// [null,"x",5] does have "results" and passes with status 0, so this text belongs to the outer
// shape alone.
const std::string kNoResults = "error: File uploads list response did not include `results`.\n";
// Also the first half of kSkillUploadFailed, so a change of wording here changes what "skills
// upload" is expected to print too. It must stay defined above that constant, because the
// constants of one file are initialised from top to bottom.
const std::string kNoUploadId = "error: Create file upload response did not include an `id`.\n";
const std::string kNoMarkdown = "error: Page markdown response did not include `markdown`.\n";
const std::string kNoProperties = "error: Page response did not include `properties`.\n";
// Goes with a single request: without an id there is no task to ask about. The progress line
// stands first because the intents are read before the answer is looked at.
const std::string kNoTaskId =
    "Reading intents from intents.json...\nerror: Malformed response from the Vellix-as-Code submit: missing task id\n";
// The id in this text tells the repeated keys apart: for {"id":"t0","id":"t1"} a command that took
// the first value would print t0 and fail its row. kApplied and kNoTaskStatus begin with this
// constant and must follow it.
const std::string kTaskWaiting = "Reading intents from intents.json...\nSubmitted task t1. Waiting for completion...\n";
// Goes to the error stream in plain and in JSON mode, so standard output is empty in the one and
// holds just kAppliedJson in the other. "<home>" is written where the path of the run's home
// directory would be.
const std::string kApplied = kTaskWaiting + "✔ Applied to workspace " + kPublicWorkspace +
                             ". Created: no new records. State 'default' written to <home>/vellix/vellix-as-code/"
                             "prod/" +
                             kPublicWorkspace + "/default.json\n";
// The first piece is wrapped in std::string because two string literals cannot be added with +.
// The empty createdRecordCounts is the counterpart of "no new records" in kApplied.
const std::string kAppliedJson = std::string("{\n  \"createdRecordCounts\": {},\n") +
                                 "  \"resourceIdToResourcePointers\": {\n    \"S\": {\n      \"id\": \"s-1\",\n" +
                                 "      \"spaceId\": \"ws\",\n      \"type\": \"space\"\n    }\n  },\n" +
                                 "  \"stateFile\": \"<home>/vellix/vellix-as-code/prod/" + kPublicWorkspace +
                                 "/default.json\"\n}\n";
// The page as it looks one level down in the object that "pages get --json" prints: members
// indented by four spaces, the closing brace by two, the first brace not at all since it follows
// the key. The rows add the outer brace and the line end themselves.
const std::string kPageJson = "{\n    \"id\": \"p1\",\n    \"object\": \"page\",\n    \"properties\": {}\n  }";
const std::string kNoTaskStatus = kTaskWaiting + "error: Vellix-as-Code task t1 returned a response without a status\n";
const std::string kNoPageId = "error: Create page response did not include an `id`.\n";
// Comes with status 1, not 5: an answer that is not an object reads as a database with an empty
// list. A list with an entry that has no ID is another case, with its own message and status 5.
// For the same shapes "datasources resolve" prints nothing and succeeds.
const std::string kNoDataSources = std::string("error: Database `") + kPublicDatabase +
                                   "` has no data sources.\n  hint: Open the database in Vellix and confirm it "
                                   "contains a table.\n";
// The error of "files create" followed by a hint that names the archive. The failing rows stop
// after three requests, while the row whose last id is fu-1 goes on to seven.
const std::string kSkillUploadFailed =
    kNoUploadId + "  hint: The failure occurred while uploading `skill-files.zip`.\n";
const std::string kNoMadePageId = "error: Page response did not include an ID.\n";
// Also expected when "results" is there but its entry is an array holding the block's ID: an array
// is not read as a record, so no ID is found in it.
const std::string kNoBlockId = "error: Could not read the new custom block ID from the append response.\n";
// The same text stands in each sample row, also where the input's results hold one or two entries,
// so the count is not the length of that list.
const std::string kSampled = "✔ Wrote - (0 row(s)).\n";
// Left open after the "results" key, so that a row completes it with its own list and the closing
// brace, for example with "[]}" for an answer that is not an object. The joined text is the
// seventh value of the sample rows.
const std::string kSampleInput = R"({"name":"Q3","properties":{"Name":{"id":"title","type":"title"}},"results":)";

std::vector<PublicShapeRow> rows() {
    const std::string page(kPublicPage), ds(kPublicDataSource);
    // One complete entry of a query answer. In the bare array [[entry],true,"c9"] it must print
    // nothing and cause no further request: two are sent, as for null. In the last "results" of an
    // object the same entry prints p1.
    const std::string query_page = R"({"object":"page","id":"p1","properties":{}})";
    // One line of four fields separated by tabs: block key, definition, page and link. Its row
    // repeats "id" with "a" first, so the page in the third field shows that the last one was
    // taken.
    const std::string made = std::string("chart\t") + kPublicDefinition + "\t" + kPublicPage + "\thttps://v.test/p\n";
    // In the append form the third field is the block instead of the page, and the link carries a
    // fragment. The fragment is typed out here while the field comes from kPublicBlock, so
    // changing that constant does not change the fragment.
    const std::string appended = std::string("chart\t") + kPublicDefinition + "\t" + kPublicBlock +
                                 "\thttps://v.test/P-x#cccccccc111142228333444444444444\n";
    return {
        {"files list", "null", 5, "", kNoResults, 1},
        {"files list", R"("x")", 5, "", kNoResults, 1},
        {"files list", "5", 5, "", kNoResults, 1},
        {"files list", R"([{"id":"u1"}])", 5, "", kNoResults, 1},
        {"files list", R"({"results":[null,"x",5]})", 0, "\t\t\t\t\t\n\t\t\t\t\t\n\t\t\t\t\t\n", "", 1},
        {"files list", R"({"results":[],"results":[{"id":"u1","id":"u2"}]})", 0, "u2\t\t\t\t\t\n", "", 1},
        {"files list", R"({"results":[{"id":"u1\u0007","id":"u2"}]})", 0, "u2\t\t\t\t\t\n", "", 1},
        {"files list --json", R"({"results":[null,"x",5]})", 0, "[\n  null,\n  \"x\",\n  5\n]\n", "", 1},
        {"files list --json", R"({"results":[{"id":"u1","id":"u2"}]})", 0, "[\n  {\n    \"id\": \"u2\"\n  }\n]\n", "",
         1},
        {"files get", "null", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"("x")", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", "5", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"([{"id":"u1"}])", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"({"id":"u1","id":"u2"})", 0, "u2\t\t\t\t\t\t\n", "", 1},
        // A check looks only at the value that is used.
        {"files get", R"({"id":"u1\u0007","id":"u2"})", 0, "u2\t\t\t\t\t\t\n", "", 1},
        {"files get --json", R"("x")", 0, "\"x\"\n", "", 1},
        {"files create", R"("fu-1")", 5, "", kNoUploadId, 1},
        {"files create", "null", 5, "", kNoUploadId, 1},
        {"files create", "5", 5, "", kNoUploadId, 1},
        {"files create", R"(["fu-1"])", 5, "", kNoUploadId, 1},
        {"files create", R"({"id":"a","id":"fu-1"})", 0, "fu-1\t\tuploaded\t\t\t\t\n", "", 3},
        {"files create", R"({"id":"..","id":"fu-1"})", 0, "fu-1\t\tuploaded\t\t\t\t\n", "", 3},
        {"files create: completed", R"("x")", 0, "\t\t\t\t\t\t\n", "", 3},
        {"files create: completed", R"(["fu-1","uploaded"])", 0, "\t\t\t\t\t\t\n", "", 3},
        {"datasources resolve", "null", 0, "", "", 1},
        {"datasources resolve", R"("x")", 0, "", "", 1},
        {"datasources resolve", "5", 0, "", "", 1},
        {"datasources resolve", R"([[{"id":"ds-a","name":"A"}]])", 0, "", "", 1},
        {"datasources resolve", R"({"data_sources":[1,null,"x",["ds-a","A"]]})", 0, "\t\n\t\n\t\n\t\n", "", 1},
        {"datasources resolve", R"({"data_sources":[],"data_sources":[{"id":"d1","name":"N","name":"M"}]})", 0,
         "d1\tM\n", "", 1},
        {"datasources resolve", R"({"data_sources":5,"data_sources":[{"id":7,"id":"d1","name":"N"}]})", 0, "d1\tN\n",
         "", 1},
        {"datasources resolve", R"({"data_sources":[{"id":"a\u0007","id":"d1"}]})", 0, "d1\t\n", "", 1},
        // Printed IDs are as they came, dot segments and slashes included.
        {"datasources resolve", R"({"data_sources":[{"id":".."},{"id":"ds#1/x","name":"N"}]})", 0, "..\t\nds#1/x\tN\n",
         "", 1},
        {"datasources resolve --json", R"({"data_sources":[1]})", 0,
         std::string("{\n  \"data_sources\": [\n    {\n      \"id\": \"\",\n      \"name\": \"\"\n    }\n  ],\n"
                     "  \"database_id\": \"") +
             kPublicDatabase + "\"\n}\n",
         "", 1},
        {"datasources query", R"("x")", 0, "", "", 2},
        {"datasources query", "null", 0, "", "", 2},
        {"datasources query", "5", 0, "", "", 2},
        {"datasources query", "[[" + query_page + R"(],true,"c9"])", 0, "", "", 2},
        {"datasources query", R"({"results":[1,null]})", 0, "\n\n", "", 2},
        {"datasources query", R"({"results":[],"results":[)" + query_page + R"(],"has_more":true,"has_more":false})", 0,
         "p1\n", "", 2},
        {"datasources query",
         R"({"results":5,"results":[{"object":"page","id":"p1","properties":{}}],"next_cursor":5,"next_cursor":null})",
         0, "p1\n", "", 2},
        // The only data source of a database goes into the next paths as one segment.
        {"datasources query: database", R"({"data_sources":[{"id":"ds#1/x","name":"N"}]})", 0, "p1\n", "", 4},
        {"datasources query: database", R"({"data_sources":[{"id":"..","id":"ds#1/x"}]})", 0, "p1\n", "", 4},
        {"datasources query: database", R"({"data_sources":[{"id":".."}]})", 5, "",
         "error: The service answered an invalid data source ID `..`.\n", 2},
        {"datasources query --json", R"("x")", 0,
         "{\n  \"has_more\": false,\n  \"next_cursor\": null,\n  \"results\": []\n}\n", "", 2},
        {"pages create", R"("p2")", 0, "\n", "", 1},
        {"pages create", "null", 0, "\n", "", 1},
        {"pages create", "5", 0, "\n", "", 1},
        {"pages create", R"(["p2"])", 0, "\n", "", 1},
        {"pages create", R"({"id":"p1","id":"p2"})", 0, "p2\n", "", 1},
        {"pages create", R"({"id":[1],"id":"p2"})", 0, "p2\n", "", 1},
        {"pages edit", R"("p2")", 0, "\n", "", 1},
        {"pages edit", "null", 0, "\n", "", 1},
        {"pages edit", "5", 0, "\n", "", 1},
        {"pages edit", R"(["p2"])", 0, "\n", "", 1},
        {"pages edit", R"({"id":"p2","id":7})", 0, "\n", "", 1},
        {"pages edit in the editor", R"("cur")", 0, "p1\n", "", 2, ""},
        {"pages edit in the editor", "null", 0, "p1\n", "", 2, ""},
        {"pages edit in the editor", "5", 0, "p1\n", "", 2, ""},
        {"pages edit in the editor", R"(["cur"])", 0, "p1\n", "", 2, ""},
        {"pages edit in the editor", R"({"markdown":"a","markdown":"b"})", 0, "p1\n", "", 2, "b"},
        {"pages get: markdown", R"("m")", 5, "", kNoMarkdown, 2},
        {"pages get: markdown", "null", 5, "", kNoMarkdown, 2},
        {"pages get: markdown", "5", 5, "", kNoMarkdown, 2},
        {"pages get: markdown", R"(["m"])", 5, "", kNoMarkdown, 2},
        {"pages get: markdown", R"({"markdown":"a","markdown":"b"})", 0, "---\n{}\n---\n\nb", "", 2},
        // JSON mode prints both answers as they came, of repeated keys the last.
        {"pages get --json", R"("m")", 0, "{\n  \"markdown\": \"m\",\n  \"page\": " + kPageJson + "\n}\n", "", 2},
        {"pages get --json", R"({"markdown":"a","markdown":"b","x":{"y":1,"y":2}})", 0,
         "{\n  \"markdown\": {\n    \"markdown\": \"b\",\n    \"x\": {\n      \"y\": 2\n    }\n  },\n  \"page\": " +
             kPageJson + "\n}\n",
         "", 2},
        {"pages get: page", R"("x")", 5, "", kNoProperties, 2},
        {"pages get: page", "null", 5, "", kNoProperties, 2},
        {"pages get: page", "5", 5, "", kNoProperties, 2},
        {"pages get: page", R"([{"properties":{}}])", 5, "", kNoProperties, 2},
        {"pages get: page", R"({"properties":{"Name":{"type":"title","title":[null,5,{"plain_text":"T"}]}}})", 0,
         "---\nName: T\n---\n\nbody", "", 2},
        {"pages get: page", R"({"properties":{},"properties":{"A":{"type":"checkbox","checkbox":true}}})", 0,
         "---\nA: true\n---\n\nbody", "", 2},
        {"vellix-as-code apply: submit", R"("t1")", 5, "", kNoTaskId, 1},
        {"vellix-as-code apply: submit", "null", 5, "", kNoTaskId, 1},
        {"vellix-as-code apply: submit", "5", 5, "", kNoTaskId, 1},
        {"vellix-as-code apply: submit", R"(["t1"])", 5, "", kNoTaskId, 1},
        {"vellix-as-code apply: submit", R"({"id":"t0","id":"t1"})", 0, "", kApplied, 2},
        {"vellix-as-code apply: submit", R"({"id":"..","id":"t1"})", 0, "", kApplied, 2},
        {"vellix-as-code apply --json", R"({"id":"t0","id":"t1"})", 0, kAppliedJson, kApplied, 2},
        {"vellix-as-code apply: task", R"("succeeded")", 5, "", kNoTaskStatus, 2},
        {"vellix-as-code apply: task", "null", 5, "", kNoTaskStatus, 2},
        {"vellix-as-code apply: task", "5", 5, "", kNoTaskStatus, 2},
        {"vellix-as-code apply: task", R"(["succeeded"])", 5, "", kNoTaskStatus, 2},
        {"vellix-as-code apply: task", R"({"status":"failed","error":["c","m"]})", 5, "",
         kTaskWaiting + "error: Vellix-as-Code task t1 failed: [\"c\",\"m\"]\n", 2},
        {"vellix-as-code apply: task", R"({"status":"running","status":"failed","error":{"code":"a","code":"b"}})", 5,
         "", kTaskWaiting + "error: Vellix-as-Code task t1 failed: b\n", 2},
        {"skills create: page", R"("x")", 5, "", kNoPageId, 3},
        {"skills create: page", "null", 5, "", kNoPageId, 3},
        {"skills create: page", "5", 5, "", kNoPageId, 3},
        {"skills create: page", "[\"" + page + "\"]", 5, "", kNoPageId, 3},
        {"skills create: page", R"({"id":"a","id":")" + page + "\"}", 0, page + "\n", "", 3},
        {"skills create: page", R"({"id":"..","id":")" + page + "\"}", 0, page + "\n", "", 3},
        {"skills create --json", R"({"id":"a","id":")" + page + R"(","p":[{"q":1,"q":2}]})", 0,
         "{\n  \"id\": \"" + page + "\",\n  \"p\": [\n    {\n      \"q\": 2\n    }\n  ]\n}\n", "", 3},
        {"skills create: database", "null", 1, "", kNoDataSources, 1},
        {"skills create: database", R"("x")", 1, "", kNoDataSources, 1},
        {"skills create: database", "5", 1, "", kNoDataSources, 1},
        {"skills create: database", R"([[{"id":")" + ds + R"(","name":"Skills"}]])", 1, "", kNoDataSources, 1},
        // An entry that is no object names no data source, which is never fetched.
        {"skills create: database", R"({"data_sources":[[")" + ds + R"(","Skills"]]})", 5, "",
         "error: The service answered a data source without an ID.\n", 1},
        {"skills create: database", R"({"data_sources":[],"data_sources":[{"id":")" + ds + "\"}]}", 0, page + "\n", "",
         3},
        // The check looks only at the ID that is used.
        {"skills create: database", R"({"data_sources":[{"id":"..","id":")" + ds + "\"}]}", 0, page + "\n", "", 3},
        {"skills create: database", R"({"data_sources":[{"id":"a\u0007","id":")" + ds + "\"}]}", 0, page + "\n", "", 3},
        {"skills upload", R"("x")", 5, "", kSkillUploadFailed, 3},
        {"skills upload", "null", 5, "", kSkillUploadFailed, 3},
        {"skills upload", "5", 5, "", kSkillUploadFailed, 3},
        {"skills upload", R"(["fu-1"])", 5, "", kSkillUploadFailed, 3},
        {"skills upload", R"({"id":"a","id":"fu-1"})", 0, page + "\n", "", 7},
        {"skills download", "null", 5, "", kNoMarkdown, 3},
        {"skills download", R"("x")", 5, "", kNoMarkdown, 3},
        {"skills download", "5", 5, "", kNoMarkdown, 3},
        {"skills download", R"(["x"])", 5, "", kNoMarkdown, 3},
        {"skills download", R"({"markdown":"a","markdown":"b"})", 0, "", "✔ Downloaded skill to out/pdf-tools\n", 3},
        {"workers customblocks make: page", R"("x")", 5, "", kNoMadePageId, 2},
        {"workers customblocks make: page", "null", 5, "", kNoMadePageId, 2},
        {"workers customblocks make: page", "5", 5, "", kNoMadePageId, 2},
        {"workers customblocks make: page", "[\"" + page + R"(","https://v.test/p"])", 5, "", kNoMadePageId, 2},
        {"workers customblocks make: page",
         R"({"id":"a","id":")" + page + R"(","url":"https://v.test/p","custom_page":{}})", 0, made, "", 2},
        {"workers customblocks make: append", R"("x")", 5, "", kNoBlockId, 2},
        {"workers customblocks make: append", "null", 5, "", kNoBlockId, 2},
        {"workers customblocks make: append", "5", 5, "", kNoBlockId, 2},
        {"workers customblocks make: append", "[[{\"id\":\"" + std::string(kPublicBlock) + "\"}]]", 5, "", kNoBlockId,
         2},
        {"workers customblocks make: append", "{\"results\":[[\"" + std::string(kPublicBlock) + "\"]]}", 5, "",
         kNoBlockId, 2},
        {"workers customblocks make: append",
         R"({"results":[],"results":[{"id":"x","id":")" + std::string(kPublicBlock) + "\"}]}", 0, appended, "", 2},
        {"workers customblocks sample", R"("x")", 0, "", kSampled, 2, kSampleInput + "[]}"},
        {"workers customblocks sample", "null", 0, "", kSampled, 2, kSampleInput + "[]}"},
        {"workers customblocks sample", "5", 0, "", kSampled, 2, kSampleInput + "[]}"},
        {"workers customblocks sample", R"([[{"id":"r1"}],true,"c9"])", 0, "", kSampled, 2, kSampleInput + "[]}"},
        {"workers customblocks sample", R"({"results":[null,"x"]})", 0, "", kSampled, 2,
         kSampleInput + "[null,\"x\"]}"},
        {"workers customblocks sample", R"({"results":[{"id":"r0"}],"results":[{"id":"r1"}]})", 0, "", kSampled, 2,
         kSampleInput + "[{\"id\":\"r1\"}]}"},
    };
}

// One test covers the whole table, so a new shape needs a row and no new test. The same row also
// reaches kShapeRows below, since both use what rows() returns.
TEST(AnswerShapes, EveryShapeIsReadAsTheCommandsAlwaysReadIt) { expect_public_shape_rows(rows()); }

// Nothing else in this file reads this object; creating it is what hands the table over under
// AnswerShapes. It is given a function and not a finished list, and the lines come from the same
// rows() that the test uses.
const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), public_commands()); });

}  // namespace
}  // namespace vlx::test
