/*
 * Describes the availability answer to the JSON layer and gives the printing code the text of its
 * enum values. The value sets list the names, the record ties JSON keys to fields, and name_of
 * looks names up in the same sets, so both uses share one spelling.
 */
#include "commands/workers/availability_records.h"

namespace vlx {

// Names stand in enumerator order, because member_name uses the numeric value as index: 0 gives
// "none", 3 gives "member". Reorder the enum and this list together.
VLX_JSON_VALUE_SET(MembershipType) {
    static const json::ValueSetDesc d{"none",   "page_guest",       "restricted_member",
                                      "member", "membership_admin", "owner"};
    return d;
}

VLX_JSON_VALUE_SET(WorkersAvailability) {
    static const json::ValueSetDesc d{"enabled", "not_eligible", "paused_by_owner", "paused_by_vellix"};
    return d;
}

VLX_JSON_VALUE_SET(CustomBlocksAvailability) {
    static const json::ValueSetDesc d{"enabled", "not_enabled", "paused_by_vellix"};
    return d;
}

VLX_JSON_RECORD(WorkersAvailabilityResponse) {
    using R = WorkersAvailabilityResponse;
    static const auto d = json::record<R>("WorkersAvailabilityResponse",
        json::field("membershipType", &R::membership_type),
        json::field("workersAvailability", &R::workers_availability),
        json::field("canCreateWorker", &R::can_create_worker),
        json::field("customBlocksAvailability", &R::custom_blocks_availability));
    return d;
}

namespace {

template <class E>
std::string_view member_name(E value) {
    // The lookup through at is bounds-checked, so a value without a name throws instead of reading
    // past the list.
    const auto& names = vlx_json_desc(json::Tag<E>{}).names;
    return names.at(static_cast<std::size_t>(value));
}

}  // namespace

std::string_view name_of(MembershipType value) { return member_name(value); }
std::string_view name_of(WorkersAvailability value) { return member_name(value); }
std::string_view name_of(CustomBlocksAvailability value) { return member_name(value); }

}  // namespace vlx
