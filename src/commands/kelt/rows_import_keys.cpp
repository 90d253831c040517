// The canonical unique key of a row operation and the body of a batch, measured as it grows.
#include <bit>
#include <cstdio>

#include "commands/kelt/rows_import.h"
#include "json/json.h"

namespace vlx::rows_import {

namespace {

using Json = nlohmann::json;

}  // namespace

// Makes equal numbers equal text by writing the bits of their binary64 value: 1, 1.0 and 1e0 all
// become "number:3ff0000000000000". Arrays and objects are converted throughout, and since a Json
// object keeps its members sorted by name, the order they were written in makes no difference.
Json canonical_key_value(const Json& value) {
    if (value.is_number()) {
        double d = value.get<double>();
        // Negative zero equals zero but has other bits, so both are given the bits of zero.
        std::uint64_t bits = d == 0 ? 0 : std::bit_cast<std::uint64_t>(d);
        // Room for 16 digits and the terminator.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        return Json(std::string("number:") + hex);
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) out.push_back(canonical_key_value(element));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, member] : value.items()) out[key] = canonical_key_value(member);
        return out;
    }
    return value;
}

// A key column id with the value 1 gives [["id","number:3ff0000000000000"]]. The names are part of
// the text, and values that are not numbers keep their JSON form.
std::string canonical_key(const RowOperation& operation) {
    Json pairs = Json::array();
    for (const auto& [name, value] : operation.key.items()) pairs.push_back(Json::array({name, canonical_key_value(value)}));
    return json::write_value(pairs, json::Layout::Compact);
}

// The table ID is written as JSON so that quotes and the like are escaped. It is fixed here, which
// lets the size be known before the body is put together.
BatchBody::BatchBody(std::string_view table_id)
    : suffix_("],\"tableId\":" + json::write_value(Json(std::string(table_id)), json::Layout::Compact) + "}") {}

namespace {
constexpr std::string_view kBatchPrefix = "{\"operations\":[";
}

// Must match what take() writes byte for byte. For table t1 with operations of 10 and 20 bytes it
// is 15 + 30 + 1 + 17 = 63.
std::size_t BatchBody::size() const {
    std::size_t commas = operations_.empty() ? 0 : operations_.size() - 1;
    return kBatchPrefix.size() + operation_bytes_ + commas + suffix_.size();
}

// The size after one more operation, without adding it; the extra byte is the comma that any but
// the first needs.
std::size_t BatchBody::size_with(std::size_t operation_bytes) const {
    return size() + operation_bytes + (operations_.empty() ? 0 : 1);
}

void BatchBody::add(std::string operation_text) {
    // Counted before the move, which may leave the text empty.
    operation_bytes_ += operation_text.size();
    operations_.push_back(std::move(operation_text));
}

// Hands over the finished body and leaves the batch empty but usable for the same table, since the
// suffix is kept.
std::string BatchBody::take() {
    std::string out;
    out.reserve(size());
    out += kBatchPrefix;
    for (std::size_t i = 0; i < operations_.size(); ++i) {
        if (i > 0) out += ',';
        out += operations_[i];
    }
    out += suffix_;
    operations_.clear();
    operation_bytes_ = 0;
    return out;
}

// Builds a real batch to measure it, so the result includes the commas and the text around the
// operations.
Result<std::size_t> batch_size(std::string_view table_id, const std::vector<RowOperation>& operations) {
    BatchBody body(table_id);
    for (const RowOperation& operation : operations) {
        Result<std::string> text = json::serialize(operation);
        if (!text) return CliError::json("Failed to size Kelt import batch", make_cause(text.error().message()));
        body.add(std::move(text).value());
    }
    return body.size();
}

}  // namespace vlx::rows_import
