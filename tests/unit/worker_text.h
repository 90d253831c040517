// A worker record as the service sends it, for the tests of records that hold one.
#pragma once

#include <string>

namespace vlx::test {

// The five required keys of a worker, compact.
inline const std::string kWorker = R"({"workerId":"w","name":"n","spaceId":"s","createdAt":"c","updatedAt":"u"})";

}  // namespace vlx::test
