// Replies of appsCreateApp and appsCreateBuild, read while `apps deploy`
// creates an app and one build of it (read only; never printed or sent back),
// and the JSON result of `apps deploy`.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "records/uploads.h"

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

// What `apps deploy --json` prints (snake_case keys).
struct AppDeployOutput {
    std::string app_id;
    std::uint64_t build_version = 0;
    std::uint64_t current_build_version = 0;
    std::string install_url;
};

VLX_JSON_RECORD(App);
VLX_JSON_RECORD(AppDeployOutput);
VLX_JSON_RECORD(CreateAppResponse);
VLX_JSON_RECORD(CreateAppBuildResponse);

}  // namespace vlx
