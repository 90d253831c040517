// Answers of the public API in every JSON shape, read as the commands have always read them member
// by member: a whole answer that is not an object (null, a string, a number, an array) has no
// members, a list element that is not an object is an empty entry, an array is never a record in
// short form, and of repeated keys the last wins. Each row runs one command against one shaped
// answer and checks its exit status, its output and the requests it sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "e2e/shaped_runs.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkspace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kDatabase = "22222222-2222-4222-8222-222222222222";
constexpr const char* kDataSource = "44444444-4444-4444-8444-444444444444";
constexpr const char* kPage = "33333333-3333-4333-8333-333333333333";
constexpr const char* kDefinition = "d0d0d0d0-1111-4222-8333-444444444444";
constexpr const char* kBlock = "cccccccc-1111-4222-8333-444444444444";
constexpr const char* kWorker = "55555555-5555-4555-8555-555555555555";

constexpr const char* kSkillMd =
    "---\nname: pdf-tools\ndescription: Fill in PDF forms.\nlicense: MIT\n---\n\n# PDF tools\n\nUse it.\n";

// Stands in for npx: the sample converter reads its input and answers an empty sample.
constexpr const char* kConverter =
    "#!/bin/sh\nif [ \"$3\" = convert ]; then /bin/cat > \"$FAKE_INPUT\"; echo '{\"rows\":[],\"schema\":{}}'; fi\n";
// An editor that keeps what it was shown and leaves new text.
constexpr const char* kEditor = "#!/bin/sh\nfor f; do :; done\ncp \"$f\" \"$EDITOR_SEEN\"\nprintf 'typed' > \"$f\"\n";

std::string data_source_body() {
    return R"({"object":"data_source","title":[{"plain_text":"Team skills"}],"properties":{)"
           R"("Name":{"id":"title","type":"title"},"Description":{"id":"desc","type":"rich_text"},)"
           R"("Files":{"id":"files","type":"files"}}})";
}

std::string skill_page() {
    return std::string(R"({"object":"page","id":")") + kPage +
           R"(","parent":{"type":"data_source_id","data_source_id":")" + kDataSource +
           R"("},"properties":{"Name":{"id":"title","type":"title","title":[{"plain_text":"pdf-tools"}]},)"
           R"("Description":{"id":"desc","type":"rich_text","rich_text":[{"plain_text":"Fill"}]},)"
           R"("Files":{"id":"files","type":"files","files":[]}}})";
}

constexpr const char* kSucceeded = R"({"status":"succeeded","result":{"object":"infra_as_code_result",
    "resourceIdToResourcePointers":{"S":{"type":"space","id":"s-1","spaceId":"ws"}},"createdRecordCounts":{}}})";

const std::map<std::string, ShapedCommand>& commands() {
    const std::string db(kDatabase), ds(kDataSource), page(kPage), definition(kDefinition), block(kBlock);
    const std::string page_path = "/v1/pages/" + page, query_path = "/v1/data_sources/" + ds + "/query";
    // The worker's capabilities of the custom-block commands come from the internal API.
    const std::string capabilities =
        std::string(R"({"capabilities":[{"_tag":"custom_block","key":"chart","state":{"definitionId":")") +
        kDefinition + "\"}}]}";
    static const std::map<std::string, ShapedCommand> all = {
        {"files list", {{"files", "list"}, "", {}, "GET /v1/file_uploads", {"GET /v1/file_uploads"}}},
        {"files list --json", {{"files", "list", "--json"}, "", {}, "GET /v1/file_uploads", {"GET /v1/file_uploads"}}},
        {"files get", {{"files", "get", "u1"}, "", {}, "GET /v1/file_uploads/u1", {"GET /v1/file_uploads/u1"}}},
        {"files get --json",
         {{"files", "get", "u1", "--json"}, "", {}, "GET /v1/file_uploads/u1", {"GET /v1/file_uploads/u1"}}},
        {"files create",
         {{"files", "create"},
          "",
          {{"POST", "/v1/file_uploads/fu-1/send", "{}"},
           {"POST", "/v1/file_uploads/fu-1/complete", R"({"id":"fu-1","status":"uploaded"})"}},
          "POST /v1/file_uploads",
          {"POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send", "POST /v1/file_uploads/fu-1/complete"},
          "hello"}},
        {"files create: completed",
         {{"files", "create"},
          "",
          {{"POST", "/v1/file_uploads", R"({"id":"fu-1"})"}, {"POST", "/v1/file_uploads/fu-1/send", "{}"}},
          "POST /v1/file_uploads/fu-1/complete",
          {"POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send", "POST /v1/file_uploads/fu-1/complete"},
          "hello"}},
        {"datasources resolve",
         {{"datasources", "resolve", db}, "", {}, "GET /v1/databases/" + db, {"GET /v1/databases/" + db}}},
        {"datasources resolve --json",
         {{"datasources", "resolve", db, "--json"}, "", {}, "GET /v1/databases/" + db, {"GET /v1/databases/" + db}}},
        {"datasources query",
         {{"datasources", "query", ds},
          "",
          {{"GET", "/v1/data_sources/" + ds, R"({"object":"data_source","properties":{}})"}},
          "POST " + query_path,
          {"GET /v1/data_sources/" + ds, "POST " + query_path}}},
        {"datasources query --json",
         {{"datasources", "query", ds, "--json"},
          "",
          {{"GET", "/v1/data_sources/" + ds, R"({"object":"data_source","properties":{}})"}},
          "POST " + query_path,
          {"GET /v1/data_sources/" + ds, "POST " + query_path}}},
        {"pages create",
         {{"pages", "create", "--content", "x", "--plain"}, "", {}, "POST /v1/pages", {"POST /v1/pages"}}},
        {"pages edit",
         {{"pages", "edit", "p1", "--content", "x", "--plain"},
          "",
          {},
          "PATCH /v1/pages/p1/markdown",
          {"PATCH /v1/pages/p1/markdown"}}},
        {"pages edit in the editor",
         {{"pages", "edit", "p1", "--plain"},
          "",
          {{"PATCH", "/v1/pages/p1/markdown", R"({"id":"p1"})"}},
          "GET /v1/pages/p1/markdown",
          {"GET /v1/pages/p1/markdown", "PATCH /v1/pages/p1/markdown"},
          std::nullopt,
          true,
          "seen"}},
        {"pages get: markdown",
         {{"pages", "get", "p1"},
          "",
          {{"GET", "/v1/pages/p1", R"({"object":"page","id":"p1","properties":{}})"}},
          "GET /v1/pages/p1/markdown",
          {"GET /v1/pages/p1/markdown", "GET /v1/pages/p1"}}},
        {"pages get: page",
         {{"pages", "get", "p1"},
          "",
          {{"GET", "/v1/pages/p1/markdown", R"({"markdown":"body"})"}},
          "GET /v1/pages/p1",
          {"GET /v1/pages/p1/markdown", "GET /v1/pages/p1"}}},
        {"vellix-as-code apply: submit",
         {{"vellix-as-code", "apply", "intents.json"},
          "",
          {{"GET", "/v1/async_tasks/t1", kSucceeded}},
          "POST /v1/infra_as_code",
          {"POST /v1/infra_as_code", "GET /v1/async_tasks/t1"}}},
        {"vellix-as-code apply: task",
         {{"vellix-as-code", "apply", "intents.json"},
          "",
          {{"POST", "/v1/infra_as_code", R"({"id":"t1"})"}},
          "GET /v1/async_tasks/t1",
          {"POST /v1/infra_as_code", "GET /v1/async_tasks/t1"}}},
        {"skills create: page",
         {{"skills", "create", db, "pdf-tools"},
          "",
          {{"GET", "/v1/databases/" + db, R"({"data_sources":[{"id":")" + ds + R"(","name":"Skills"}]})"},
           {"GET", "/v1/data_sources/" + ds, data_source_body()}},
          "POST /v1/pages",
          {"GET /v1/databases/" + db, "GET /v1/data_sources/" + ds, "POST /v1/pages"}}},
        {"skills create: database",
         {{"skills", "create", db, "pdf-tools"},
          "",
          {{"GET", "/v1/data_sources/" + ds, data_source_body()},
           {"POST", "/v1/pages", R"({"object":"page","id":")" + page + "\"}"}},
          "GET /v1/databases/" + db,
          {"GET /v1/databases/" + db, "GET /v1/data_sources/" + ds, "POST /v1/pages"}}},
        {"skills upload",
         {{"skills", "upload", "linked/pdf-tools"},
          "",
          {{"GET", page_path, skill_page()},
           {"GET", "/v1/data_sources/" + ds, data_source_body()},
           {"POST", "/v1/file_uploads/fu-1/send", R"({"id":"fu-1"})"},
           {"POST", "/v1/file_uploads/fu-1/complete", "{}"},
           {"PATCH", page_path + "/markdown", R"({"object":"page_markdown"})"},
           {"PATCH", page_path, R"({"object":"page","id":")" + page + "\"}"}},
          "POST /v1/file_uploads",
          {"GET " + page_path, "GET /v1/data_sources/" + ds, "POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send",
           "POST /v1/file_uploads/fu-1/complete", "PATCH " + page_path + "/markdown", "PATCH " + page_path}}},
        {"skills download",
         {{"skills", "download", page, "out"},
          "",
          {{"GET", page_path, skill_page()}, {"GET", "/v1/data_sources/" + ds, data_source_body()}},
          "GET " + page_path + "/markdown",
          {"GET " + page_path, "GET /v1/data_sources/" + ds, "GET " + page_path + "/markdown"}}},
        {"workers customblocks make: page",
         {{"workers", "customblocks", "make", "--plain"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", "/v1/custom_block_definitions/" + definition, R"({"manifest":{"name":"Sales"}})"}},
          "POST /v1/pages",
          {"GET /v1/custom_block_definitions/" + definition, "POST /v1/pages"}}},
        {"workers customblocks make: append",
         {{"workers", "customblocks", "make", "--target", page, "--plain"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", page_path, R"({"id":")" + page + R"(","url":"https://v.test/P-x"})"}},
          "PATCH /v1/blocks/" + page + "/children",
          {"GET " + page_path, "PATCH /v1/blocks/" + page + "/children"}}},
        {"workers customblocks sample",
         {{"workers", "customblocks", "sample", ds, "--out", "-"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", "/v1/data_sources/" + ds,
            R"({"title":[{"plain_text":"Q3"}],"properties":{"Name":{"id":"title","type":"title"}}})"}},
          "POST " + query_path,
          {"GET /v1/data_sources/" + ds, "POST " + query_path},
          std::nullopt,
          false,
          "convert-input.json"}},
    };
    return all;
}

struct ShapeRow {
    std::string command;  // a key of commands()
    std::string answer;   // the body of its shaped route
    int exit_code;
    std::string out;
    std::string err;
    std::size_t sent;                                // how many of the command's requests it sends
    std::optional<std::string> file = std::nullopt;  // the command's file afterwards
    std::vector<std::string> requests_instead = {};  // the requests, where they are not a prefix of the command's
};

const std::string kNoResults = "error: File uploads list response did not include `results`.\n";
const std::string kNoUploadId = "error: Create file upload response did not include an `id`.\n";
const std::string kNoMarkdown = "error: Page markdown response did not include `markdown`.\n";
const std::string kNoProperties = "error: Page response did not include `properties`.\n";
const std::string kNoTaskId =
    "Reading intents from intents.json...\nerror: Malformed response from the Vellix-as-Code submit: missing task id\n";
const std::string kTaskWaiting = "Reading intents from intents.json...\nSubmitted task t1. Waiting for completion...\n";
const std::string kApplied = kTaskWaiting + "✔ Applied to workspace " + kWorkspace +
                             ". Created: no new records. State 'default' written to <home>/vellix/vellix-as-code/"
                             "prod/" +
                             kWorkspace + "/default.json\n";
const std::string kNoTaskStatus = kTaskWaiting + "error: Vellix-as-Code task t1 returned a response without a status\n";
const std::string kNoPageId = "error: Create page response did not include an `id`.\n";
const std::string kNoDataSources = std::string("error: Database `") + kDatabase +
                                   "` has no data sources.\n  hint: Open the database in Vellix and confirm it "
                                   "contains a table.\n";
const std::string kSkillUploadFailed =
    kNoUploadId + "  hint: The failure occurred while uploading `skill-files.zip`.\n";
const std::string kNoMadePageId = "error: Page response did not include an ID.\n";
const std::string kNoBlockId = "error: Could not read the new custom block ID from the append response.\n";
const std::string kSampled = "✔ Wrote - (0 row(s)).\n";
const std::string kSampleInput = R"({"name":"Q3","properties":{"Name":{"id":"title","type":"title"}},"results":)";

std::vector<ShapeRow> rows() {
    const std::string page(kPage), ds(kDataSource);
    const std::string query_page = R"({"object":"page","id":"p1","properties":{}})";
    const std::string made = std::string("chart\t") + kDefinition + "\t" + kPage + "\thttps://v.test/p\n";
    const std::string appended = std::string("chart\t") + kDefinition + "\t" + kBlock +
                                 "\thttps://v.test/P-x#cccccccc111142228333444444444444\n";
    return {
        {"files list", "null", 5, "", kNoResults, 1},
        {"files list", R"("x")", 5, "", kNoResults, 1},
        {"files list", "5", 5, "", kNoResults, 1},
        {"files list", R"([{"id":"u1"}])", 5, "", kNoResults, 1},
        {"files list", R"({"results":[null,"x",5]})", 0, "\t\t\t\t\t\n\t\t\t\t\t\n\t\t\t\t\t\n", "", 1},
        {"files list", R"({"results":[],"results":[{"id":"u1","id":"u2"}]})", 0, "u2\t\t\t\t\t\n", "", 1},
        {"files list --json", R"({"results":[null,"x",5]})", 0, "[\n  null,\n  \"x\",\n  5\n]\n", "", 1},
        {"files list --json", R"({"results":[{"id":"u1","id":"u2"}]})", 0, "[\n  {\n    \"id\": \"u2\"\n  }\n]\n", "",
         1},
        {"files get", "null", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"("x")", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", "5", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"([{"id":"u1"}])", 0, "\t\t\t\t\t\t\n", "", 1},
        {"files get", R"({"id":"u1","id":"u2"})", 0, "u2\t\t\t\t\t\t\n", "", 1},
        {"files get --json", R"("x")", 0, "\"x\"\n", "", 1},
        {"files create", R"("fu-1")", 5, "", kNoUploadId, 1},
        {"files create", "null", 5, "", kNoUploadId, 1},
        {"files create", "5", 5, "", kNoUploadId, 1},
        {"files create", R"(["fu-1"])", 5, "", kNoUploadId, 1},
        {"files create", R"({"id":"a","id":"fu-1"})", 0, "fu-1\t\tuploaded\t\t\t\t\n", "", 3},
        {"files create: completed", R"("x")", 0, "\t\t\t\t\t\t\n", "", 3},
        {"files create: completed", R"(["fu-1","uploaded"])", 0, "\t\t\t\t\t\t\n", "", 3},
        {"datasources resolve", "null", 0, "", "", 1},
        {"datasources resolve", R"("x")", 0, "", "", 1},
        {"datasources resolve", "5", 0, "", "", 1},
        {"datasources resolve", R"([[{"id":"ds-a","name":"A"}]])", 0, "", "", 1},
        {"datasources resolve", R"({"data_sources":[1,null,"x",["ds-a","A"]]})", 0, "\t\n\t\n\t\n\t\n", "", 1},
        {"datasources resolve", R"({"data_sources":[],"data_sources":[{"id":"d1","name":"N","name":"M"}]})", 0,
         "d1\tM\n", "", 1},
        {"datasources resolve --json", R"({"data_sources":[1]})", 0,
         std::string("{\n  \"data_sources\": [\n    {\n      \"id\": \"\",\n      \"name\": \"\"\n    }\n  ],\n"
                     "  \"database_id\": \"") +
             kDatabase + "\"\n}\n",
         "", 1},
        {"datasources query", R"("x")", 0, "", "", 2},
        {"datasources query", "null", 0, "", "", 2},
        {"datasources query", "5", 0, "", "", 2},
        {"datasources query", "[[" + query_page + R"(],true,"c9"])", 0, "", "", 2},
        {"datasources query", R"({"results":[1,null]})", 0, "\n\n", "", 2},
        {"datasources query", R"({"results":[],"results":[)" + query_page + R"(],"has_more":true,"has_more":false})", 0,
         "p1\n", "", 2},
        {"datasources query --json", R"("x")", 0,
         "{\n  \"has_more\": false,\n  \"next_cursor\": null,\n  \"results\": []\n}\n", "", 2},
        {"pages create", R"("p2")", 0, "\n", "", 1},
        {"pages create", "null", 0, "\n", "", 1},
        {"pages create", "5", 0, "\n", "", 1},
        {"pages create", R"(["p2"])", 0, "\n", "", 1},
        {"pages create", R"({"id":"p1","id":"p2"})", 0, "p2\n", "", 1},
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
        {"skills create: database", "null", 1, "", kNoDataSources, 1},
        {"skills create: database", R"("x")", 1, "", kNoDataSources, 1},
        {"skills create: database", "5", 1, "", kNoDataSources, 1},
        {"skills create: database", R"([[{"id":")" + ds + R"(","name":"Skills"}]])", 1, "", kNoDataSources, 1},
        // An entry that is no object names no data source, which is never fetched.
        {"skills create: database", R"({"data_sources":[[")" + ds + R"(","Skills"]]})", 5, "",
         "error: The service answered a data source without an ID.\n", 1},
        {"skills create: database", R"({"data_sources":[],"data_sources":[{"id":")" + ds + "\"}]}", 0, page + "\n", "",
         3},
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
        {"workers customblocks make: append", "[[{\"id\":\"" + std::string(kBlock) + "\"}]]", 5, "", kNoBlockId, 2},
        {"workers customblocks make: append", "{\"results\":[[\"" + std::string(kBlock) + "\"]]}", 5, "", kNoBlockId,
         2},
        {"workers customblocks make: append",
         R"({"results":[],"results":[{"id":"x","id":")" + std::string(kBlock) + "\"}]}", 0, appended, "", 2},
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

// One home per row: the working directory with a skill, a linked skill and the intents, a worker
// project, the fake converter and editor.
void prepare(const TempHome& home) {
    home.write("work/pdf-tools/SKILL.md", kSkillMd);
    std::string linked(kSkillMd);
    linked.insert(linked.find("license:"), std::string("vellix_page_id: ") + kPage + "\n");
    home.write("work/linked/pdf-tools/SKILL.md", linked);
    home.write("work/linked/pdf-tools/scripts/run.py", "print('hi')\n");
    home.write("work/intents.json", R"({"intents":[{"type":"space","resourceId":"S"}]})");
    home.write("proj/workers.json",
               std::string(R"({"version":"1","environment":"prod","workerId":")") + kWorker + "\"}");
    home.write("proj/package.json", "{}");
    home.write("bin/npx", kConverter);
    home.write("bin/editor", kEditor);
    fs::permissions(home.root() / "bin/npx", fs::perms::owner_all);
    fs::permissions(home.root() / "bin/editor", fs::perms::owner_all);
    fs::create_directories(home.root() / "tmp");
}

TEST(AnswerShapes, EveryShapeIsReadAsTheCommandsAlwaysReadIt) {
    ShapedRuns runs(prepare);
    const std::vector<ShapeRow> table = rows();
    for (const ShapeRow& row : table) {
        const std::size_t i = runs.add(commands().at(row.command), row.answer);
        RunOptions& o = runs.options(i);
        o.env["VELLIX_CLI_EXPERIMENTS"] = "skills";
        o.env["FAKE_INPUT"] = (runs.home(i).root() / "convert-input.json").string();
        o.env["EDITOR"] = (runs.home(i).root() / "bin/editor").string();
        o.env["EDITOR_SEEN"] = (runs.home(i).root() / "seen").string();
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ShapeRow& row = table[i];
        const ShapedCommand& command = commands().at(row.command);
        const RunResult& r = results[i];
        SCOPED_TRACE(row.command + " answered " + row.answer);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(runs.with_home(i, r.err), row.err);
        std::vector<std::string> expected = row.requests_instead;
        if (expected.empty())
            expected.assign(
                command.requests.begin(),
                command.requests.begin() + static_cast<std::ptrdiff_t>(std::min(row.sent, command.requests.size())));
        std::vector<std::string> sent;
        for (const std::string& request : runs.sent(i))
            if (!request.starts_with("POST /api/v3/")) sent.push_back(request);
        EXPECT_EQ(sent, expected);
        if (row.file) {
            EXPECT_EQ(runs.home(i).exists(command.file) ? runs.home(i).read(command.file) : "<none>", *row.file);
        }
    }
}

const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), commands()); });

}  // namespace
}  // namespace vlx::test
