/*
 * Describes the JSON of creating an app and a build, and of the deploy result. Replies use
 * camel-case keys and nest one record in another, while the printed result is flat and uses
 * snake-case keys.
 */
#include "records/apps.h"

namespace vlx {

// Only the ID is mapped; other members of the app object are not kept.
VLX_JSON_RECORD(App) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<App>("App", json::field("id", &App::id));
    return d;
}

VLX_JSON_RECORD(CreateAppResponse) {
    static const auto d = json::record<CreateAppResponse>("CreateAppResponse",
        json::field("app", &CreateAppResponse::app));
    return d;
}

// sourceUpload is read through the descriptor of PresignedUpload, so changes to that record change
// this reply too.
VLX_JSON_RECORD(CreateAppBuildResponse) {
    static const auto d = json::record<CreateAppBuildResponse>("CreateAppBuildResponse",
        json::field("version", &CreateAppBuildResponse::version),
        json::field("sourceUpload", &CreateAppBuildResponse::source_upload));
    return d;
}

// These keys are output that scripts may read, so renaming one changes what they see.
VLX_JSON_RECORD(AppDeployOutput) {
    using R = AppDeployOutput;
    static const auto d = json::record<R>("AppDeployOutput",
        json::field("app_id", &R::app_id),
        json::field("build_version", &R::build_version),
        json::field("current_build_version", &R::current_build_version),
        json::field("install_url", &R::install_url));
    return d;
    // clang-format on
}

}  // namespace vlx
