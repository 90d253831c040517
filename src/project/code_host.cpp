/*
 * Hands out the three base addresses of the code host, each a build-time constant unless a build
 * with VLX_TEST_HOOKS finds a replacement in the environment.
 */
#include "project/code_host.h"

#include "build_config.h"
#include "util/env.h"

namespace vlx {

namespace {

// Without the hooks `variable` is never read, hence maybe_unused.
std::string overridden([[maybe_unused]] const char* variable, const char* fallback) {
#if VLX_TEST_HOOKS
    if (auto url = env_setting(variable)) return *url;
#endif
    return fallback;
}

}  // namespace

std::string code_host_url() { return overridden("VLX_TEST_CODE_HOST_URL", VLX_CODE_HOST_URL); }
std::string code_archive_url() { return overridden("VLX_TEST_CODE_ARCHIVE_URL", VLX_CODE_ARCHIVE_URL); }
std::string code_raw_url() { return overridden("VLX_TEST_CODE_RAW_URL", VLX_CODE_RAW_URL); }

}  // namespace vlx
