// Output modes, JSON printing, styled standard streams and terminal hyperlinks.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

enum class StdStream { Out, Err };

bool is_terminal(StdStream stream);
bool is_terminal_fd(int fd);

enum class ColorChoice { Never, Always };
// The colour decision for a standard stream, from NO_COLOR, CLICOLOR_FORCE,
// CLICOLOR, TERM, CI and whether the stream is a terminal.
ColorChoice color_choice(StdStream stream);

// Removes every ANSI escape sequence (CSI, OSC and two-byte escapes).
std::string strip_ansi_escapes(std::string_view text);

// A colour-aware standard error stream: keeps escape sequences when colours are
// on and strips them otherwise.
class StyledStream {
public:
    explicit StyledStream(bool strip) : strip_(strip) {}
    Status write_all(std::string_view bytes);
    bool strips() const { return strip_; }

private:
    bool strip_;
};

StyledStream styled_stderr();

// Writes all bytes to a file descriptor, retrying interrupted and partial writes.
// Returns 0 on success or the errno of the failure.
int write_fd_all(int fd, std::string_view bytes);

}  // namespace vlx
