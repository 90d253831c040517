// The databases table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/databases/list.h"

namespace vlx {
namespace {

using namespace workers;
using namespace workers::databases;

// The declarations as the reply keeps them: as text.
json::RawList<DatabaseDeclaration> kept(const std::vector<DatabaseDeclaration>& declarations) {
    // Goes through JSON text and back to get the raw list that `table` takes. Both results are
    // dereferenced at once, so the declarations must be ones that serialize.
    return *json::deserialize<json::RawList<DatabaseDeclaration>>(*json::serialize(declarations));
}

// Each column is as wide as its widest cell plus two spaces: `managed` alone makes TYPE 7 wide,
// and `attached` widens it to 8. A declaration without a data source shows a note in the table but
// an empty field in the plain lines.
TEST(WorkersDatabases, TableTypeWidthAndUnboundRows) {
    DatabaseDeclaration managed{"k", DatabaseDeclarationType::Managed, std::nullopt, std::nullopt};
    DatabaseDeclaration attached{"orders", DatabaseDeclarationType::Attached, "id", "ds-1"};
    EXPECT_EQ(*table(kept({managed}), "https://app.example"), "KEY  TYPE     DATABASE\n"
                                                              "k    managed  (not attached)\n");
    EXPECT_EQ(*table(kept({managed, attached}), "https://app.example"),
              "KEY     TYPE      DATABASE\n"
              "k       managed   (not attached)\n"
              "orders  attached  https://app.example/ds/ds-1\n");
    EXPECT_EQ(*workers::databases::plain_lines(kept({managed, attached})), "k\tmanaged\t\norders\tattached\tds-1\n");
}

}  // namespace
}  // namespace vlx
