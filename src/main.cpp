#include <csignal>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "util/fd_io.h"
#include "util/signal_cleanup.h"

int main(int argc, char** argv) {
    // A standard descriptor closed at start must not be taken by the first socket or file opened.
    vlx::reserve_closed_standard_fds();
    std::signal(SIGPIPE, SIG_IGN);
    // Temporary files a command makes are removed when SIGINT, SIGTERM or SIGHUP ends it.
    vlx::install_signal_cleanup();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return vlx::run_main(args);
}
