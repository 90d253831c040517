// A styled stream for people whose bytes a test reads back.
#pragma once

#include <string>

#include "fd_capture.h"
#include "output.h"

namespace vlx::test {

// Colours only when `colors` is set; `text` returns everything written.
struct StyledCapture {
    explicit StyledCapture(bool colors = false) : stream(ColorStream(pipe.write_fd(), !colors), false) {}
    std::string text() { return pipe.drain(); }
    Pipe pipe;
    StyledStream stream;
};

}  // namespace vlx::test
