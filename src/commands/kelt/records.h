// The records of the Kelt service, named in the `kelt` group and its sub-groups as if they were
// the group's own.
#pragma once

namespace vlx::records::kelt {}

namespace vlx::kelt {

using namespace vlx::records::kelt;

}  // namespace vlx::kelt
