// The reply of workersGetAvailability (posted with `{}`) and its value sets.
// The program acts on none of the values; it reads, keeps and prints them
// (json::name_of gives a member's name for the plain and table printers).
#pragma once

#include "json/json.h"

namespace vlx {

enum class MembershipType { None, PageGuest, RestrictedMember, Member, MembershipAdmin, Owner };
enum class WorkersAvailability { Enabled, NotEligible, PausedByOwner, PausedByVellix };
enum class CustomBlocksAvailability { Enabled, NotEnabled, PausedByVellix };

struct WorkersAvailabilityResponse {
    MembershipType membership_type = MembershipType::None;
    WorkersAvailability workers_availability = WorkersAvailability::Enabled;
    bool can_create_worker = false;
    CustomBlocksAvailability custom_blocks_availability = CustomBlocksAvailability::Enabled;
};

VLX_JSON_VALUE_SET(MembershipType);
VLX_JSON_VALUE_SET(WorkersAvailability);
VLX_JSON_VALUE_SET(CustomBlocksAvailability);
VLX_JSON_RECORD(WorkersAvailabilityResponse);

}  // namespace vlx
