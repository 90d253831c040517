// expect: (invalid initialization of reference|cannot convert|could not convert|no matching function).*ExactBytes
// Exact output is an ExactBytes, and only its named makers make one: a string handed straight to
// an exact writer does not compile, whatever comment stands beside it.
#include <string>

#include "output.h"

namespace vlx {

Status print_title(const std::string& title) {
#ifdef VLX_PLANT
    return write_stdout_exact(title + "\n");
#else
    return write_stdout_exact(ExactBytes::plain_lines(title + "\n"));
#endif
}

Status print_piece(StdoutLock& out, const std::string& piece) {
#ifdef VLX_PLANT
    return out.write_exact(piece);
#else
    return out.write_exact(ExactBytes::plain_lines(piece));
#endif
}

}  // namespace vlx
