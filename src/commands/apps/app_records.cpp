/*
 * Maps the JSON replies for app and build creation onto their structs; each descriptor is a
 * function-local static, built on first use and then reused, and `sourceUpload` is the key that
 * fills `source_upload`.
 */
#include "commands/apps/app_records.h"

namespace vlx {

VLX_JSON_RECORD(App) {
    static const auto d = json::record<App>("App", json::field("id", &App::id));
    return d;
}

VLX_JSON_RECORD(CreateAppResponse) {
    static const auto d = json::record<CreateAppResponse>("CreateAppResponse",
        json::field("app", &CreateAppResponse::app));
    return d;
}

VLX_JSON_RECORD(CreateAppBuildResponse) {
    static const auto d = json::record<CreateAppBuildResponse>("CreateAppBuildResponse",
        json::field("version", &CreateAppBuildResponse::version),
        json::field("sourceUpload", &CreateAppBuildResponse::source_upload));
    return d;
}

}  // namespace vlx
