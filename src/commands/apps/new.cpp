/*
 * Turns a template name and a branch setting into the place of a template in a repository archive,
 * then hands a scaffold request to the shared project code. Control runs from the branch check to
 * the template check, then through filling the request and obtaining the HTTP client. The checks
 * return errors without side effects, so a bad name ends the command before a client is requested.
 * The full ref is validated in raw form and percent-encoded only when the location is built.
 */
#include "commands/apps/new.h"

#include <cstdlib>

#include "commands/context.h"
#include "project/code_host.h"
#include "project/scaffold.h"
#include "util/url.h"
#include "util/utf8.h"

namespace vlx::apps {

namespace {

constexpr std::string_view kCookbookRepository = "vellix-cookbook";

CliError invalid_branch_error() {
    return CliError::other("VELLIX_COOKBOOK_BRANCH is not a valid Git branch name.",
                           "Set it to a branch name such as add-apps-workflow-template.");
}

// The ref with every "/"-separated part percent-encoded, the separators kept.
std::string encode_ref_path(std::string_view ref) {
    std::string out;
    // Each pass encodes the text up to the next slash, and the last pass, which finds none,
    // encodes the rest and stops. For example, "refs/heads/fix#1" becomes "refs/heads/fix%231".
    // Encoding the whole ref at once would also escape the slashes.
    while (true) {
        std::size_t slash = ref.find('/');
        out += encode_path_segment(ref.substr(0, slash));
        if (slash == std::string_view::npos) break;
        out += '/';
        ref.remove_prefix(slash + 1);
    }
    return out;
}

// The variable's value when it is set and valid UTF-8 (an empty value counts:
// it is refused as a branch name).
std::optional<std::string> cookbook_branch_setting() {
    const char* value = std::getenv("VELLIX_COOKBOOK_BRANCH");
    // No value here makes cookbook_branch_ref fall back to main, whereas an empty string is passed
    // on and refused there.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> app_template_name_problem(std::string_view name) {
    if (name.empty()) return "the template name must not be empty";
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos) {
        return "a template name is one directory of vellix-cookbook apps/templates, such as apps-default";
    }
    return std::nullopt;
}

bool has_forbidden_ref_char(std::string_view branch) {
    return has_control_character(branch) || branch.find_first_of(" ~^:?*[\\") != std::string_view::npos;
}

Result<std::string> cookbook_branch_ref(const std::optional<std::string>& branch_setting) {
    std::string branch = branch_setting.value_or("main");
    // The empty test must stay first, because front() and back() are undefined on an empty string.
    // A name such as "feature/x" passes and yields "refs/heads/feature/x", while "feature//x" and
    // "feature/" are refused.
    if (branch.empty() || branch.front() == '-' || branch.front() == '/' || branch.back() == '.' ||
        branch.back() == '/' || branch.find("..") != std::string::npos || branch.find("@{") != std::string::npos ||
        branch.find("//") != std::string::npos || has_forbidden_ref_char(branch)) {
        return invalid_branch_error();
    }
    return "refs/heads/" + branch;
}

Result<TemplateLocation> cookbook_app_template_source(const std::optional<std::string>& template_name,
                                                      std::string_view ref) {
    std::string name = template_name.value_or(std::string(kDefaultAppTemplate));
    // The default name takes the same check as a given one. It has to pass before the name is
    // appended to the templates directory below.
    if (auto problem = app_template_name_problem(name)) {
        return CliError::usage("Invalid app template name `" + name + "`: " + *problem + ".");
    }
    return github_template_source(kTemplateOrganisation, kCookbookRepository, encode_ref_path(ref),
                                  "apps/templates/" + name);
}

Status run_new(const NewArgs& args, const CommandContext& ctx) {
    // Both checks come before the directory prompt and any download.
    VLX_TRY_ASSIGN(std::string ref, cookbook_branch_ref(cookbook_branch_setting()));
    VLX_TRY_ASSIGN(TemplateLocation location, cookbook_app_template_source(args.template_, ref));
    ScaffoldRequest request;
    request.template_ = std::move(location);
    request.directory = args.directory;
    request.project_label = "App";
    request.deploy_command = "vlx apps deploy";
    request.force = args.force;
    request.git = args.git;
    request.no_git = args.no_git;
    // Asking for pnpm also asks for installation. Without that flag the request's own package
    // manager setting is left untouched.
    request.install = args.install || args.pnpm;
    request.no_install = args.no_install;
    request.offer_install_prompt = true;
    if (args.pnpm) request.package_manager = PackageManager::Pnpm;
    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http());
    return scaffold_project_from_template(request, client);
}

}  // namespace vlx::apps
