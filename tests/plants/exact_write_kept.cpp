// expect: no match for call to .\(const vlx::Exact\)
// Exact bytes are written in the call that names their kind, so nothing holds them past it: the
// kind cannot be bound to the bytes and kept for a later write (which, with a view of a
// temporary, would read freed memory).
#include <string>

#include "output.h"

namespace vlx {

Status print_id(const std::string& id) {
#ifdef VLX_PLANT
    const auto line = Exact::PlainLines(id + "\n");
    return write_stdout_exact(line);
#else
    return write_stdout_exact(Exact::PlainLines, id + "\n");
#endif
}

}  // namespace vlx
