// The Kelt completion caches.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/tables/tables.h"
#include "commands/shared/kelt/caches.h"
#include "json/json.h"
#include "json_text.h"
#include "support/record_cases.h"
#include "support/temp_home.h"
#include "unit/scoped_env.h"

namespace vlx::kelt {
namespace {

using test::read;

// Fixture that points VELLIX_HOME into a temporary home, so the cache functions write where a test
// can read the raw text back. env_ is declared after home_ and is therefore destroyed first.
class KeltCaches : public ::testing::Test {
protected:
    void SetUp() override { env_.set("VELLIX_HOME", home_.vellix_home().string()); }
    std::filesystem::path kelt_dir() const { return home_.vellix_home() / "cache" / "kelt"; }
    std::string file(const std::string& name) const { return home_.read("vellix/cache/kelt/" + name); }
    test::TempHome home_;
    test::ScopedEnv env_;
};

TEST_F(KeltCaches, RelatedCollectionsAreSortedAndUnique) {
    // "b" is recorded twice and out of order, so the single ["a","b"] shows both the sorting and
    // the dropping of duplicates.
    for (const char* id : {"b", "a", "b"})
        shared::kelt::record_related_collections(Environment::Dev, "ws-1", std::string(id));
    EXPECT_EQ(file("related-collections-dev-ws-1.json"), R"(["a","b"])");
    EXPECT_EQ(shared::kelt::read_related_collections_cache(Environment::Dev, "ws-1"),
              (std::vector<std::string>{"a", "b"}));

    // Valid JSON of the wrong shape, an object instead of an array, reads as empty. The next
    // record then starts over, leaving only "c".
    home_.write("vellix/cache/kelt/related-collections-dev-ws-1.json", "{}");
    EXPECT_TRUE(shared::kelt::read_related_collections_cache(Environment::Dev, "ws-1").empty());
    shared::kelt::record_related_collections(Environment::Dev, "ws-1", std::string("c"));
    EXPECT_EQ(file("related-collections-dev-ws-1.json"), R"(["c"])");

    // A workspace ID that could leave the directory names no file.
    shared::kelt::record_related_collections(Environment::Dev, "../x", std::string("c"));
    EXPECT_EQ(shared::kelt::related_collections_cache_path(Environment::Dev, "../x"), std::nullopt);
    EXPECT_EQ(shared::kelt::tables_cache_path("a/b"), std::nullopt);
}

TEST_F(KeltCaches, CatalogCacheMergesFilteredListings) {
    // Builds a raw listing from id and name pairs. The title repeats the name, so a rename shows
    // up in both fields of the cached text.
    auto items = [](std::vector<std::pair<std::string, std::string>> id_names) {
        std::vector<CatalogItemSummary> out;
        for (auto& [id, name] : id_names) {
            CatalogItemSummary item;
            item.id = id;
            item.kind = "view";
            item.name = name;
            item.title = name;
            out.push_back(std::move(item));
        }
        return vlx::test::raw_list(out);
    };
    // The ID is given in upper case without dashes, while the file name carries the lower-case
    // 8-4-4-4-12 form.
    const std::string workspace = "0F8FAD5BD9CB469FA16570867728950E";
    const std::string name = "catalog-stg-0f8fad5b-d9cb-469f-a165-70867728950e.json";
    // The last argument selects the mode: false replaces the file, true merges by id. Here A stays
    // though the second listing lacks it, B takes the name b2, and C is added.
    shared::kelt::write_catalog_cache(Environment::Stg, workspace, items({{"A", "a"}, {"B", "b"}}), false);
    shared::kelt::write_catalog_cache(Environment::Stg, workspace, items({{"B", "b2"}, {"C", "c"}}), true);
    EXPECT_EQ(file(name),
              R"([{"id":"A","name":"a","title":"a","kind":"view"},{"id":"B","name":"b2","title":"b2","kind":"view"},)"
              R"({"id":"C","name":"c","title":"c","kind":"view"}])");
    // A full listing drops what it does not contain, so A and B disappear.
    shared::kelt::write_catalog_cache(Environment::Stg, workspace, items({{"C", "c"}}), false);
    EXPECT_EQ(file(name), R"([{"id":"C","name":"c","title":"c","kind":"view"}])");
    // Merging into text that does not parse starts from an empty list, so only D remains.
    home_.write("vellix/cache/kelt/" + name, "not json");
    shared::kelt::write_catalog_cache(Environment::Stg, workspace, items({{"D", "d"}}), true);
    EXPECT_EQ(file(name), R"([{"id":"D","name":"d","title":"d","kind":"view"}])");

    shared::kelt::write_catalog_cache(Environment::Stg, "not-a-uuid", items({{"A", "a"}}), false);
    // The cache and the lock of its folder, nothing for the ID that is not a UUID.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kelt_dir()), {}), 2);
}

}  // namespace
}  // namespace vlx::kelt
