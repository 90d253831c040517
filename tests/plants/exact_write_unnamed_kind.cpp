// expect: .constexpr vlx::Exact::Exact\(\). is private within this context
// The kind of an exact write is one of the named ones: `{}` in its place names none and does not
// compile.
#include <string>

#include "output.h"

namespace vlx {

Status print_title(const std::string& title) {
#ifdef VLX_PLANT
    return write_stdout_exact({}, title + "\n");
#else
    return write_stdout_exact(Exact::Document, title + "\n");
#endif
}

}  // namespace vlx
