/*
 * Fetches one upload by its ID and prints it in the chosen mode. The ID is checked before the API
 * session is opened, so a refused ID costs no request.
 */
#include "commands/files/get.h"

#include <utility>

#include "commands/files/display.h"
#include "commands/shared/ids/ids.h"
#include "public_api/client.h"
#include "records/file_uploads.h"
#include "util/url.h"

namespace vlx::files {

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    // An empty ID would make the path that of the list.
    if (args.upload_id.empty()) {
        return CliError::usage("The upload ID cannot be empty.").with_hint("Run `vlx files list` to see upload IDs.");
    }
    VLX_TRY(shared::ids::check_path_id("upload ID", args.upload_id, "Run `vlx files list` to see upload IDs."));
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    constexpr std::string_view context = "Failed to parse the file upload details";
    VLX_TRY_ASSIGN(
        json::RawValue record,
        fetch_public_answer<json::RawValue>(
            api.client, "GET", "/v1/file_uploads/" + encode_path_segment(args.upload_id), std::nullopt, context));
    // Decoded only as a check, and the result is dropped: an unreadable record fails here in JSON
    // mode too, where print_file_upload decodes nothing.
    VLX_TRY(decode_public_answer<ShownFileUpload>(record, context));
    return print_file_upload(std::move(record), args.output.mode(), context);
}

}  // namespace vlx::files
