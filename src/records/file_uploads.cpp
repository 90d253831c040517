/*
 * Describes the parts of file upload answers that the program looks into, while the uploads
 * themselves are carried as text. One upload can be read through several of these records,
 * depending on whether it is being listed, shown field by field or used to send parts.
 */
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
    // This ID is read for checking and display, so it is marked `id`; CreatedFileUpload uses
    // `path_id` because its ID goes into request paths.
    static const auto d = json::record<R>("ShownFileUpload",
        json::field("id", &R::id).id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(FileUploadParts) {
    using R = FileUploadParts;
    static const auto d = json::record<R>("FileUploadParts",
        json::field("sent", &R::sent),
        json::field("total", &R::total));
    return d;
}

VLX_JSON_RECORD(FileUploadFields) {
    using R = FileUploadFields;
    // The members are raw text, so a number such as 1024 in `content_length` is kept as it came.
    // `number_of_parts` is the exception: it is read as a record of its own.
    static const auto d = json::record<R>("FileUploadFields",
        json::field("id", &R::id),
        json::field("filename", &R::filename),
        json::field("status", &R::status),
        json::field("content_type", &R::content_type),
        json::field("content_length", &R::content_length),
        json::field("created_time", &R::created_time),
        json::field("last_edited_time", &R::last_edited_time),
        json::field("expiry_time", &R::expiry_time),
        json::field("number_of_parts", &R::number_of_parts),
        json::field("upload_url", &R::upload_url),
        json::field("complete_url", &R::complete_url));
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
