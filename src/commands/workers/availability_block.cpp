/*
 * Renders the availability answer as aligned lines of label and value for a human reader.
 */
#include "commands/workers/availability_block.h"

#include <string_view>

namespace vlx::workers {

namespace {

void row(std::string& out, std::string_view label, std::string_view value) {
    // One more than the longest label, "Custom blocks availability" with 26 characters.
    constexpr std::size_t kLabelWidth = 27;
    out += label;
    // The test guards an unsigned subtraction, which would wrap to a huge count for a label longer
    // than the column.
    if (label.size() < kLabelWidth) out.append(kLabelWidth - label.size(), ' ');
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

std::string format_workers_availability(const WorkersAvailabilityResponse& availability) {
    std::string out;
    row(out, "Workers availability", json::name_of(availability.workers_availability));
    row(out, "Can create Worker", availability.can_create_worker ? "yes" : "no");
    row(out, "Custom blocks availability", json::name_of(availability.custom_blocks_availability));
    row(out, "Membership type", json::name_of(availability.membership_type));
    return out;
}

}  // namespace vlx::workers
