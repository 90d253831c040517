// A member of an answer kept as text whose absence must stay apart from null: it starts as a
// text no read keeps (a member that came holds its compact JSON text, "null" included).
#pragma once

#include "json/raw_value.h"

namespace vlx {

inline json::RawValue absent_member() {
    json::RawValue value;
    value.text() = "absent";
    return value;
}

inline bool is_absent(const json::RawValue& member) { return member.compact() == "absent"; }

}  // namespace vlx
