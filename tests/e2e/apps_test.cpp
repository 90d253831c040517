// `vlx apps` link, setup, env, new and deploy against the fake service and a
// fake code host: the project file published once and never replaced, the
// workspace picker on a pseudo-terminal, the environment check before every
// subcommand that reads the project file, app templates from a branch
// archive, and a deploy with its build stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/workers_project_fixture.h"
#include "support/installed.h"
#include "support/tar_writer.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

// Runs whole `vlx apps` commands and judges them by exit code, printed text, files left in the
// project directory and requests recorded by a fake service. AppsE2E supplies a saved login, an
// empty project and the environment these commands need. AppsNew builds on it with fake package
// managers and a second fake service in the role of the code host, AppsDeploy with source files
// and scripted answers for a whole deploy. Replies must be registered before the run that asks for
// them. Runs within a test share the project directory, so an app.json left by one run decides
// what the next one does.
constexpr const char* kApp = "6f1c2d3e-4b5a-4c6d-8e7f-90a1b2c3d4e5";
// kWs1 is the workspace SetUp signs in to. kWs2 is signed in to just by the tests that need a
// choice, and elsewhere it is passed by flag, so finding it in a project file shows that the flag
// or the picker decided.
constexpr const char* kWs1 = "11111111-2222-4333-8444-555555555555";
constexpr const char* kWs2 = "99999999-2222-4333-8444-555555555555";
constexpr const char* kWorker = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Tests start without an app.json. They write one with app_json(), or let `link` or `deploy`
// create it, and remove it when a later step needs a fresh start.
class AppsE2E : public WorkersProjectE2E {
protected:
    // Replaces the inherited SetUp without calling it, so anything added there does not run for
    // these tests. With this single login a workspace can be chosen without asking.
    void SetUp() override {
        save_file_login("prod", kWs1, "Acme", kToken);
        fs::create_directories(project());
    }

    // The fixed entries are assigned after the caller's, so a value in `extra` cannot switch the
    // experiment off. The map is taken by value, and the caller's own copy stays unchanged.
    std::map<std::string, std::string> apps_env(std::map<std::string, std::string> extra = {}) {
        extra["VELLIX_CLI_EXPERIMENTS"] = "apps";
        extra["NO_HYPERLINK"] = "1";
        return extra;
    }
    // Puts "apps" before everything else, so {"--env", "dev", "link"} runs as `apps --env dev
    // link`. A test that needs an option ahead of the word "apps" has to call run_in_project
    // itself and pass apps_env() along.
    RunResult apps(std::vector<std::string> args, std::map<std::string, std::string> extra = {}, Streams terminal = {},
                   std::vector<TerminalStep> script = {}) {
        args.insert(args.begin(), "apps");
        return run_in_project(std::move(args), terminal, apps_env(std::move(extra)), std::move(script));
    }

    // dump() writes compact JSON, while vlx writes an indented file. A test that compares the
    // exact text must therefore start from a file vlx wrote, not from one written here.
    void app_json(nlohmann::json value) { write_file(project() / "app.json", value.dump()); }
    // A project file that names an app by appId and has no workerId. Commands that work on a
    // worker refuse it unless the worker ID is given on the command line.
    nlohmann::json linked(const std::string& environment = "prod") const {
        return {{"version", "1"}, {"environment", environment}, {"workspaceId", kWs1}, {"appId", kApp}};
    }
};

// ---------------------------------------------------------------------------
// link

TEST_F(AppsE2E, LinkPublishesTheProjectFileOnceAndNeverReplacesIt) {
    // No workspace is named and there is one login, so link takes kWs1 from that login without a
    // question.
    auto r = apps({"link", kApp});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Compared as text and not as parsed JSON: the order of the members, the two-space indent and
    // the missing final line feed are all part of what is expected.
    EXPECT_EQ(read_file(project() / "app.json"),
              std::string("{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n  \"workspaceId\": \"") + kWs1 +
                  "\",\n  \"appId\": \"" + kApp + "\"\n}");
    EXPECT_TRUE(contains(r.err, "Linked app in app.json\n")) << r.describe();
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(svc.request_count(), 0u);  // nothing is asked of the service

    // A second link finds the file there and leaves it as it is.
    std::string before = read_file(project() / "app.json");
    // Another workspace is passed on purpose. With the same arguments a replaced file would hold
    // the same text, and the comparison below could not tell it from an untouched one.
    r = apps({"link", kApp, "--workspace-id", kWs2});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(
        r.err.starts_with("error: Failed to create app.json (it may already exist): File exists (os error 17)\n"))
        << r.describe();
    EXPECT_EQ(read_file(project() / "app.json"), before);

    // A dangling link of that name is not written through, and no temporary file stays.
    fs::remove(project() / "app.json");
    // A check that follows links would report that app.json does not exist, because the target is
    // missing, and a plain write would then create elsewhere.json outside the project. Link has to
    // fail on the name itself.
    fs::create_symlink(home.root() / "elsewhere.json", project() / "app.json");
    r = apps({"link", kApp});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_FALSE(fs::exists(home.root() / "elsewhere.json"));
    EXPECT_EQ(list_files(project()), std::vector<std::string>{"app.json"});

    // --apps-config-file picks another name; an empty one means app.json.
    r = apps({"link", kApp, "--workspace-id", kWs2}, {{"VELLIX_APPS_CONFIG_FILE", "other.json"}});
    // The dangling app.json is still there and does not matter once another name is selected. kWs2
    // is accepted although nobody has signed in to it: an explicit ID is not looked up among the
    // logins.
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "other.json"))["workspaceId"], kWs2);
    EXPECT_TRUE(contains(r.err, "Linked app in other.json")) << r.describe();
    // Removes the link itself, not its target. Left in place, it would make the next run fail as
    // above, since the empty option value leads back to app.json.
    fs::remove(project() / "app.json");
    r = apps({"--apps-config-file", "", "link", kApp});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(fs::is_regular_file(project() / "app.json"));
}

// Walks through the sources of the workspace ID in their order of precedence: the option, then the
// environment variable, then the saved logins. A row that succeeds is judged by the ID in the
// written file, a failing one by its message and the absence of a file.
TEST_F(AppsE2E, LinkChoosesTheWorkspace) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        std::vector<std::string> extra_args;
        int exit_code;
        std::string expected;  // the workspace written, or the start of the error
    };
    // The second login is what makes the choice ambiguous for prod. Without it the first row would
    // simply write kWs1. Both logins belong to prod, which is why the dev row finds none.
    save_file_login("prod", kWs2, "Beta", kToken);
    // In the second row the variable holds text that would be refused if it were read, so success
    // proves that the option is taken without looking at it. The row with upper-case digits shows
    // that the ID is written as given and not normalized. The ID without hyphens is refused
    // although it is made of hexadecimal digits.
    const std::vector<Case> cases{
        {"two signed in, no terminal",
         {},
         {},
         1,
         "error: More than one signed-in workspace found.\n  hint: Pass --workspace-id when running without a terminal.\n"},
        {"--workspace-id wins over everything",
         {{"VELLIX_WORKSPACE_ID", "not-a-uuid"}},
         {"--workspace-id", kWs2},
         0,
         kWs2},
        {"VELLIX_WORKSPACE_ID, upper-case digits kept",
         {{"VELLIX_WORKSPACE_ID", "ABCDEF01-2222-4333-8444-555555555555"}},
         {},
         0,
         "ABCDEF01-2222-4333-8444-555555555555"},
        {"VELLIX_WORKSPACE_ID not a UUID",
         {{"VELLIX_WORKSPACE_ID", "abcdef0122224333844455555555555"}},
         {},
         1,
         "error: Invalid workspace ID `abcdef0122224333844455555555555`. Expected a UUID. Hint: Copy the workspace ID "
         "from your Vellix workspace settings.\n  hint: Set a valid VELLIX_WORKSPACE_ID or pass --workspace-id.\n"},
        {"empty VELLIX_WORKSPACE_ID is no value",
         {{"VELLIX_WORKSPACE_ID", ""}},
         {},
         1,
         "error: More than one signed-in workspace found."},
        {"no signed-in workspace in dev",
         {},
         {"--env", "dev"},
         4,
         "error: No signed-in workspaces found.\n  hint: Run `vlx login` or pass --workspace-id.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Link does not replace an existing file, so one left by a successful row would make the
        // next row fail for the wrong reason.
        fs::remove(project() / "app.json");
        std::vector<std::string> args{"link", kApp};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        // Rows add their arguments after the app ID, except the one with `--env`, whose list is
        // rebuilt so that the option stands before `link`. Testing the size first keeps [0] from
        // being read on the empty lists of other rows.
        if (c.extra_args.size() == 2 && c.extra_args[0] == "--env") args = {"--env", "dev", "link", kApp};
        auto r = apps(args, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        if (c.exit_code == 0) {
            EXPECT_EQ(nlohmann::json::parse(read_file(project() / "app.json"))["workspaceId"], c.expected);
        } else {
            // Compares the start alone, because a row may stop after the first line of the error
            // and leave out the hint that follows.
            EXPECT_TRUE(r.err.starts_with(c.expected)) << r.describe();
            EXPECT_FALSE(fs::exists(project() / "app.json"));
        }
    }
}

TEST_F(AppsE2E, LinkOffersThePickerAtATerminal) {
    // SetUp has already saved Acme. It is saved once more after Beta so that it is the default and
    // heads the list, which the single key press below relies on.
    save_file_login("prod", kWs2, "Beta", kToken);
    save_file_login("prod", kWs1, "Acme", kToken);  // Acme stays the default
    // Acme is listed first; the second entry is chosen.
    auto r = apps({"link", kApp}, {}, {.in = true, .out = true, .err = true},
                  {type_when("Select a workspace", "\x1b[B"), type_after(std::chrono::milliseconds(100), "\r")});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // One press of the Down key moves from Acme to Beta and Return confirms it. Had the key been
    // lost, Return would have taken the first entry and kWs1 would be written.
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "app.json"))["workspaceId"], kWs2);
    EXPECT_TRUE(contains(r.terminal, "Linked app in app.json")) << r.terminal;

    // Standard error redirected: no picker, the error.
    fs::remove(project() / "app.json");
    // Link also exits with 1 when app.json already exists, so the file from the first half had to
    // go before this exit code could speak of the missing picker.
    r = apps({"link", kApp}, {}, {.in = true, .out = true, .err = false});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_FALSE(contains(r.terminal, "Select a workspace"));
}

// ---------------------------------------------------------------------------
// the environment check, the worker override, setup and env

TEST_F(AppsE2E, SubcommandsThatReadTheProjectFileCheckItsEnvironmentFirst) {
    // The file is complete apart from its environment, with a well-formed worker ID, so nothing
    // else in it can be the reason for the refusal.
    app_json({{"version", "1"}, {"environment", "dev"}, {"workspaceId", kWs1}, {"workerId", kWorker}});
    // One row for each group of subcommands that reads the file. `env list` is refused even though
    // it names its worker on the command line, so the check does not depend on whether the file's
    // worker ID is needed.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--env", "prod", "setup"},
                                                                  {"--env", "prod", "env", "list", kWorker},
                                                                  {"--env", "prod", "deploy", "--name", "x"},
                                                                  {"--env", "prod", "workflows", "list"}}) {
        // args[2] is the subcommand, after the two words of `--env prod`.
        SCOPED_TRACE(args[2]);
        auto r = apps(args);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(r.err, "error: app.json was created for the \"dev\" environment, but you are using \"prod\".\n"
                         "  hint: Use `--env dev` to target this config's environment. To redeploy in the selected "
                         "environment, delete the worker and app.json, then run `vlx apps deploy`.\n")
            << r.describe();
    }
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(AppsE2E, TheWorkersConfigOverrideIsRefused) {
    // The option stands before "apps", so these rows are whole command lines and bypass apps().
    // The `setup` row has no project file and would otherwise end with exit code 5 and a missing
    // worker ID; code 2 shows that the override is refused first.
    for (auto [args, env] : std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>{
             {{"--workers-config-file", "w.json", "apps", "setup"}, {}},
             {{"apps", "link", kApp}, {{"VELLIX_WORKERS_CONFIG_FILE", "w.json"}}}}) {
        auto r = run_in_project(args, {}, apps_env(env));
        EXPECT_EQ(r.exit_code, 2) << r.describe();
        EXPECT_EQ(r.err, "error: The workers config override cannot be used with apps commands.\n"
                         "  hint: Use --apps-config-file or VELLIX_APPS_CONFIG_FILE to select the app config.\n");
    }
    // The `link` row would have succeeded and created the file without the override.
    EXPECT_FALSE(fs::exists(project() / "app.json"));
    // An empty override is no override.
    auto r = run_in_project({"apps", "link", kApp}, {}, apps_env({{"VELLIX_WORKERS_CONFIG_FILE", ""}}));
    EXPECT_EQ(r.exit_code, 0) << r.describe();
}

TEST_F(AppsE2E, SetupInstallsForTheAppsWorkerInEachOutputMode) {
    // The content of the answer does not matter. The worker ID printed below comes from the
    // project file, and no part of this body shows up in the output.
    svc.on("POST", "/api/v3/appsInstallAppResources", Reply::json(200, R"({"anything":1})"));
    app_json({{"version", "1"}, {"environment", "prod"}, {"workspaceId", kWs1}, {"workerId", kWorker}});

    auto r = apps({"setup", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(kWorker) + "\n");
    EXPECT_EQ(body_of("appsInstallAppResources"), nlohmann::json({{"workerId", kWorker}}));

    r = apps({"setup", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string("{\n  \"workerId\": \"") + kWorker + "\"\n}\n");

    // Standard input stays off the terminal, which is enough for the message meant for people: it
    // depends on where the output goes.
    r = apps({"setup"}, {}, {.in = false, .out = true, .err = true});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.terminal, std::string("Installed app resources for worker '") + kWorker + "'"))
        << r.terminal;

    // A project file of this program names the app, not a worker.
    app_json(linked());
    // There is an appId but no workerId to install for, so setup points to the install page
    // instead. Its address is put together from the app ID and the workspace ID in the project
    // file.
    r = apps({"setup"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, std::string("error: This command doesn't support apps deployed by this version of vlx yet.\n"
                                 "  hint: Open ") +
                         svc.base_url() + "/apps/" + kApp + "/install?spaceId=" + kWs1 +
                         " to install the app. Setup asks for its secrets.\n")
        << r.describe();

    // No project file, no worker ID.
    fs::remove(project() / "app.json");
    r = apps({"setup"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: No worker ID found. Provide a worker ID or run from a directory with app.json.\n"
                     "  hint: Run `vlx apps deploy` first, or provide a worker ID explicitly.\n");

    // The service refuses.
    svc.on("POST", "/api/v3/appsInstallAppResources", Reply::json(404, R"({"name":"NotFound","message":"gone"})"));
    // `--worker-id` replaces the missing project file, so this run gets as far as the request. The
    // exit code is 5 as in the run before, and the start of the message is what tells a refusal by
    // the service from a missing worker ID.
    r = apps({"setup", "--worker-id", kWorker});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Failed to install app resources")) << r.describe();
}

TEST_F(AppsE2E, EnvUsesTheSharedCommandsWithTheAppsWorker) {
    svc.on("POST", "/api/v3/workersListSecrets", Reply::json(200, R"({"secrets":[]})"));
    // Registered before the runs that must not use it. If one of the refused `env set` runs did
    // send its request, it would succeed and the exit code would show it.
    svc.on("POST", "/api/v3/workersUpsertSecrets", Reply::json(200, "{}"));
    app_json(linked());

    // An explicit worker ID needs no workerId in the project file.
    auto r = apps({"env", "list", kWorker}, {}, {.in = false, .out = true, .err = true});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.terminal, "No environment variables found for this app.")) << r.describe();
    EXPECT_EQ(body_of("workersListSecrets"), nlohmann::json({{"workerId", kWorker}}));

    // `env set` is given no worker ID and has to read the project file, which holds just an app
    // ID. The refusal comes before anything is sent.
    r = apps({"env", "set", "A=1"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: This command doesn't support apps deployed by this version of vlx yet."))
        << r.describe();
    EXPECT_EQ(calls_to("workersUpsertSecrets"), 0u);

    // A worker ID that is present but malformed gets a message of its own, which quotes the value
    // and differs from the one for a file with no worker ID.
    app_json({{"version", "1"}, {"environment", "prod"}, {"workspaceId", kWs1}, {"workerId", "bad"}});
    r = apps({"env", "set", "A=1"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: Invalid worker ID in the selected app config `bad`. Expected a UUID.\n"
                     "  hint: Run `vlx apps deploy` to recreate the selected app config, or update/remove the "
                     "invalid worker ID manually.\n");

    app_json({{"version", "1"}, {"environment", "prod"}, {"workspaceId", kWs1}, {"workerId", kWorker}});
    r = apps({"env", "set", "A=1"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The two refused runs sent nothing, so the first recorded request is the one from this run.
    EXPECT_EQ(body_of("workersUpsertSecrets")["workerId"], kWorker);

    // The command is shared with the workers group, so the help is checked for the wording of
    // apps: "an app", app.json and the variable that selects the app config.
    r = apps({"env", "list", "--help"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "List environment variables for an app")) << r.out;
    EXPECT_TRUE(contains(r.out, "The ID of the app's worker (reads from app.json if omitted)")) << r.out;
    EXPECT_TRUE(contains(r.out, "VELLIX_APPS_CONFIG_FILE")) << r.out;
}

// ---------------------------------------------------------------------------
// new

constexpr const char* kFakeInstaller = R"(#!/bin/sh
echo "$(basename "$0") $*" >> "$FAKE_LOG"
mkdir -p node_modules
)";

class AppsNew : public AppsE2E {
protected:
    void SetUp() override {
        AppsE2E::SetUp();
        fs::create_directories(bin());
        for (const char* tool : {"npm", "pnpm"}) {
            write_file(bin() / tool, kFakeInstaller);
            // A file without execute permission would be passed over in the PATH search.
            fs::permissions(bin() / tool, fs::perms::owner_all);
        }
    }
    fs::path bin() const { return home.root() / "bin"; }

    // The three kinds of code host address all lead to the one fake host, so a single request list
    // covers them. bin() comes first in PATH so that the fakes hide installed tools; /usr/bin and
    // /bin stay because the fake script itself needs basename and mkdir.
    std::map<std::string, std::string> host_env(std::map<std::string, std::string> extra = {}) {
        extra["VLX_TEST_CODE_HOST_URL"] = host.base_url();
        extra["VLX_TEST_CODE_ARCHIVE_URL"] = host.base_url();
        extra["VLX_TEST_CODE_RAW_URL"] = host.base_url();
        extra["PATH"] = bin().string() + ":/usr/bin:/bin";
        extra["FAKE_LOG"] = (home.root() / "fake.log").string();
        return extra;
    }
    // The cookbook as the code host serves the archive of `branch` ("/" becomes "-" in the top folder).
    void serve_cookbook(const std::string& archive_path, const std::string& top) {
        // The README at the top and the second template are there to be left out. A project that
        // lists exactly its own template's files shows that just that folder was unpacked.
        fs::path file = home.root() / "served.tar.gz";
        write_tar_gz(file, {tar_dir(top + "/"), tar_file(top + "/README.md", "root"),
                            tar_file(top + "/apps/templates/apps-default/package.json", R"({"name":"app"})"),
                            tar_file(top + "/apps/templates/apps-default/APP.md", "# App"),
                            tar_file(top + "/apps/templates/starter/APP.md", "# Starter")});
        Reply reply = Reply::empty(200);
        reply.body = read_file(file);
        reply.header("Content-Type", "application/gzip");
        host.on("GET", archive_path, reply);
    }

    // Separate from `svc`, so downloads are counted apart from requests to the service.
    FakeService host;
};

TEST_F(AppsNew, CreatesAProjectFromTheDefaultTemplateOfMain) {
    serve_cookbook("/vellix/vellix-cookbook/archive/refs/heads/main.tar.gz", "vellix-cookbook-main");
    auto r = apps({"new", "my-app"}, host_env());
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The paths inside the project start below the template's folder; the top folder of the
    // archive and `apps/templates/apps-default` are gone.
    EXPECT_EQ(list_files(project() / "my-app"), (std::vector<std::string>{"APP.md", "package.json"}));
    EXPECT_TRUE(contains(r.err, "App project created\n")) << r.describe();
    EXPECT_TRUE(contains(r.err, "  1. cd my-app\n  2. pnpm install\n  3. vlx apps deploy\n")) << r.describe();
    EXPECT_FALSE(fs::exists(project() / "app.json"));    // new neither reads nor writes it
    EXPECT_FALSE(fs::exists(home.root() / "fake.log"));  // nothing installed without a terminal

    // --pnpm installs with pnpm; the init alias; another template.
    r = apps({"init", "other", "--pnpm", "--template", "starter"}, host_env());
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(list_files(project() / "other"), std::vector<std::string>{"APP.md"});
    // The fake writes its own name followed by its arguments. The single line also confirms that
    // the first run added nothing to the log.
    EXPECT_EQ(read_file(home.root() / "fake.log"), "pnpm install\n");
}

TEST_F(AppsNew, BranchesAreCheckedAndEncodedBeforeAnyDownload) {
    // The slash of the branch stays a path separator, while "#" must become %23: unescaped, it
    // would begin the fragment of the URL, and the request would ask for `feat/a`.
    serve_cookbook("/vellix/vellix-cookbook/archive/refs/heads/feat/a%23b.tar.gz", "vellix-cookbook-feat-a-b");
    auto r = apps({"new", "x"}, host_env({{"VELLIX_COOKBOOK_BRANCH", "feat/a#b"}}));
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].path, "/vellix/vellix-cookbook/archive/refs/heads/feat/a%23b.tar.gz");

    // Forgets the download above, so the count after the loop covers the refused rows alone.
    host.clear_requests();
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exit_code;
        std::string error_start;
    };
    // An empty branch variable is an error here, whereas an empty workspace or config override
    // counts as not set. A bad branch exits with 1, a bad template name with 2 as a usage error.
    // The template rows cover a path that climbs out of the template folder, a backslash and an
    // empty value.
    const std::vector<Case> cases{
        {{"new", "y"},
         {{"VELLIX_COOKBOOK_BRANCH", ""}},
         1,
         "error: VELLIX_COOKBOOK_BRANCH is not a valid Git branch name.\n"
         "  hint: Set it to a branch name such as add-apps-workflow-template.\n"},
        {{"new", "y"}, {{"VELLIX_COOKBOOK_BRANCH", "a..b"}}, 1, "error: VELLIX_COOKBOOK_BRANCH is not a valid"},
        {{"new", "y", "--template", "../../etc"},
         {},
         2,
         "error: invalid value '../../etc' for '--template <TEMPLATE>'"},
        {{"new", "y", "--template", "a\\b"}, {}, 2, "error: invalid value 'a\\b' for '--template <TEMPLATE>'"},
        {{"new", "y", "--template="}, {}, 2, "error: a value is required for '--template <TEMPLATE>'"},
    };
    for (const auto& c : cases) {
        auto e = c.env;
        auto run = apps(c.args, host_env(e));
        EXPECT_EQ(run.exit_code, c.exit_code) << run.describe();
        EXPECT_TRUE(run.err.starts_with(c.error_start)) << run.describe();
    }
    EXPECT_EQ(host.requests().size(), 0u);
    EXPECT_FALSE(fs::exists(project() / "y"));
}

// ---------------------------------------------------------------------------
// deploy

class AppsDeploy : public AppsE2E {
protected:
    // Prepares everything a successful deploy needs, so a test replaces just the reply it wants to
    // see fail. The name and description in package.json have blanks around them and the name
    // differs from the package's own "p", which shows both the trimming and which of the two names
    // is proposed.
    void SetUp() override {
        AppsE2E::SetUp();
        write_file(project() / "package.json",
                   R"({"name":"p","vellix":{"name":" Pkg App ","description":" From pkg "}})");
        write_file(project() / "APP.md", "# App\n");
        write_file(project() / "index.ts", "export {}\n");
        fs::create_directories(home.root() / "tmp");
        svc.on("POST", "/api/v3/appsCreateApp", Reply::json(200, std::string(R"({"app":{"id":")") + kApp + R"("}})"));
        // The upload address leads back to this same fake service, so the upload appears in the
        // same request list and its place among the API calls can be checked.
        svc.on("POST", "/api/v3/appsCreateBuild", [this](const RecordedRequest&) {
            return Reply::json(
                200, nlohmann::json{{"version", 7},
                                    {"sourceUpload", {{"url", svc.url("/upload")}, {"fields", {{"key", "k"}}}}}}
                         .dump());
        });
        svc.on("POST", "/upload", Reply::empty(204));
        // A log line cut across chunks, an unreadable line, and a last line without a line feed.
        build_stream({"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"bundl",
                      "ing\"}}\nnot json\n{\"_tag\":\"log\",\"event\":{\"stream\":\"stderr\",\"data\":\"warn: x\"}}\n",
                      "{\"_tag\":\"result\",\"result\":{\"version\":7,\"currentBuildVersion\":6}}"});
    }
    // Each piece is sent as a chunk of its own with a delay of 20 ms, so a line may be cut
    // anywhere. With the default pieces, "bundl" and "ing" must be joined before the first line is
    // complete JSON.
    void build_stream(std::vector<std::string> pieces) {
        std::vector<Chunk> chunks;
        for (auto& p : pieces) chunks.push_back({std::move(p), std::chrono::milliseconds(20)});
        svc.on("POST", "/api/v3/appsCompleteBuild", Reply::stream(200, "application/x-ndjson", std::move(chunks)));
    }
    // "deploy" goes in front here and apps() then puts "apps" before it. Temporary files are kept
    // inside the test's home.
    RunResult deploy(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        args.insert(args.begin(), "deploy");
        extra["TMPDIR"] = (home.root() / "tmp").string();
        return apps(std::move(args), std::move(extra));
    }
    // Paths in the order the service recorded them, across all endpoints and since the last
    // clear_requests().
    std::vector<std::string> operations() const {
        std::vector<std::string> ops;
        for (const auto& r : svc.requests()) ops.push_back(r.path);
        return ops;
    }
};

TEST_F(AppsDeploy, FirstDeployCreatesRecordsUploadsAndBuilds) {
    VLX_SKIP_UNLESS_INSTALLED("tar");
    auto r = deploy({"--no-git", "--name", "Demo", "--description", "  Described  ", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string install = svc.base_url() + "/apps/" + kApp + "/install?spaceId=" + kWs1;
    EXPECT_EQ(r.out, install + "\n");
    // The order carries meaning: the app must exist before a build can be made for it, the build's
    // answer says where to upload, and the build is completed after the archive has arrived.
    EXPECT_EQ(operations(), (std::vector<std::string>{"/api/v3/appsCreateApp", "/api/v3/appsCreateBuild", "/upload",
                                                      "/api/v3/appsCompleteBuild"}));
    EXPECT_EQ(body_of("appsCreateApp"), nlohmann::json({{"name", "Demo"}, {"description", "Described"}}));
    // The version is the 7 from the answer to appsCreateBuild, passed on unchanged.
    EXPECT_EQ(body_of("appsCompleteBuild"), nlohmann::json({{"appId", kApp}, {"version", 7}}));
    EXPECT_EQ(read_file(project() / "app.json"),
              std::string("{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n  \"workspaceId\": \"") + kWs1 +
                  "\",\n  \"appId\": \"" + kApp + "\"\n}");
    EXPECT_TRUE(contains(r.err, "Deploying to workspace: Acme")) << r.describe();
    // The log line that was cut across two chunks comes out whole, and the unreadable line between
    // the others is skipped without ending the build.
    EXPECT_TRUE(contains(r.err, "[build:out] bundling")) << r.describe();
    EXPECT_TRUE(contains(r.err, "[build:err] warn: x")) << r.describe();
    EXPECT_FALSE(contains(r.err, "not json")) << r.describe();

    // The upload holds the project, not its project file; the field comes first.
    auto uploads = svc.requests_to("POST", "/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].form_parts.find("key")->second.content, "k");
    fs::path archive = home.root() / "up.tar.gz";
    write_file(archive, uploads[0].form_parts.find("file")->second.content);
    RunOptions tar;
    tar.program = "/bin/tar";
    tar.args = {"-tzf", archive.string()};
    auto listing = run(tar);
    EXPECT_EQ(listing.exit_code, 0) << listing.describe();
    EXPECT_TRUE(contains(listing.out, "APP.md") && contains(listing.out, "index.ts")) << listing.out;
    EXPECT_FALSE(contains(listing.out, "app.json")) << listing.out;

    // The second deploy updates the recorded app: no creation, the file untouched.
    svc.clear_requests();
    std::string recorded = read_file(project() / "app.json");
    // No `--name` this time: the app ID in app.json already says which app to update.
    r = deploy({"--no-git", "--json", "--description", "   "});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"/api/v3/appsCreateBuild", "/upload", "/api/v3/appsCompleteBuild"}));
    EXPECT_EQ(read_file(project() / "app.json"), recorded);
    // The two versions differ, 7 for this build and 6 for the current one, so mixing them up would
    // show.
    EXPECT_EQ(r.out, "{\n  \"app_id\": \"" + std::string(kApp) +
                         "\",\n  \"build_version\": 7,\n  \"current_build_version\": 6,\n  \"install_url\": \"" +
                         install + "\"\n}\n");

    r = deploy({"--no-git", "--name", "Again"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Cannot use --name when updating an existing app.\n")) << r.describe();
}

TEST_F(AppsDeploy, NameAndDescriptionFromPackageJson) {
    // No terminal: the name is required, refused before any request to the service.
    auto r = deploy({"--no-git"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // Other text may come before the error, so the comparison starts at "error:". If that word
    // were missing, substr would throw and the test would fail.
    EXPECT_EQ(r.err.substr(r.err.find("error:")), "error: An app name is required to create a new app.\n"
                                                  "  hint: Pass `--name <name>` for non-interactive use.\n");
    EXPECT_EQ(svc.request_count(), 0u);

    // At a terminal the package's name is proposed and its description kept.
    r = run_in_project({"apps", "deploy", "--no-git"}, {.in = true, .out = true, .err = true},
                       apps_env({{"TMPDIR", (home.root() / "tmp").string()}}),
                       {type_when("App name", "\r"), type_when("Keep this description?", "\r")});
    // Both questions are answered with Return alone, so the request holds the proposed values with
    // their outer blanks removed.
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(body_of("appsCreateApp"), nlohmann::json({{"name", "Pkg App"}, {"description", "From pkg"}}));
    EXPECT_TRUE(contains(r.terminal, "Deployed app build 7")) << r.terminal;
    EXPECT_TRUE(contains(r.terminal, "Install it in your workspace: " + svc.base_url())) << r.terminal;

    // Without a description anywhere, none is sent.
    fs::remove(project() / "app.json");
    write_file(project() / "package.json", R"({"name":"p"})");
    // Removing app.json makes this a first deploy again. It is the second creation in this test,
    // hence index 1 below.
    r = deploy({"--no-git", "--name", "Bare"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(body_of("appsCreateApp", 1), nlohmann::json({{"name", "Bare"}}));
}

TEST_F(AppsDeploy, FailuresEndWithTheirMessages) {
    // An error event fails the build even after a result.
    build_stream({"{\"_tag\":\"result\",\"result\":{\"version\":7,\"currentBuildVersion\":6}}\n",
                  "{\"_tag\":\"error\",\"error\":\"type check failed\"}\n"});
    // The result line has already arrived when the error comes, so a reader that stopped at the
    // first result would report success.
    auto r = deploy({"--no-git", "--name", "Demo"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(contains(r.err, "[build:error] type check failed\n")) << r.describe();
    EXPECT_TRUE(contains(r.err, "error: App build failed: type check failed\n"
                                "  hint: Fix the errors above, then run `vlx apps deploy` again.\n"))
        << r.describe();
    // The app was recorded before the upload, so the next deploy updates it.
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "app.json"))["appId"], kApp);

    // A stream without a result.
    build_stream({"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"x\"}}\n"});
    // Runs without `--name`, which works because the failed deploy left the app recorded.
    r = deploy({"--no-git"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(r.err.ends_with("error: App build failed.\n"
                                "  hint: Fix the errors above, then run `vlx apps deploy` again.\n"))
        << r.describe();

    // A project file of an older program.
    app_json({{"version", "1"}, {"environment", "prod"}, {"workspaceId", kWs1}, {"workerId", kWorker}});
    r = deploy({"--no-git"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: This app config was created by an older version of vlx and can't be deployed.\n"
                     "  hint: Run `vlx apps new` to start a new app project, then copy your code into it.\n");

    // No APP.md.
    fs::remove(project() / "app.json");
    fs::remove(project() / "APP.md");
    // app.json is gone, so a name is needed again; without it the run would stop at the missing
    // name before it looked for APP.md.
    r = deploy({"--no-git", "--name", "Demo"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Could not find `APP.md` in App deploy source files.\n")) << r.describe();
}

TEST_F(AppsDeploy, AProjectFileThatCannotBeSavedNamesTheCreatedApp) {
    svc.clear_requests();
    // The directory `missing` does not exist, so the write fails after the service has already
    // created the app. The message must then carry the app's ID, or the user could not reach it
    // and the next deploy would create another.
    auto r = deploy({"--no-git", "--name", "Demo"}, {{"VELLIX_APPS_CONFIG_FILE", "missing/app.json"}});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(contains(r.err, "error: Failed to write missing/app.json: No such file or directory (os error 2)\n"))
        << r.describe();
    // Running this command records the created app, so that a later deploy updates it.
    EXPECT_TRUE(contains(r.err, std::string("vlx apps link ") + kApp + " --workspace-id " + kWs1)) << r.describe();
    EXPECT_EQ(operations(), std::vector<std::string>{"/api/v3/appsCreateApp"});  // nothing uploaded
}

}  // namespace
}  // namespace vlx::test
