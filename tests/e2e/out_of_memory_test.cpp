// Running out of memory is an error, not an abort: under a small address-space limit, a command
// whose answer does not fit says "Out of memory" and ends with status 1, leaves no core and no
// file behind, for a list, a stream and a member printed whole. The runs use the program built
// without the sanitizers (their allocator would end the run with a report of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/workers_project_fixture.h"

namespace vlx::test {
namespace {

constexpr const char* kCapabilities = "/api/v3/workersListCapabilities";
constexpr const char* kRunCapability = "/api/v3/workersRunCapability";
// What the plain program may take: far less than its answer needs, far more than it starts with.
constexpr int kAddressSpaceKib = 160 * 1024;
constexpr std::size_t kAnswerBytes = 192 * 1024 * 1024;

// About `room` bytes of copies of `element`, comma-separated.
std::string repeated(const std::string& element, std::size_t room) {
    std::string out;
    out.reserve(room + element.size());
    while (out.size() + element.size() + 1 < room) {
        if (!out.empty()) out += ',';
        out += element;
    }
    return out;
}

class OutOfMemory : public WorkersProjectE2E {
protected:
    RunResult run_limited(std::vector<std::string> args, int kib = kAddressSpaceKib) {
        std::vector<std::string> limited = {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh",
                                            VLX_PLAIN_BINARY_PATH};
        limited.insert(limited.end(), args.begin(), args.end());
        RunOptions o;
        o.program = "/bin/sh";
        o.args = std::move(limited);
        o.env = env();
        o.cwd = project().string();
        o.timeout = std::chrono::seconds(120);
        return run(o);
    }

    void expect_out_of_memory(const RunResult& r) {
        EXPECT_EQ(r.exit_code, 1) << r.describe().substr(0, 2000);
        EXPECT_EQ(r.err, "error: Out of memory\n") << r.describe().substr(0, 2000);
        EXPECT_FALSE(std::filesystem::exists(project() / "core"));
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(project()))
            if (entry.path().filename() != "workers.json") left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << "files left in the project";
    }
};

TEST_F(OutOfMemory, AListTooLargeForMemoryIsAnErrorWithStatusOne) {
    svc.on("POST", kCapabilities,
           Reply::json(200, R"({"capabilities":[)" + repeated(R"({"_tag":"sync","key":"k"})", kAnswerBytes) + "]}"));
    expect_out_of_memory(run_limited({"workers", "capabilities", "list"}));
}

TEST_F(OutOfMemory, CapabilitiesTooLargeForMemoryEndThePickOfACustomBlockAndADeployWithStatusOne) {
    const std::string deployed = R"({"_tag":"custom_block","key":"k","state":{"definitionId":"d"}})";
    const std::string many = R"({"capabilities":[)" + repeated(deployed, kAnswerBytes) + "]}";
    svc.on("POST", kCapabilities, Reply::json(200, many));
    expect_out_of_memory(run_limited({"workers", "customblocks", "make"}));

    // A deploy whose capabilities, fetched once it is built, do not fit.
    write_file(project() / "package.json", R"({"name":"demo"})");
    write_file(project() / "src" / "index.ts", "export {}\n");
    svc.on("POST", kCapabilities, Reply::json(200, R"({"capabilities":[]})"));
    svc.on("POST", "/api/v3/workersGetSyncStatus", Reply::json(200, R"({"syncTasks":[]})"));
    svc.on("POST", "/api/v3/workersUpdateWorker",
           Reply::json(200, R"({"url":")" + svc.url("/upload") + R"(","fields":{"key":"k"}})"));
    svc.on("POST", "/upload", Reply::empty(204));
    svc.on("POST", "/api/v3/workersBuildWorker",
           Reply::stream(200, "application/x-ndjson", {{R"({"_tag":"result","result":{"ok":true,"runId":"r"}})"}}));
    svc.on("POST", "/api/v3/workersFetchAndSaveCapabilities", Reply::json(200, many));
    for (const char* mode : {"--plain", "--json"}) {
        RunResult r = run_limited({"workers", "deploy", mode});
        EXPECT_EQ(r.exit_code, 1) << r.describe().substr(0, 2000);
        EXPECT_TRUE(r.err.ends_with("\nerror: Out of memory\n")) << r.describe().substr(0, 2000);
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_FALSE(std::filesystem::exists(project() / "core"));
    }
}

TEST_F(OutOfMemory, AStreamLineTooLargeForMemoryIsAnErrorWithStatusOne) {
    // One result line just within the line limit, of deep values.
    std::string line = R"({"_tag":"result","result":[)" + repeated(R"([{"a":[0]}])", 60 * 1024 * 1024) + "]}\n";
    svc.on("POST", kRunCapability, Reply::stream(200, "application/x-ndjson", {{line}}));
    expect_out_of_memory(run_limited({"workers", "exec", "k", "--stream"}));
}

TEST_F(OutOfMemory, AMemberPrintedWholeTooLargeForMemoryIsAnErrorWithStatusOne) {
    svc.on("POST", kRunCapability,
           Reply::json(200, R"({"result":{"rows":[)" + repeated(R"({"a":[0,1]})", kAnswerBytes) + "]}}"));
    expect_out_of_memory(run_limited({"workers", "exec", "k"}));
}

}  // namespace
}  // namespace vlx::test
