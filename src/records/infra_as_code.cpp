/*
 * Describes the answers that follow an infrastructure task from submission to outcome. The
 * submission gives the ID to poll with, each status answer carries `error` and `result` as text,
 * and that text is read again through the error or result record.
 */
#include "records/infra_as_code.h"

namespace vlx {

VLX_JSON_RECORD(SubmittedInfraTask) {
    using R = SubmittedInfraTask;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("SubmittedInfraTask",
        json::field("id", &R::id).path_id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(InfraTaskStatus) {
    using R = InfraTaskStatus;
    // A mistyped `poll_after_seconds` reads as unset, so a poll does not fail over its delay hint.
    static const auto d = json::record<R>("InfraTaskStatus",
        json::field("status", &R::status).defaulted().lenient(),
        json::field("poll_after_seconds", &R::poll_after_seconds).defaulted().lenient(),
        json::field("error", &R::error),
        json::field("result", &R::result).defaulted());
    return d;
}

VLX_JSON_RECORD(InfraTaskError) {
    using R = InfraTaskError;
    static const auto d = json::record<R>("InfraTaskError",
        json::field("code", &R::code).defaulted().lenient(),
        json::field("message", &R::message).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(InfraTaskResult) {
    using R = InfraTaskResult;
    // The three maps are raw and default to null when missing. The counts are typed and not
    // `lenient`, so a count such as "3" in quotes makes the whole result fail to read.
    static const auto d = json::record<R>("InfraTaskResult",
        json::field("object", &R::object).defaulted().lenient(),
        json::field("resourceIdToResourcePointers", &R::resource_pointers).defaulted(),
        json::field("resourceIdToPointerMappings", &R::pointer_mappings).defaulted(),
        json::field("resourceIdToPropertyIdMappings", &R::property_mappings).defaulted(),
        json::field("createdRecordCounts", &R::created_record_counts));
    return d;
}

VLX_JSON_RECORD(LegacyResourcePointer) {
    using R = LegacyResourcePointer;
    // No field here is optional or forgiving, so a pointer needs all three as strings.
    static const auto d = json::record<R>("LegacyResourcePointer",
        json::field("table", &R::table),
        json::field("id", &R::id),
        json::field("spaceId", &R::space_id));
    return d;
    // clang-format on
}

}  // namespace vlx
