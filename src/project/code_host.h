// The public code host that serves project templates: its web address, its
// archive host and its raw-file host. A test build reads overrides from
// VLX_TEST_CODE_HOST_URL, VLX_TEST_CODE_ARCHIVE_URL and VLX_TEST_CODE_RAW_URL.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

std::string code_host_url();
std::string code_archive_url();
std::string code_raw_url();

// The organisation that publishes the templates on the code host.
inline constexpr const char* kTemplateOrganisation = "vellix";

// The hint of a download that failed or was refused.
inline constexpr std::string_view kDownloadNetworkHint = "Check your network connectivity and try again.";

}  // namespace vlx
