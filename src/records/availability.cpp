/*
 * Gives the availability reply its JSON keys and its enums their JSON names. The value sets list
 * names only, so each name belongs to the enumerator at the same position.
 */
#include "records/availability.h"

namespace vlx {

// Counting from 0, "member" is at 3, as is MembershipType::Member. A new enumerator needs its name
// at the same place.
VLX_JSON_VALUE_SET(MembershipType) {
    static const json::ValueSetDesc d{"none", "page_guest", "restricted_member", "member", "membership_admin", "owner"};
    return d;
}

VLX_JSON_VALUE_SET(WorkersAvailability) {
    static const json::ValueSetDesc d{"enabled", "not_eligible", "paused_by_owner", "paused_by_vellix"};
    return d;
}

// Here position 1 is "not_enabled", whereas the workers set has "not_eligible" there.
VLX_JSON_VALUE_SET(CustomBlocksAvailability) {
    static const json::ValueSetDesc d{"enabled", "not_enabled", "paused_by_vellix"};
    return d;
}

VLX_JSON_RECORD(WorkersAvailabilityResponse) {
    using R = WorkersAvailabilityResponse;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("WorkersAvailabilityResponse",
        json::field("membershipType", &R::membership_type),
        json::field("workersAvailability", &R::workers_availability),
        json::field("canCreateWorker", &R::can_create_worker),
        json::field("customBlocksAvailability", &R::custom_blocks_availability));
    return d;
    // clang-format on
}

}  // namespace vlx
