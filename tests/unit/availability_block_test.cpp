// The availability block of a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/workers/availability_block.h"

namespace vlx {
namespace {

using namespace workers;

// Formats one response and compares the whole text, which pins the labels, the padding, the order
// of the lines and the spelling of the enum values together.
TEST(WorkersAvailabilityBlock, LabelsPaddedAndValuesAsOnTheWire) {
    WorkersAvailabilityResponse r;
    r.workers_availability = WorkersAvailability::PausedByVellix;
    r.can_create_worker = false;
    r.custom_blocks_availability = CustomBlocksAvailability::NotEnabled;
    r.membership_type = MembershipType::RestrictedMember;
    EXPECT_EQ(format_workers_availability(r), "Workers availability        paused_by_vellix\n"
                                              "Can create Worker           no\n"
                                              "Custom blocks availability  not_enabled\n"
                                              "Membership type             restricted_member\n");
    // Only this flag changes, so one line is searched for. Its value still starts two spaces after
    // the longest label, which has 26 characters.
    r.can_create_worker = true;
    EXPECT_NE(format_workers_availability(r).find("Can create Worker           yes\n"), std::string::npos);
}

}  // namespace
}  // namespace vlx
