/*
 * Moves a page to the trash with a PATCH request, after a confirmation that `args.yes` can stand
 * in for. The question comes before the API session is opened, so declining sends nothing.
 */
#include "commands/pages/trash.h"

#include "commands/pages/pages.h"
#include "commands/shared/confirm/confirm.h"
#include "commands/shared/pages/page_answers.h"
#include "public_api/client.h"
#include "public_api/openapi_cache.h"
#include "records/pages.h"
#include "status.h"

namespace vlx::pages {

Status run_trash(const pages::TrashArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(bool confirmed, shared::confirm::confirm_or_require_yes(args.yes, "Trash page " + args.page_id + "?",
                                                                           shared::confirm::cannot_confirm()));
    // Declining is not an error: the command ends successfully and prints no success message.
    if (!confirmed) return {};
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    // The body is built for the client's API version, so the session must exist first.
    VLX_TRY(send_public_request(client, "PATCH", shared::pages::page_path(args.page_id),
                                trash_page_body(client.vellix_version)));
    print_success("Page trashed");
    return {};
}

}  // namespace vlx::pages
