// The availability value sets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/availability.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Replies are written in a fixed field order, whatever order they were read in: the first case
// starts with customBlocksAvailability and comes back starting with membershipType. Array form
// follows that same order and needs all four elements.
TEST(WorkersAvailability, ValueSets) {
    // A value may also come as an object with one key and null, so {"paused_by_owner":null} reads
    // as paused_by_owner and is written as a plain string. Names are case-sensitive, and the two
    // availability sets differ: not_eligible belongs to workers, not_enabled to custom blocks.
    // Null or a number in place of a name gives "expected value", unlike null for the boolean,
    // which gives a type error.
    const RecordCase cases[] = {
        {R"({"customBlocksAvailability":"not_enabled","canCreateWorker":true,"workersAvailability":"enabled",)"
         R"("membershipType":"owner","x":{}})",
         R"({"membershipType":"owner","workersAvailability":"enabled","canCreateWorker":true,)"
         R"("customBlocksAvailability":"not_enabled"})"},
        {R"(["member",{"paused_by_owner":null},false,"paused_by_vellix"])",
         R"({"membershipType":"member","workersAvailability":"paused_by_owner","canCreateWorker":false,)"
         R"("customBlocksAvailability":"paused_by_vellix"})"},
        {R"(["member","enabled",false])",
         "error: invalid length 3, expected struct WorkersAvailabilityResponse with 4 elements"},
        {"{}", "error: missing field `membershipType`"},
        {R"(["Owner","enabled",true,"enabled"])",
         "error: unknown variant `Owner`, expected one of `none`, `page_guest`, `restricted_member`, `member`, "
         "`membership_admin`, `owner`"},
        {R"(["owner","not_enabled",true,"enabled"])",
         "error: unknown variant `not_enabled`, expected one of `enabled`, `not_eligible`, `paused_by_owner`, "
         "`paused_by_vellix`"},
        {R"(["owner","enabled",true,"not_eligible"])",
         "error: unknown variant `not_eligible`, expected one of `enabled`, `not_enabled`, `paused_by_vellix`"},
        {R"([null,"enabled",true,"enabled"])", "error: expected value"},
        {R"([5,"enabled",true,"enabled"])", "error: expected value"},
        {R"(["owner","enabled",null,"enabled"])", "error: invalid type: null, expected a boolean"},
        {R"({"membershipType":"owner","workersAvailability":"enabled","customBlocksAvailability":"enabled"})",
         "error: missing field `canCreateWorker`"},
    };
    expect_messages<WorkersAvailabilityResponse>(cases);
    // Names made of several words are checked directly, one from each set, against the spelling
    // the replies use.
    EXPECT_EQ(json::name_of(MembershipType::RestrictedMember), "restricted_member");
    EXPECT_EQ(json::name_of(WorkersAvailability::PausedByVellix), "paused_by_vellix");
    EXPECT_EQ(json::name_of(CustomBlocksAvailability::NotEnabled), "not_enabled");
}

}  // namespace
}  // namespace vlx
