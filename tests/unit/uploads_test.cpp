// The upload records.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/uploads.h"
#include "records/workers.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;

// Each row pairs a JSON text with either the compact JSON written back from the parsed record or
// "error: " and the message. Columns count from 1 and point at the last byte read, so they pin
// where parsing stops as well as why.
TEST(UploadRecords, UploadTargetsAndFieldMaps) {
    // The shared prefix is 20 bytes long, so the value of fields starts at column 21: a null there
    // ends at column 24, while a sequence is refused at its opening bracket, column 21.
    const std::string head = R"({"url":"u","fields":)";
    // A key repeated inside the fields map keeps its last value, but a repeated record field is an
    // error. An absent manifestUpload reads as null in an object, yet the array form needs all
    // three elements.
    expect_cases<UpdateWorkerResponse>({
        {head + "{}}", R"({"url":"u","fields":{},"manifestUpload":null})"},
        {head + R"({"k":"x","k":"y"},"manifestUpload":null})",
         R"({"url":"u","fields":{"k":"y"},"manifestUpload":null})"},
        {head + "null}", "error: invalid type: null, expected a map at line 1 column 24"},
        {head + "[]}", "error: invalid type: sequence, expected a map at line 1 column 21"},
        {head + R"({"k":1}})", "error: invalid type: integer `1`, expected a string at line 1 column 26"},
        {head + R"({},"fields":{}})", "error: duplicate field `fields` at line 1 column 31"},
        {head + R"({},"manifestUpload":{"url":"m"}})", "error: missing field `fields` at line 1 column 51"},
        {head + R"({},"manifestUpload":{"url":"m","fields":{"a":"b"}}})",
         R"({"url":"u","fields":{},"manifestUpload":{"url":"m","fields":{"a":"b"}}})"},
        {R"(["u",{},null])", R"({"url":"u","fields":{},"manifestUpload":null})"},
        {R"(["u",{}])",
         "error: invalid length 2, expected struct UpdateWorkerResponse with 3 elements at line 1 column 8"},
    });
    // The inner worker object is checked at its own closing brace, column 69, before url and
    // fields are read.
    expect_cases<CreateWorkerResponse>({
        {R"({"worker":{"workerId":"w","name":"n","createdAt":"c","updatedAt":"u"},"url":"u","fields":{}})",
         "error: missing field `spaceId` at line 1 column 69"},
    });
    expect_cases<TemplateWorkerResponse>({
        {R"({"result":{"ok":false,"workerId":"w"}})", R"({"result":{"ok":false,"workerId":"w"}})"},
        {R"({"result":{"ok":"true","workerId":"w"}})",
         "error: invalid type: string \"true\", expected a boolean at line 1 column 22"},
        {R"({"result":{"workerId":"w"}})", "error: missing field `ok` at line 1 column 26"},
    });
}

TEST(UploadRecords, RequestBodies) {
    EXPECT_EQ(body(WorkerIdRequest{"abc"}), R"({"workerId":"abc"})");
    EXPECT_EQ(body(RenameWorkerRequest{"abc", "New name"}), R"({"workerId":"abc","name":"New name"})");
    EXPECT_EQ(body(CreateWorkerRequest{"my-worker", UPLOAD_TYPE_SOURCE}),
              R"({"name":"my-worker","uploadType":"source"})");
    EXPECT_EQ(body(UpdateWorkerRequest{"w", UPLOAD_TYPE_BUNDLE}), R"({"workerId":"w","uploadType":"bundle"})");
    EXPECT_EQ(body(BuildWorkerRequest{"w", true}), R"({"workerId":"w","stream":true})");
    // An absent run ID drops its key instead of writing null, while a false flag is still written.
    EXPECT_EQ(body(FetchAndSaveCapabilitiesRequest{"w", std::nullopt, true}),
              R"({"workerId":"w","markDeploymentComplete":true})");
    EXPECT_EQ(body(FetchAndSaveCapabilitiesRequest{"w", "run-1", false}),
              R"({"workerId":"w","deployRunId":"run-1","markDeploymentComplete":false})");
}

}  // namespace
}  // namespace vlx
