// The usage of workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/usage.h"
#include "rpc/client.h"

namespace vlx {
namespace {

using namespace workers;

// Checks the texts in which the usage of workers is shown: single amounts, a detail block for
// people, a tab-separated line for scripts and a table. `usage_of` builds a reply with a fixed
// space and a 30 day window, and a test sets further counters on it where it needs them. Counters
// left alone show as zero, as in the outgoing half of the network line.
GetWorkerUsageResponse usage_of(std::string id, std::string name, double credits, std::uint64_t runs) {
    GetWorkerUsageResponse u;
    u.worker.worker_id = std::move(id);
    u.worker.name = std::move(name);
    u.worker.space_id = "ws-1";
    u.days = 30;
    u.usage.credits = credits;
    u.usage.sandbox_count = runs;
    return u;
}

// Whole credits print without decimals and others with exactly two, so 0.5 gives "0.50" and
// 3.14159 gives "3.14". A megabyte is 1048576 bytes here: 1572864 / 1048576 = 1.50.
TEST(WorkersUsage, CreditsAndMegabytes) {
    struct Case {
        double credits;
        const char* text;
    };
    for (const Case& c : {Case{12.0, "12"}, Case{2.0, "2"}, Case{0.0, "0"}, Case{0.5, "0.50"}, Case{0.1, "0.10"},
                          Case{3.14159, "3.14"}, Case{1234567.891, "1234567.89"}}) {
        EXPECT_EQ(usage_credits_text(c.credits), c.text) << c.credits;
    }
    EXPECT_EQ(usage_megabytes(0), "0.00 MB");
    EXPECT_EQ(usage_megabytes(1572864), "1.50 MB");
}

TEST(WorkersUsage, DetailBlockAndPlainLine) {
    GetWorkerUsageResponse u = usage_of("w-1", "Sync\x1b[31m", 2.0, 7);
    u.usage.active_cpu_duration_ms = 1500;
    u.usage.duration_ms = 9000;
    u.usage.network_ingress_bytes = 1048576;
    // The escape byte in the name becomes U+FFFD in the block meant for people, while the plain
    // line below keeps it as it came.
    EXPECT_EQ(usage_details(u), "ID                           w-1\n"
                                "Name                         Sync\xEF\xBF\xBD[31m\n"
                                "Space ID                     ws-1\n"
                                "Window                       Last 30 days\n"
                                "Estimated preview credits    2\n"
                                "Executions                   7\n"
                                "Active CPU duration          1500 ms\n"
                                "Wall duration                9000 ms\n"
                                "Network transfer             1.00 MB in / 0.00 MB out\n");
    EXPECT_EQ(usage_plain_lines({u}), "w-1\tSync\x1b[31m\tws-1\t2\t7\t30\n");
}

TEST(WorkersUsage, TableRightAlignsTheCountsAndWidensForLongCells) {
    std::string table = usage_table({usage_of("w-1", "A much longer name", 2.0, 7), usage_of("w-2", "B", 0.5, 12345)});
    EXPECT_EQ(table, "ID   NAME                EST. CREDITS  EXECUTIONS  WINDOW\n"
                     "w-1  A much longer name             2           7  30d\n"
                     "w-2  B                           0.50       12345  30d\n");
    // A credits text wider than its header widens the column for every row.
    table = usage_table({usage_of("w-1", "A", 12345678901234.5, 1), usage_of("w-2", "B", 1.0, 2)});
    // The credits text has 17 characters against 12 in its header, so header and cells are padded
    // to 17.
    EXPECT_EQ(table, "ID   NAME       EST. CREDITS  EXECUTIONS  WINDOW\n"
                     "w-1  A     12345678901234.50           1  30d\n"
                     "w-2  B                     1           2  30d\n");
}

}  // namespace
}  // namespace vlx
