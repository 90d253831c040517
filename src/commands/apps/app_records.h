// Replies of appsCreateApp and appsCreateBuild, read while `apps deploy`
// creates an app and one build of it. Read only; never printed or sent back.
#pragma once

#include <cstdint>
#include <string>

#include "commands/workers/upload_records.h"
#include "json/json.h"

namespace vlx {

struct App {
    std::string id;  // saved as the app configuration's `appId`
};

struct CreateAppResponse {
    App app;
};

// `version` is sent back unchanged when the build is completed; the source
// archive goes to `sourceUpload`.
struct CreateAppBuildResponse {
    std::uint64_t version = 0;
    PresignedUpload source_upload;
};

VLX_JSON_RECORD(App);
VLX_JSON_RECORD(CreateAppResponse);
VLX_JSON_RECORD(CreateAppBuildResponse);

}  // namespace vlx
