// Reading and writing a 10 MB JSON document (an array of records) with the
// program's JSON module, and nlohmann::json::parse on the same input for scale.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx::bench {

// The strings of the value set below stand in the order of these enumerators, so a new enumerator
// needs its string at the same position.
enum class Kind { Managed, Attached };
VLX_JSON_VALUE_SET(Kind) {
    static const json::ValueSetDesc d{"managed", "attached"};
    return d;
}

struct Owner {
    std::string id;
    std::string name;
};
VLX_JSON_RECORD(Owner) {
    static const auto d =
        json::record<Owner>("Owner", json::field("id", &Owner::id), json::field("name", &Owner::name));
    return d;
}

struct Item {
    std::string worker_id;
    std::string name;
    std::optional<std::string> description;
    std::uint64_t version = 0;
    std::int64_t delta = 0;
    double score = 0;
    bool enabled = false;
    Kind kind = Kind::Managed;
    std::vector<std::string> tags;
    Owner owner;
    std::optional<std::string> deleted_at;
};
VLX_JSON_RECORD(Item) {
    // The descriptor is a function-local static, built on the first call and reused after that.
    // Only deletedAt is marked to be left out when absent; make_items sets it on one record in
    // eleven.
    static const auto d = json::record<Item>(
        "Item", json::field("workerId", &Item::worker_id), json::field("name", &Item::name),
        json::field("description", &Item::description), json::field("version", &Item::version),
        json::field("delta", &Item::delta), json::field("score", &Item::score), json::field("enabled", &Item::enabled),
        json::field("kind", &Item::kind), json::field("tags", &Item::tags).defaulted(),
        json::field("owner", &Item::owner), json::field("deletedAt", &Item::deleted_at).omit_if_absent());
    return d;
}

// Adds records until their serialized sizes, plus one byte each for the separating comma, reach
// the target, so the total overshoots by less than one record. Every value derives from the index
// i, so each run measures the same document. A target of 0 gives an empty list.
std::vector<Item> make_items(std::size_t target_bytes) {
    std::vector<Item> items;
    std::size_t bytes = 0;
    for (std::uint64_t i = 0; bytes < target_bytes; ++i) {
        Item it;
        // The multiplier shares no factor with the modulus, so IDs repeat only after 1000003
        // records. For i = 127 the product 1005713 wraps to 5710.
        it.worker_id = "wrk_" + std::to_string(i * 7919 % 1000003) + "a1b2c3d4e5f6";
        // The quotes must be escaped when written, and the last two bytes form one non-ASCII UTF-8
        // character, so names exercise more than plain ASCII copying.
        it.name = "worker number " + std::to_string(i) + " \"quoted\" caf\xc3\xa9";
        if (i % 3 != 0)
            it.description = "A worker that syncs data\nfrom one place to another, run " + std::to_string(i);
        it.version = i * 31;
        // Cast before negating, since negating the unsigned remainder would wrap. i = 1234 gives
        // -234.
        it.delta = -static_cast<std::int64_t>(i % 1000);
        it.score = static_cast<double>(i) / 7.0;
        it.enabled = i % 2 == 0;
        it.kind = i % 5 == 0 ? Kind::Attached : Kind::Managed;
        it.tags = {"alpha", "beta-" + std::to_string(i % 10), "gamma"};
        it.owner = Owner{"usr_" + std::to_string(i % 97), "Owner " + std::to_string(i % 97)};
        // The remainder keeps the day between 1 and 9, so the literal 0 before it makes two
        // digits: i = 22 gives day 05.
        if (i % 11 == 0) it.deleted_at = "2024-01-0" + std::to_string(1 + i % 9) + "T00:00:00Z";
        // Measured before the move below, which leaves the record's strings unspecified.
        bytes += json::serialize(it)->size() + 1;
        items.push_back(std::move(it));
    }
    return items;
}

// Made on the first call and kept until the program exits, so the benchmarks share one list and
// may hold references to it.
const std::vector<Item>& items() {
    static const std::vector<Item> v = make_items(10 * 1024 * 1024);
    return v;
}

const std::string& document() {
    static const std::string text = *json::serialize(items());
    return text;
}

// Reads the document as a list of records with `read`, one of the module's readers.
template <class Read>
void read_records(benchmark::State& state, Read read) {
    // The first call builds the document, so it is fetched before the loop starts the timer.
    const std::string& text = document();
    for (auto _ : state) {
        Result<std::vector<Item>> r = read(text);
        // A failed read marks the benchmark as an error, so that no speed is reported for a
        // document that was refused.
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadRecords(benchmark::State& state) {
    read_records(state, [](const std::string& text) { return json::deserialize<std::vector<Item>>(text); });
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// As an answer: the last of repeated keys wins.
void BM_ReadRecordsAsAnswer(benchmark::State& state) {
    read_records(state, [](const std::string& text) {
        return json::deserialize<std::vector<Item>>(text, json::Reading::Answer);
    });
}
BENCHMARK(BM_ReadRecordsAsAnswer)->Unit(benchmark::kMillisecond);

// As the tree parsed from the text would be read (the whole text checked first).
void BM_ReadRecordsAsTree(benchmark::State& state) {
    read_records(state, [](const std::string& text) {
        // The reader needs somewhere to put this flag, but nothing looks at it here: read_records
        // judges by the Result alone.
        bool not_json = false;
        return json::deserialize_as_tree<std::vector<Item>>(text, not_json);
    });
}
BENCHMARK(BM_ReadRecordsAsTree)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Builds a generic value and no Item records, so its counterpart is BM_NlohmannParse rather than
// the record readers.
void BM_ReadAnyValue(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto v = json::parse_value(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAnyValue)->Unit(benchmark::kMillisecond);

void BM_WriteRecordsCompact(benchmark::State& state) {
    const auto& v = items();
    // Kept outside the loop because the output length is known only after writing. The same list
    // is written each time, so the last size stands for all iterations.
    std::size_t size = 0;
    for (auto _ : state) {
        auto s = json::serialize(v);
        size = s->size();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteRecordsCompact)->Unit(benchmark::kMillisecond);

void BM_WriteRecordsPretty(benchmark::State& state) {
    const auto& v = items();
    std::size_t size = 0;
    for (auto _ : state) {
        auto s = json::serialize(v, json::Layout::Pretty);
        size = s->size();
        benchmark::DoNotOptimize(s);
    }
    // Counts the bytes of the indented text, which is longer than the compact form, so compare the
    // two writers by time and not by throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteRecordsPretty)->Unit(benchmark::kMillisecond);

}  // namespace vlx::bench
