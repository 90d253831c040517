// The import as a whole: the validation pass, the batches and the command.
#include "commands/kelt/rows/import.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "build_config.h"
#include "commands/shared/kelt/tools.h"
#include "json/json.h"
#include "status.h"
#include "util/env.h"

namespace vlx::kelt::rows {

namespace {

using Json = nlohmann::json;

// Index 0 is the first data record and the header counts as row 1, so index 0 is reported as row
// 2. Records are counted here, not lines of the file.
std::string row_text(std::uint64_t index) { return std::to_string(index + 2); }

CliError too_large(std::uint64_t index) {
    return CliError::api("CSV row " + row_text(index) + " is too large for the 5 MiB Kelt request limit.");
}

CliError unreadable(std::uint64_t index, const CsvReader& reader) {
    return CliError::csv("Failed to parse CSV row " + row_text(index), make_cause(reader.error()));
}

// The next data record: true with one, false at the end, the error otherwise.
Result<bool> next_record(CsvReader& reader, CsvRecord& record, std::uint64_t index) {
    switch (reader.next(record)) {
        case CsvReader::Step::Record: return true;
        case CsvReader::Step::End: return false;
        case CsvReader::Step::Error: break;
    }
    // Only the Error step gets here, while the reader still holds the error that becomes the
    // cause.
    return unreadable(index, reader);
}

CliError duplicate(std::uint64_t index) {
    return CliError::api("CSV row " + row_text(index) + " duplicates an earlier unique key.");
}

// Whether the candidate row's key is that of an earlier row with the same hash: the texts of the
// keys compared, on a reading of the file up to the candidate.
Result<bool> key_seen_before(const Snapshot& snapshot, const ImportPlan& plan, const KeyLedger& ledger,
                             const KeyLedger::Entry& candidate) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    OperationWriter writer(plan);
    // The header is consumed first, so that index 0 in the loop below means the first data record,
    // as it did when the ledger was filled.
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    std::vector<std::string> earlier;
    for (std::uint64_t i = 0; i <= candidate.index; ++i) {
        VLX_TRY_ASSIGN(bool more, next_record(reader, record, i));
        if (!more) break;
        VLX_TRY(writer.write(record, i));
        // The hash must come from the ledger that produced the candidate, since each ledger draws
        // its own hash keys. Rows with another hash cannot have the same key and are skipped
        // without keeping their text.
        if (ledger.hash(writer.key()) != candidate.hash) continue;
        if (i < candidate.index) {
            // The key is copied because the writer's view points into a buffer that the next write
            // overwrites.
            earlier.emplace_back(writer.key());
        } else {
            return std::find(earlier.begin(), earlier.end(), writer.key()) != earlier.end();
        }
    }
    return false;
}

// The first row whose key an earlier row has, if any.
Result<std::optional<std::uint64_t>> first_duplicate(const Snapshot& snapshot, const ImportPlan& plan,
                                                     KeyLedger& ledger) {
    // Candidates come in ascending row order, so the first one confirmed is the earliest
    // duplicate. Each candidate costs one merge of the ledger and one reading of the snapshot up
    // to that row.
    std::optional<std::uint64_t> after;
    for (;;) {
        VLX_TRY_ASSIGN(std::optional<KeyLedger::Entry> candidate, ledger.first_repeat(after));
        if (!candidate) return std::optional<std::uint64_t>();
        VLX_TRY_ASSIGN(bool repeated, key_seen_before(snapshot, plan, ledger, *candidate));
        if (repeated) return std::optional<std::uint64_t>(candidate->index);
        // If rows 3 and 7 share a hash but not a key, 7 is rejected and the next search takes only
        // indexes above 7, so the loop moves forward and ends.
        after = candidate->index;  // two keys with one hash
    }
}

[[maybe_unused]] void apply_test_limits(ImportLimits& limits, const std::string& text) {
    unsigned long long bytes = 0, rows = 0, pause = 0, retry = 0, key_memory = 0;
    int fields = std::sscanf(text.c_str(), "%llu,%llu,%llu,%llu,%llu", &bytes, &rows, &pause, &retry, &key_memory);
    // Fewer than four numbers leave every limit as it was; the fifth is optional.
    if (fields < 4) return;
    limits.batch_bytes = bytes;
    // With zero rows the row limit would be reached by an empty batch, and import_rows would send
    // a body without operations.
    limits.batch_rows = rows == 0 ? 1 : rows;
    limits.pause = std::chrono::milliseconds(pause);
    limits.retry_unit = std::chrono::milliseconds(retry);
    if (fields == 5) limits.key_memory = key_memory;
}

bool retryable(const CliError& error) {
    // This kind is retried whatever its status; an Api error needs one, so 503 is retried, while
    // 400 or a missing status is final.
    if (error.kind() == CliError::Kind::RequestWithHint) return true;
    if (error.kind() != CliError::Kind::Api || !error.status()) return false;
    return *error.status() == 429 || *error.status() >= 500;
}

}  // namespace

ImportLimits import_limits() {
    ImportLimits limits;
#if VLX_TEST_HOOKS
    if (auto text = env_setting("VLX_TEST_KELT_IMPORT_LIMITS")) apply_test_limits(limits, *text);
#endif
    return limits;
}

Result<std::uint64_t> validate_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                    const ImportLimits& limits) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    // Nothing is ever added to this batch, so size_with gives the body size of a row sent alone.
    const BatchBody empty(table_id);
    OperationWriter writer(plan);
    KeyLedger ledger(limits.key_memory);
    // The rows are checked in order: a row that repeats an earlier key comes before any later
    // failure, and the ledger tells only at the end.
    auto first_failure = [&](CliError failure) -> Result<std::uint64_t> {
        // The ledger holds only rows before the failing one, because a row is added after its
        // checks. If index 9 repeats index 4 and index 20 cannot be converted, the error names CSV
        // row 11 as a duplicate.
        VLX_TRY_ASSIGN(std::optional<std::uint64_t> repeated, first_duplicate(snapshot, plan, ledger));
        if (repeated) return duplicate(*repeated);
        return failure;
    };
    std::uint64_t count = 0;
    for (std::uint64_t i = 0;; ++i) {
        Result<bool> more = next_record(reader, record, i);
        if (!more) return first_failure(std::move(more).error());
        if (!*more) break;
        if (Status written = writer.write(record, i); !written) return first_failure(std::move(written).error());
        if (empty.size_with(writer.text().size()) > limits.batch_bytes) return first_failure(too_large(i));
        // An error of the ledger itself is returned directly, since the search for duplicates
        // needs the same ledger.
        VLX_TRY(ledger.add(ledger.hash(writer.key()), i));
        ++count;
    }
    VLX_TRY_ASSIGN(std::optional<std::uint64_t> repeated, first_duplicate(snapshot, plan, ledger));
    if (repeated) return duplicate(*repeated);
    if (count == 0) return CliError::api("CSV contains no data rows.");
    return count;
}

// A row that would overfill the batch first sends what is there, then starts the next one. With
// the default row limit and small rows, 2,500 records go out as 1,000, 1,000 and 500. An error
// ends the pass with the earlier batches already sent.
Result<std::uint64_t> import_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                  const ImportLimits& limits, const BatchSender& send) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    OperationWriter writer(plan);
    BatchBody batch(table_id);
    bool sent = false;
    std::uint64_t total = 0;
    auto flush = [&]() -> Status {
        if (sent) std::this_thread::sleep_for(limits.pause);
        // The count is read before take(), which resets it to zero.
        std::size_t operations = batch.count();
        VLX_TRY_ASSIGN(std::uint64_t upserted, send(batch.take(), operations));
        total += upserted;
        sent = true;
        return {};
    };
    for (std::uint64_t i = 0;; ++i) {
        VLX_TRY_ASSIGN(bool more, next_record(reader, record, i));
        if (!more) break;
        VLX_TRY(writer.write(record, i));
        std::size_t bytes = writer.text().size();
        if (batch.count() >= limits.batch_rows) {
            VLX_TRY(flush());
        } else if (batch.size_with(bytes) > limits.batch_bytes) {
            // Flushing an empty batch would make no room, so the row cannot fit at all.
            if (batch.empty()) return too_large(i);
            VLX_TRY(flush());
        }
        // Checked again because the row-limit branch flushes without looking at the size, and a
        // flushed batch may still be too small for this row.
        if (batch.size_with(bytes) > limits.batch_bytes) return too_large(i);
        batch.add(writer.text());
    }
    // The last batch is usually below both limits, so the loop has not sent it.
    if (!batch.empty()) VLX_TRY(flush());
    return total;
}

Result<std::uint64_t> import_batch(const PublicApiClient& client, std::string body, std::size_t operations,
                                   const ImportLimits& limits) {
    for (int attempt = 1;; ++attempt) {
        // Earlier attempts pass the body as an lvalue so that it is still there for a retry; the
        // last one can give it up.
        Result<kelt::ApplyRowsResponse> result = attempt < IMPORT_ATTEMPTS
                                                     ? shared::kelt::apply_rows(client, body)
                                                     : shared::kelt::apply_rows(client, std::move(body));
        if (!result) {
            if (attempt < IMPORT_ATTEMPTS && retryable(result.error())) {
                // The shift doubles the wait: with the default unit, 1,000 ms after the first
                // attempt and 2,000 ms after the second. A third failure is returned without
                // waiting.
                std::this_thread::sleep_for(limits.retry_unit * (1 << (attempt - 1)));
                continue;
            }
            return std::move(result).error();
        }
        // An answer that does not account for every operation, or reports deletions, is an error
        // at once and is not retried.
        if (result->accepted != operations || result->deleted != 0) {
            return CliError::api("Kelt returned an inconsistent import result.");
        }
        return result->upserted;
    }
}

Status run_import(const ImportArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    // A wrong file type is refused before the schema is requested or the file copied.
    VLX_TRY(check_input_format(args));
    VLX_TRY_ASSIGN(kelt::TableSchemaResponse schema, shared::kelt::get_table_schema(client, {args.table_id}));
    VLX_TRY_ASSIGN(ImportMapping mapping, build_mapping(args.mapping, args.mappings, args.date_formats));
    // Both passes read this copy, so a change to the original file in between cannot bring in rows
    // that were not validated.
    VLX_TRY_ASSIGN(Snapshot snapshot, Snapshot::take(args.file));
    VLX_TRY_ASSIGN(std::vector<std::string> headers, read_csv_headers(snapshot));
    VLX_TRY_ASSIGN(ImportPlan plan, match_headers(schema, headers, mapping, args.ignore_unmapped));
    ImportLimits limits = import_limits();
    VLX_TRY_ASSIGN(std::uint64_t count, validate_rows(snapshot, args.table_id, plan, limits));
    // A dry run has still fetched the schema and checked every row; it stops before the first
    // batch.
    if (args.dry_run) {
        print_success("Validated " + std::to_string(count) + " CSV row(s) for import");
        return {};
    }
    // The lambda captures locals by reference, which holds because import_rows calls it only while
    // this function runs.
    BatchSender send = [&](std::string body, std::size_t operations) {
        return import_batch(client, std::move(body), operations, limits);
    };
    VLX_TRY_ASSIGN(std::uint64_t total, import_rows(snapshot, args.table_id, plan, limits, send));
    // This is the sum of the upserted counts Kelt returned, not the validated row count.
    print_success("Imported " + std::to_string(total) + " row(s) into Kelt");
    return {};
}

}  // namespace vlx::kelt::rows
