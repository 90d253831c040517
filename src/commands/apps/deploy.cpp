/*
 * Deploys an app by uploading the project's source as a new build and following the service's
 * build stream until a result arrives. The project file decides the path: with an app ID the
 * deploy updates that app, otherwise details are gathered, an app is created and its ID is saved
 * first. The order matters, since local checks and packing come before anything is created on the
 * service, and the ID is saved before the upload. Failures travel back as Status or Result values,
 * and the first one ends the deploy.
 */
#include "commands/apps/deploy.h"
#include "json/member.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/shared/deploy/build_echo.h"
#include "commands/shared/deploy/summary.h"
#include "commands/shared/sign_in/sign_in.h"
#include "http/presigned_upload.h"
#include "project/source_archive.h"
#include "records/apps.h"
#include "rpc/client.h"
#include "status.h"
#include "tui/prompt.h"
#include "util/file_read.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::apps {

namespace fs = std::filesystem;

namespace {

// Used both for failures reported through the build stream and for a stream that ends without a
// result.
constexpr std::string_view kBuildFailureHint = "Fix the errors above, then run `vlx apps deploy` again.";

// Makes blank text count as absent: "  My app " gives "My app", while "   " gives none.
// Descriptions from flags, package.json and prompts pass through here.
std::optional<std::string> non_blank_trimmed(std::string_view text) {
    std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The hint of a project file that could not be saved after the app was
// created: how to record the app instead of creating another one.
std::string unsaved_app_hint(const std::string& app_id, const std::string& workspace_id) {
    return "The app " + app_id + " was created but not recorded. Fix the problem, then run `vlx apps link " + app_id +
           " --workspace-id " + workspace_id + "` so the next deploy updates it instead of creating another app.";
}

// An error whose kind can carry a hint keeps that kind. Otherwise it is rebuilt as an I/O error
// with the same message and cause, so the link instructions are not lost.
CliError with_unsaved_app_hint(CliError error, const std::string& app_id, const std::string& workspace_id) {
    std::string hint = unsaved_app_hint(app_id, workspace_id);
    if (CliError::kind_has_hint(error.kind())) return std::move(error).with_hint(std::move(hint));
    return CliError::io_with_hint(error.message(), std::move(hint), error.cause());
}

// Trims the description once more, so a blank one is sent as none, and hands back just the new
// app's ID.
Result<std::string> create_app(InternalApiClient& client, const NewAppDetails& details) {
    std::optional<std::string> description;
    if (details.description) description = non_blank_trimmed(*details.description);
    VLX_TRY_ASSIGN(CreateAppResponse created,
                   with_spinner("Creating app...", [&] { return client.create_app(details.name, description); }));
    return std::move(created.app.id);
}

}  // namespace

Result<std::optional<std::string>> check_app_config_for_deploy(const std::optional<WorkersLocalConfig>& config,
                                                               const std::optional<std::string>& name,
                                                               const std::optional<std::string>& description) {
    if (!config) return std::optional<std::string>();
    // Tested before the app ID, so a file holding both a worker ID and an app ID is refused too.
    if (config->worker_id) {
        return CliError::other("This app config was created by an older version of vlx and can't be deployed.",
                               "Run `vlx apps new` to start a new app project, then copy your code into it.");
    }
    // A file without an app ID is treated like a missing file: both lead to creating an app.
    if (!config->app_id) return std::optional<std::string>();
    if (name) {
        return CliError::other("Cannot use --name when updating an existing app.",
                               "Remove --name to update, or pass --apps-config-file <path> to create a new app with a "
                               "different config file.");
    }
    // Unlike --name, whose mere presence is refused, a blank description passes. It has no effect,
    // since an update never reads the description.
    if (description && non_blank_trimmed(*description)) {
        return CliError::other("Cannot use --description when updating an existing app.",
                               "Remove --description to update, or pass --apps-config-file <path> to create a new app "
                               "with a different config file.");
    }
    return config->app_id;
}

// An unreadable file, invalid JSON, a missing "vellix" member and a blank value all look the same
// to the caller. package.json is only a source of defaults, so none of these stops a deploy.
std::optional<std::string> package_json_app_field(const fs::path& directory, std::string_view key) {
    auto text = read_utf8_file(directory / "package.json");
    if (!text) return std::nullopt;
    auto tree = json::deserialize<nlohmann::json>(*text);
    if (!tree) return std::nullopt;
    const nlohmann::json* vellix = json_member(*tree, "vellix");
    // The null test must come first, because the member lookup needs an object to look into.
    const std::string* value = vellix != nullptr ? json_string_member(*vellix, key) : nullptr;
    if (value == nullptr) return std::nullopt;
    return non_blank_trimmed(*value);
}

Result<NewAppDetails> resolve_new_app_details(const std::optional<std::string>& name,
                                              const std::optional<std::string>& description, bool interactive) {
    // The error_code form keeps an unavailable working directory from throwing. `directory` then
    // stays empty, and the package.json and folder name defaults are skipped.
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    std::optional<fs::path> directory;
    if (!ec) directory = cwd;

    NewAppDetails details;
    if (name) {
        details.name = *name;
    } else if (interactive) {
        tui::InputPrompt prompt;
        prompt.prompt = "App name";
        std::string proposed;
        if (directory) {
            if (auto from_package = package_json_app_field(*directory, "name")) {
                proposed = *from_package;
            } else {
                // Falls back to the last path component, so /home/me/notes proposes "notes". A
                // root directory has no such component and proposes an empty name. The lossy
                // conversion is needed because a path need not be valid UTF-8.
                proposed = utf8_lossy(directory->filename().string());
            }
        }
        prompt.default_value = proposed;
        auto answer = tui::input_text(tui::standard_prompt_terminal(), prompt);
        if (!answer) return CliError::io("Prompt failed", tui::prompt_error_cause(answer.error()));
        details.name = std::move(answer).value();
    } else {
        return CliError::other("An app name is required to create a new app.",
                               "Pass `--name <name>` for non-interactive use.");
    }

    // A blank --description counts as not given, so package.json is still consulted below.
    if (description) details.description = non_blank_trimmed(*description);
    if (details.description || !directory) return details;
    std::optional<std::string> from_package = package_json_app_field(*directory, "description");
    if (!from_package) return details;
    // With nobody to ask, the package.json text is taken without confirmation.
    if (!interactive) {
        details.description = std::move(from_package);
        return details;
    }
    // The proposal goes to standard error, which leaves standard output to the deploy result.
    StyledStream err = styled_stderr();
    (void)err.write_all("\n" + styled(Style::Bold, "Description") + "\n" + HumanText::one_line(*from_package) + "\n\n");
    auto keep = tui::confirm(tui::standard_prompt_terminal(), "Keep this description?", true);
    if (!keep) return CliError::io("Prompt failed", tui::prompt_error_cause(keep.error()));
    if (*keep) {
        details.description = std::move(from_package);
        return details;
    }
    // Reached only when the proposed text was declined. A blank answer means the app gets no
    // description.
    tui::InputPrompt prompt;
    prompt.prompt = "App description";
    auto answer = tui::input_text(tui::standard_prompt_terminal(), prompt);
    if (!answer) return CliError::io("Prompt failed", tui::prompt_error_cause(answer.error()));
    details.description = non_blank_trimmed(*answer);
    return details;
}

// Json and Plain return from inside the switch with the status of their write. Human breaks out to
// the lines below it.
Status print_deploy_result(const std::string& app_id, const AppBuildResult& build, const std::string& install_url,
                           OutputMode mode) {
    switch (mode) {
        case OutputMode::Json:
            return print_json(AppDeployOutput{app_id, build.version, build.current_build_version, install_url},
                              "Failed to serialize Apps deployment result");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, install_url + "\n");
        case OutputMode::Human: break;
    }
    // A failed write of the install line is ignored: the build is already deployed, so the command
    // still reports success.
    StyledStream err = styled_stderr();
    write_success(err, "Deployed app build " + std::to_string(build.version));
    (void)err.write_all("Install it in your workspace: " + format_hyperlink(install_url, StdStream::Err) + "\n");
    return {};
}

// The project file and flags are checked before sign-in, so a refused combination never leads to a
// login or a request.
Status run_deploy(const DeployArgs& args, const CommandContext& ctx) {
    OutputMode mode = args.output.mode();
    VLX_TRY_ASSIGN(std::optional<WorkersLocalConfig> config, ctx.project_config.load());
    VLX_TRY_ASSIGN(std::optional<std::string> existing_app,
                   check_app_config_for_deploy(config, args.name, args.description));

    VLX_TRY_ASSIGN(shared::sign_in::DeployCredentials auth, shared::sign_in::resolve_auth_with_login(ctx));
    const ApiCredentials& credentials = auth.credentials;
    // Packing comes before the app is created, so a project that cannot be packed leaves no empty
    // app behind.
    VLX_TRY_ASSIGN(DeployPackage package,
                   pack_source_archive(args.no_git, SourceFlavour::App, ctx.project_config.path()));
    shared::deploy::print_deploy_workspace(ctx.environment, credentials.workspace_id, auth.picked_workspace);
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    std::string app_id;
    if (existing_app) {
        app_id = *existing_app;
    } else {
        VLX_TRY_ASSIGN(NewAppDetails details, resolve_new_app_details(args.name, args.description, is_interactive()));
        VLX_TRY_ASSIGN(app_id, create_app(client, details));
        // Recorded before anything is uploaded, so a later failure leaves a
        // project file that the next deploy updates instead of creating a
        // second app.
        WorkersLocalConfig saved;
        // The environment is stored because check_config_environment compares the file with the
        // selected environment before the next deploy.
        saved.environment = ctx.environment.value();
        saved.workspace_id = credentials.workspace_id;
        saved.app_id = app_id;
        // The app exists by now but the project file does not name it, so simply running the
        // command again would create another. The deploy stops before uploading, and the hint
        // gives the `link` command that records the ID.
        if (Status written = ctx.project_config.save(saved); !written) {
            return with_unsaved_app_hint(std::move(written).error(), app_id, credentials.workspace_id);
        }
    }

    // One spinner covers opening the build, converting the form fields and uploading the archive.
    // The address and fields must come from the same reply, and the reply is returned because its
    // version is needed to complete the build.
    VLX_TRY_ASSIGN(
        CreateAppBuildResponse build, with_spinner("Uploading source...", [&]() -> Result<CreateAppBuildResponse> {
            VLX_TRY_ASSIGN(CreateAppBuildResponse created, client.create_app_build(app_id));
            VLX_TRY_ASSIGN(auto fields, upload_form_fields(created.source_upload.fields));
            VLX_TRY(upload_source_archive(client.http(), created.source_upload.url, fields, package.archive.path()));
            return created;
        }));

    // Held in an optional so that the line callback can end it early; resetting it again when
    // already empty does nothing.
    std::optional<Spinner> spinner(start_spinner("Building app..."));
    StyledStream err = styled_stderr();
    // The result starts empty and is filled through this object as lines are handled, so it is
    // read only after the stream has ended.
    shared::deploy::BuildStreamContext<AppBuildResult> stream{std::nullopt, "App", std::string(kBuildFailureHint)};
    StreamLineHandler on_line = [&](std::string_view line) -> Status {
        // The log lines take the spinner's place once they start.
        spinner.reset();
        return shared::deploy::handle_app_build_stream_line(line, err, stream);
    };
    // Sends back the version from the upload reply: if that reply said 7, build 7 is completed.
    Status built = client.complete_app_build(app_id, build.version, on_line);
    // Covers a stream that delivered no lines, so the spinner is gone before an error or the
    // result is printed.
    spinner.reset();
    VLX_TRY(std::move(built));
    // A stream can end without an error and still bring no result. That counts as a failed build,
    // and the check also protects the dereference below.
    if (!stream.result) return CliError::api_with_hint("App build failed.", std::string(kBuildFailureHint));

    std::string install_url = shared::deploy::app_install_url(credentials.base_url, app_id, credentials.workspace_id);
    return print_deploy_result(app_id, *stream.result, install_url, mode);
}

}  // namespace vlx::apps
