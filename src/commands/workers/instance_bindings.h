// The per-instance data-source bindings of a custom block (`--bindings` of
// `vlx workers customblocks make`): a JSON array given on the command line or
// "@<path>" of a file that holds it.
#pragma once

#include <string_view>
#include <vector>

#include "error.h"
#include "records/bindings.h"

namespace vlx::workers {

// The bindings in input order, each `data_source_id` in canonical form; an
// empty array is valid (it clears the overrides). Refuses an "@" without a
// path, an unreadable file, text that is not an array of bindings, an empty
// or repeated key, and an ID that is not a (non-nil) UUID; the first bad
// binding in array order is the one reported.
Result<std::vector<DataSourceBinding>> parse_instance_bindings(std::string_view text);

// The checks alone, on bindings already read.
Result<std::vector<DataSourceBinding>> check_instance_bindings(std::vector<DataSourceBinding> bindings);

}  // namespace vlx::workers
