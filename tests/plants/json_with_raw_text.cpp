// expect: JsonOut::compact\(.*is private within this context
// What `write_json_with` hands its caller writes only the JSON module's own text: compact text of
// the caller's, laid into the output as it stands, does not compile.
#include <string_view>

#include "output.h"

namespace vlx {

Status print_value(StdoutLock& out, std::string_view text) {
    return write_json_with(
        out,
        [&](JsonOut& w) -> Status {
#ifdef VLX_PLANT
            w.compact(text);
#else
            w.string(text);
#endif
            return {};
        },
        "Failed to serialize value");
}

}  // namespace vlx
