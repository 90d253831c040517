// expect: write_json_pieces.*is private within this context
// JSON pieces reach standard output only from the JSON module's serializer (`write_json`): the
// piece writer is private to the output layer, so text handed to its sink does not compile.
#include <string>
#include <string_view>

#include "output.h"

namespace vlx {

Status print_raw(StdoutLock& out, std::string_view text) {
#ifdef VLX_PLANT
    return out.write_json_pieces(
        [&](const std::function<bool(std::string_view)>& sink) -> Result<bool> { return sink(text); },
        "Failed to serialize text");
#else
    return write_json(out, std::string(text), "Failed to serialize text");
#endif
}

}  // namespace vlx
