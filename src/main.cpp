#include <csignal>
#include <cstring>
#include <string_view>

#include "build_config.h"
#include "error.h"
#include "output.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        int err = vlx::write_fd_all(1, "vlx " VLX_VERSION "\n");
        if (err != 0) {
            vlx::report_error(vlx::output_write_error(vlx::os_error_cause(err)), false);
            return 1;
        }
        return 0;
    }
    auto error = vlx::CliError::other("This command is not built yet.");
    vlx::report_error(error, false);
    return error.exit_code();
}
