/*
 * Sets up a new local worker project from a template. A confirmation gate runs first, so a
 * declined or refused template ends the command before an HTTP client is built. The template is
 * then resolved to a location, which is packed with the command-line flags into one request for
 * the scaffolding code. The main client serves both the resolving and the scaffolding.
 */
#include "commands/workers/new.h"

#include "project/scaffold.h"
#include "project/worker_templates.h"
#include "status.h"
#include "tui/prompt.h"

namespace vlx::workers {

namespace {

// The workflow template is for the private alpha: asked at a terminal, else
// refused unless the flag confirms it. False: the user said no.
Result<bool> confirm_workflows_alpha(const std::optional<std::string>& template_value, bool confirmed,
                                     bool interactive) {
    // The flag is tested before the terminal, so a script that passes it gets neither the question
    // nor the error. An absent template also passes, since there is no name to compare yet.
    if (!template_value || *template_value != kWorkflowTemplate || confirmed) return true;
    if (!interactive) {
        return CliError::other("The workflow template is in a private, closed alpha.",
                               "Confirm the user's access, then pass --user-is-in-workflows-alpha.");
    }
    auto answer = tui::confirm(tui::standard_prompt_terminal(), "Are you in the private workflows alpha?", false);
    if (!answer) return context_prompt_failed(tui::prompt_error_cause(answer.error()));
    return *answer;
}

}  // namespace

Status run_new(const NewArgs& args, const CommandContext& ctx) {
    bool interactive = is_interactive();
    VLX_TRY_ASSIGN(bool confirmed,
                   confirm_workflows_alpha(args.template_, args.user_is_in_workflows_alpha, interactive));
    // A declined question is reported as a warning and returns success; the error status is kept
    // for a run without a terminal or a failed prompt.
    if (!confirmed) {
        print_warning("Cancelled. Workflows are in a private, closed alpha with no waitlist.");
        return {};
    }
    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http());
    VLX_TRY_ASSIGN(http::HttpClient ref_probe, ctx.http(kTemplateRefProbeTimeout));
    VLX_TRY_ASSIGN(TemplateLocation location, resolve_worker_template(args.template_, client, ref_probe));
    ScaffoldRequest request;
    request.template_ = std::move(location);
    request.directory = args.directory;
    request.project_label = "Worker";
    request.deploy_command = "vlx workers deploy";
    request.force = args.force;
    request.git = args.git;
    request.no_git = args.no_git;
    request.install = args.install;
    request.no_install = args.no_install;
    // Naming a template turns the install question off, even at a terminal.
    request.offer_install_prompt = !args.template_.has_value();
    return scaffold_project_from_template(request, client);
}

}  // namespace vlx::workers
