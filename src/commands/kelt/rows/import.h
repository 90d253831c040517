// `vlx kelt rows import`: a CSV file upserted into an existing Kelt table by its unique key.
//
// The file is copied first into a private snapshot (a temporary file without a name, gone with
// the process whatever ends it); every later step reads the snapshot: the header row, matched
// to the table's active columns (the import plan); a validation pass that converts every record
// and checks its size and its key before anything is written; then the import pass, which
// sends the records in CSV order in batches of at most 1,000 operations and 5,226,496 bytes of
// request body, measured on the exact bytes sent.
//
// Each pass reads the snapshot a buffer at a time and writes each record's operation text into
// buffers kept from record to record (OperationWriter); the duplicate-key check keeps a hash and
// an index a row within a fixed memory budget, sorted runs beyond it going to a private
// temporary file (KeyLedger). Memory therefore stays flat whatever the size of the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/kelt/records.h"
#include "commands/kelt/rows/args.h"
#include "error.h"
#include "json/reader.h"
#include "public_api/client.h"
#include "records/kelt/tables.h"
#include "util/csv_reader.h"
#include "util/unique_fd.h"
#include "util/value_or_message.h"

namespace vlx::kelt::rows {

using RowOperation = kelt::ApplyRowsOperation;

inline constexpr std::size_t IMPORT_BATCH_LIMIT = 5'242'880 - 16'384;
inline constexpr std::size_t IMPORT_BATCH_ROWS = 1'000;
inline constexpr std::chrono::milliseconds IMPORT_PAUSE{334};
inline constexpr int IMPORT_ATTEMPTS = 3;
// The memory the duplicate-key check keeps its newest hashes in (16 bytes a row) before it sorts
// them into a run in its temporary file.
inline constexpr std::size_t IMPORT_KEY_MEMORY = std::size_t{4} << 20;

// ---------------------------------------------------------------------------
// Mapping and plan.

// Where one destination column's values come from: a CSV header, with a date or timestamp
// format or without.
struct MappingEntry {
    std::string source;
    std::optional<std::string> format;
    bool detailed = false;  // given as an object (`source`, `format`), not as a bare header text

    bool operator==(const MappingEntry&) const = default;
};

// Destination column name -> entry.
using ImportMapping = std::map<std::string, MappingEntry>;

struct ImportColumn {
    std::optional<std::string> format;
    std::shared_ptr<const kelt::SchemaColumn> column;  // decoded from the schema's text
    std::size_t header_index = 0;
    bool is_key = false;
    std::vector<std::string> options;  // the names of the column's select options, in order
};

// The plan's entry for `column`, its select options' names taken from it.
Result<ImportColumn> import_column(std::optional<std::string> format, kelt::SchemaColumn column,
                                   std::size_t header_index, bool is_key);

using ImportPlan = std::vector<ImportColumn>;

// The file name must end in ".csv" (any case) unless --input-format csv was given.
Status check_input_format(const ImportArgs& args);

// "DEST=VALUE" split at the first "=".
Result<std::pair<std::string, std::string>> split_assignment(std::string_view value, std::string_view option);

// The mapping file's text: one object of destination -> header text or {"source", "format"}.
// A destination named twice is refused. The error is the reader's.
Result<ImportMapping> parse_mapping_text(std::string_view text);

Result<ImportMapping> build_mapping(const std::optional<std::filesystem::path>& mapping_file,
                                    const std::vector<std::string>& maps, const std::vector<std::string>& date_formats);

// The normalized form of a header or column name: its letters and numbers in lower case.
std::string normalized(std::string_view text);

Result<ImportPlan> match_headers(const kelt::TableSchemaResponse& schema, const std::vector<std::string>& headers,
                                 const ImportMapping& mapping, bool ignore_unmapped);

// ---------------------------------------------------------------------------
// Snapshot and reading.

// A private copy of the CSV file with no name in the file system: removed when the object goes,
// and by the system if the process dies first.
class Snapshot {
public:
    static Result<Snapshot> take(const std::filesystem::path& csv);
    int fd() const { return fd_.get(); }

private:
    explicit Snapshot(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// The import's scratch file (the snapshot, the key runs): anonymous_temp_file in util/temp_file.h.
Result<UniqueFd> private_temp_file();

// A reader of the snapshot positioned before the header row.
CsvReader open_csv_reader(const Snapshot& snapshot);
Result<std::vector<std::string>> read_csv_headers(const Snapshot& snapshot);

// ---------------------------------------------------------------------------
// Values.

// The converted text, or the error text.
ValueOrMessage<std::string> parse_date(std::string_view text, const std::optional<std::string>& format);
ValueOrMessage<std::string> parse_timestamp(std::string_view text, const std::optional<std::string>& format);
ValueOrMessage<std::string> canonical_uuid(std::string_view text);
ValueOrMessage<std::string> relation_uuid(std::string_view text);

// One data record (index 0 for the first) through the plan.
Result<RowOperation> row_operation(const CsvRecord& record, const ImportPlan& plan, std::uint64_t index);

// A cell converted to its JSON value. Scalars are held without allocating: a text points into
// the record or into `owned`; arrays and json cells are held parsed.
struct CellValue {
    enum class Kind { Null, Boolean, Number, String, Value } kind = Kind::Null;
    bool boolean = false;
    json::Number number;
    std::string_view string;
    std::string owned;
    nlohmann::json value;
};

// What the passes make of each record: the compact JSON text of its operation (as
// json::serialize writes the RowOperation that row_operation gives) and the text of its
// canonical unique key (as canonical_key gives it), written into buffers that are kept from
// record to record.
class OperationWriter {
public:
    explicit OperationWriter(const ImportPlan& plan);
    // Converts the record; its errors are those of row_operation.
    Status write(const CsvRecord& record, std::uint64_t index);
    std::string_view text() const { return text_; }
    std::string_view key() const { return key_; }

private:
    struct Slot {
        std::size_t begin = 0, end = 0;          // the value's text in scratch_
        std::size_t key_begin = 0, key_end = 0;  // its canonical key value's text
    };
    const ImportPlan& plan_;
    std::vector<std::string> members_, key_members_;    // by plan position: each member's text before its value
    std::vector<std::size_t> key_order_, value_order_;  // plan positions in ascending name order
    std::vector<Slot> slots_;
    CellValue cell_;
    std::string scratch_, text_, key_;
};

// ---------------------------------------------------------------------------
// Keys and batches.

nlohmann::json canonical_key_value(const nlohmann::json& value);
// Appends the canonical text of a number: "number:" and the 16 hexadecimal digits of its bits.
void append_number_key(std::string& out, double value);
// The compact JSON text of the [name, canonical value] pairs of the operation's key.
std::string canonical_key(const RowOperation& operation);

// The body of one kelt_apply_rows call: {"operations":[...],"tableId":"..."}, grown one
// operation at a time with a running byte count of the exact text that will be sent.
class BatchBody {
public:
    explicit BatchBody(std::string_view table_id);
    // The body's length with one more operation of `operation_bytes` bytes.
    std::size_t size_with(std::size_t operation_bytes) const;
    std::size_t size() const { return text_.size() + suffix_.size(); }
    void add(std::string_view operation_text);
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The whole body; the batch is then empty.
    std::string take();

private:
    std::string suffix_;  // `],"tableId":"..."}`
    std::string text_;    // the body so far, up to the last operation
    std::size_t count_ = 0;
};

// The duplicate-key check in bounded memory. Each row leaves the 64-bit hash of its canonical
// key with its index; past the memory budget the entries are sorted into a run in a private
// temporary file (runs are merged into one whenever there are 64). The runs merged in hash order
// show every hash met more than once; the later rows of such a hash are the candidates, which
// the caller settles by comparing key texts (a hash may be shared by two keys).
class KeyLedger {
public:
    struct Entry {
        std::uint64_t hash = 0;
        std::uint64_t index = 0;
        auto operator<=>(const Entry&) const = default;
    };

    explicit KeyLedger(std::size_t memory = IMPORT_KEY_MEMORY);
    // The keyed hash of a canonical key (its keys drawn afresh for each ledger).
    std::uint64_t hash(std::string_view key) const;
    Status add(std::uint64_t hash, std::uint64_t index);
    // The row of smallest index above `after` (any, without it) whose hash an earlier row has,
    // with that hash; none when there is no such row.
    Result<std::optional<Entry>> first_repeat(std::optional<std::uint64_t> after);
    // The runs in the temporary file (for tests).
    std::size_t runs() const { return runs_.size(); }

private:
    struct Run {
        std::uint64_t offset = 0;  // in entries
        std::uint64_t count = 0;
    };
    Status spill();
    void sort_memory();
    // Every entry of the runs and of memory, in order, to `sink` (a callable taking an Entry and
    // giving a Status).
    template <typename Sink>
    Status merge(Sink&& sink);

    std::uint64_t keys_[2] = {0, 0};
    std::size_t capacity_;
    std::vector<Entry> memory_;
    std::vector<Entry> scratch_;  // for sorting memory_
    std::vector<Run> runs_;
    UniqueFd file_;
    std::uint64_t file_entries_ = 0;
};

// The compact JSON text of the kelt_apply_rows input for these operations.
Result<std::size_t> batch_size(std::string_view table_id, const std::vector<RowOperation>& operations);

struct ImportLimits {
    std::size_t batch_bytes = IMPORT_BATCH_LIMIT;
    std::size_t batch_rows = IMPORT_BATCH_ROWS;
    std::chrono::milliseconds pause = IMPORT_PAUSE;
    std::chrono::milliseconds retry_unit{1000};  // waits of 1 and 2 units between attempts
    std::size_t key_memory = IMPORT_KEY_MEMORY;
};
// The limits of this build (a test build may shrink them through VLX_TEST_KELT_IMPORT_LIMITS,
// "bytes,rows,pause_ms,retry_ms[,key_memory_bytes]").
ImportLimits import_limits();

// The number of data records, once every one converted, fit alone in a batch and brought a key
// not seen before.
Result<std::uint64_t> validate_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                    const ImportLimits& limits);

// Sends one batch body (its operation count given) and gives the `upserted` count.
using BatchSender = std::function<Result<std::uint64_t>(std::string body, std::size_t operations)>;

// The import pass: every record into batches in order, each handed to `send` (with the pause
// before every batch after the first); the sum of the upserted counts.
Result<std::uint64_t> import_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                  const ImportLimits& limits, const BatchSender& send);

// One batch to kelt_apply_rows with up to three attempts (retrying transport failures, 429 and
// 5xx answers), its answer checked against the batch.
Result<std::uint64_t> import_batch(const PublicApiClient& client, std::string body, std::size_t operations,
                                   const ImportLimits& limits);

// The command.
Status run_import(const ImportArgs& args, const CommandContext& ctx);

}  // namespace vlx::kelt::rows
