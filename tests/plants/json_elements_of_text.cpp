// expect: static assertion failed: JSON output is made by the JSON module
// The elements of a JSON list written one at a time are records the JSON module serializes: an
// element given as text, which would reach standard output as it stands, does not compile.
#include <string>

#include "json/raw_value.h"
#include "output.h"

namespace vlx {

Status print_names(StdoutLock& out, const std::string& name) {
#ifdef VLX_PLANT
    return write_json_elements(
        out, 1, [&](std::size_t) -> Result<std::string> { return "\"" + name + "\""; }, "Failed to serialize names");
#else
    return write_json_elements(
        out, 1, [&](std::size_t) -> Result<json::RawValue> { return json::RawValue(); }, "Failed to serialize names");
#endif
}

}  // namespace vlx
