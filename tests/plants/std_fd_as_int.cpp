// expect: cannot convert .vlx::StdStreamFd. to .int.
// The descriptors of standard output and error are handed out as a StdStreamFd, whose number only
// the output layer and the terminal layer reach: kept as an int and written with write(2), it
// does not compile.
#include <unistd.h>

#include <string_view>

#include "output.h"

namespace vlx {

void print_raw(std::string_view text) {
#ifdef VLX_PLANT
    int out = std_stream_fd(StdStream::Out);
    (void)::write(out, text.data(), text.size());
#else
    (void)ColorStream(std_stream_fd(StdStream::Out), true).write_all(text);
#endif
}

}  // namespace vlx
