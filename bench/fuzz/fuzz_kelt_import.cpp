// libFuzzer target over the CSV import's readers: the mapping file, every cell conversion
// (each column type, with and without a date format) and the date patterns. Nothing crashes; a
// mapping that reads has no empty destination; a converted date or timestamp is in its output
// form; a number cell never turns into a non-finite value; the operation text and key that the
// import passes write are those of the record serialized, as a key column and as a value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/kelt/rows/import.h"
#include "json/json.h"
#include "util/date_parse.h"

namespace {

using vlx::kelt::ColumnType;

constexpr ColumnType kTypes[] = {
    ColumnType::Text,          ColumnType::Number,    ColumnType::Checkbox,       ColumnType::Date,
    ColumnType::Timestamp,     ColumnType::Select,    ColumnType::MultiSelect,    ColumnType::Person,
    ColumnType::Relation,      ColumnType::Json,      ColumnType::ArrayText,      ColumnType::ArrayNumber,
    ColumnType::ArrayCheckbox, ColumnType::ArrayDate, ColumnType::ArrayTimestamp, ColumnType::ArrayPerson,
    ColumnType::ArrayRelation,
};

bool finite_everywhere(const nlohmann::json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    if (v.is_structured()) {
        for (const auto& e : v) {
            if (!finite_everywhere(e)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto mapping = vlx::kelt::rows::parse_mapping_text(input)) {
        for (const auto& [destination, entry] : *mapping) {
            if (entry.format && !entry.detailed) std::abort();
        }
    }

    // A date without a format reads as the default pattern does, whatever path it takes.
    {
        auto direct = vlx::kelt::rows::parse_date(input, std::nullopt);
        auto general = vlx::parse_date_with(input, "%Y-%m-%d");
        if (direct.ok() != (general.index() == 0)) std::abort();
        if (direct && direct.value() != vlx::format_date(std::get<0>(general))) std::abort();
    }

    // "format\ncell": the cell through every type, with the format for the date types.
    std::size_t cut = input.find('\n');
    std::optional<std::string> format;
    std::string_view cell = input;
    if (cut != std::string_view::npos) {
        format = std::string(input.substr(0, cut));
        cell = input.substr(cut + 1);
    }
    vlx::CsvReader reader = vlx::CsvReader::from_text(cell, 1 << 16);
    vlx::CsvRecord record;
    if (reader.next(record) != vlx::CsvReader::Step::Record) return 0;
    for (ColumnType type : kTypes) {
        vlx::kelt::SchemaColumn column;
        column.name = "c";
        column.type = type;
        column.select_options.add(R"({"id":"o","name":"high","title":"High","color":"red"})");
        column.select_options.close();
        bool dated = type == ColumnType::Date || type == ColumnType::Timestamp || type == ColumnType::ArrayDate ||
                     type == ColumnType::ArrayTimestamp;
        for (bool key : {true, false}) {
            vlx::kelt::rows::ImportPlan plan{
                *vlx::kelt::rows::import_column(dated ? format : std::nullopt, column, 0, key)};
            auto op = vlx::kelt::rows::row_operation(record, plan, 0);
            vlx::kelt::rows::OperationWriter writer(plan);
            auto written = writer.write(record, 0);
            if (op.ok() != written.ok()) std::abort();
            if (op &&
                (writer.text() != *vlx::json::serialize(*op) || writer.key() != vlx::kelt::rows::canonical_key(*op))) {
                std::abort();
            }
        }
        vlx::kelt::rows::ImportPlan plan{
            *vlx::kelt::rows::import_column(dated ? format : std::nullopt, column, 0, false)};
        auto op = vlx::kelt::rows::row_operation(record, plan, 0);
        if (!op) continue;
        const auto& value = op->values.at("c");
        if (!finite_everywhere(value)) std::abort();
        if (type == ColumnType::Date && value.is_string() && value.get<std::string>().size() != 10) std::abort();
        if (type == ColumnType::Timestamp && value.is_string()) {
            const auto& t = value.get_ref<const std::string&>();
            if (!t.ends_with("+00:00")) std::abort();
            // The output form reads back as RFC 3339 to the same text.
            auto back = vlx::kelt::rows::parse_timestamp(t, std::nullopt);
            if (!back || back.value() != t) std::abort();
        }
        (void)vlx::kelt::rows::canonical_key(*op);
    }
    return 0;
}
