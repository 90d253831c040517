#include "records/file_uploads.h"

namespace vlx {

VLX_JSON_RECORD(FileUploadList) {
    using R = FileUploadList;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("FileUploadList",
        json::field("results", &R::results).defaulted().lenient(),
        json::field("has_more", &R::has_more).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(ShownFileUpload) {
    using R = ShownFileUpload;
    static const auto d = json::record<R>("ShownFileUpload",
        json::field("id", &R::id).id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(CreatedFileUpload) {
    using R = CreatedFileUpload;
    static const auto d = json::record<R>("CreatedFileUpload",
        json::field("id", &R::id).path_id().defaulted().lenient());
    return d;
    // clang-format on
}

}  // namespace vlx
