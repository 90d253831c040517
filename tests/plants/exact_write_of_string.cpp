// expect: (no matching function for call to .(vlx::)?(StdoutLock::)?write_(stdout_)?exact\(|could not convert .* to .vlx::Exact.)
// Every exact write names the kind of what it writes (`Exact::PlainLines`, …): a string handed
// straight to an exact writer does not compile, whatever comment stands beside it.
#include <string>

#include "output.h"

namespace vlx {

Status print_title(const std::string& title) {
#ifdef VLX_PLANT
    return write_stdout_exact(title + "\n");
#else
    return write_stdout_exact(Exact::PlainLines, title + "\n");
#endif
}

Status print_piece(StdoutLock& out, const std::string& piece) {
#ifdef VLX_PLANT
    return out.write_exact(piece);
#else
    return out.write_exact(Exact::PlainLines, piece);
#endif
}

}  // namespace vlx
