// Kelt declarations.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/declaration.h"
#include "json/json.h"
#include "support/temp_home.h"

namespace vlx::kelt {
namespace {

// A collection ID may be written loosely in the file and still comes back lowercase, dashed and
// trimmed. The two inputs split the work: one has capitals and a blank on both sides, the other
// has no dashes and one trailing blank.
TEST(KeltDeclaration, CollectionIdsComeBackCanonical) {
    test::TempHome home;
    for (const char* id : {" 6F9619FF-8B86-D011-B42D-00CF4FC964FF ", "6f9619ff8b86d011b42d00cf4fc964ff"}) {
        // The raw string stops just before the ID, and each pass overwrites d.json.
        home.write("d.json", std::string(R"({"table":{"name":"n","title":"t","schema":{"columns":[
            {"name":"r","title":"R","type":"relation","config":{"entity_type":"collection","id":")") +
                                 id + R"("}}],"uniqueConstraints":[]}}})");
        auto declaration = read_table_declaration(home.root() / "d.json");
        ASSERT_TRUE(declaration) << declaration.error().message();
        EXPECT_EQ(declaration->table.schema.columns.at(0).config.id, "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    }
}

}  // namespace
}  // namespace vlx::kelt
