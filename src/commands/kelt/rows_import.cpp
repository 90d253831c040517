// The import as a whole: the validation pass, the batches and the command.
#include "commands/kelt/rows_import.h"

#include <sys/random.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <thread>

#include "build_config.h"
#include "commands/kelt/run_tool.h"
#include "json/json.h"
#include "status.h"
#include "util/env.h"
#include "util/siphash.h"

namespace vlx::rows_import {

namespace {

using Json = nlohmann::json;

// Indexes count data records from zero, while users count the header as row 1, so index 0 is
// reported as row 2.
std::string row_text(std::uint64_t index) { return std::to_string(index + 2); }

CliError too_large(std::uint64_t index) {
    return CliError::api("CSV row " + row_text(index) + " is too large for the 5 MiB Kelt request limit.");
}

CliError unreadable(std::uint64_t index, const CsvReader& reader) {
    return CliError::csv("Failed to parse CSV row " + row_text(index), make_cause(reader.error()));
}

// The next data record: true with one, false at the end, the error otherwise.
Result<bool> next_record(CsvReader& reader, CsvRecord& record, std::uint64_t index) {
    // The error step leaves the switch for the return below, where the reader's own message
    // becomes the cause.
    switch (reader.next(record)) {
        case CsvReader::Step::Record: return true;
        case CsvReader::Step::End: return false;
        case CsvReader::Step::Error: break;
    }
    return unreadable(index, reader);
}

// The text measured here is the very text put in the batch, so the size checked and the size sent
// agree.
Result<std::string> operation_text(const RowOperation& operation) {
    Result<std::string> text = json::serialize(operation);
    if (!text) return CliError::json("Failed to size Kelt import batch", make_cause(text.error().message()));
    return text;
}

// A set of 64-bit hashes of the canonical keys seen: about 12 bytes a row, where the texts would
// take some hundred. A hash seen before is settled by comparing the texts (see validate_rows).
class KeyHashes {
public:
    // The random keys only make the hashes hard to predict. The non-blocking call may fail, and
    // fixed keys then do as well for correctness, because a repeated hash is settled by comparing
    // the keys themselves.
    KeyHashes() {
        if (::getrandom(keys_, sizeof keys_, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof keys_)) {
            keys_[0] = 0x736f6d6570736575ULL;
            keys_[1] = 0x646f72616e646f6dULL;
        }
    }
    std::uint64_t hash(std::string_view key) const {
        std::uint64_t h = siphash13(key, keys_[0], keys_[1]);
        // Zero marks a free slot, so a hash of zero is stored as 1. At worst that makes one more
        // false repeat to settle.
        return h == 0 ? 1 : h;
    }
    // False when the hash was already in.
    bool insert(std::uint64_t h) {
        // Grows before the table would be more than 70 percent full: 1,024 slots take 716 hashes
        // and the next insert doubles them. This also makes the first allocation, and it
        // guarantees a free slot, without which the probing below might not end.
        if ((count_ + 1) * 10 > slots_.size() * 7) grow();
        // The mask works as a remainder only because the slot count is a power of two, which grow
        // keeps by starting at 1,024 and doubling.
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            if (slots_[i] == h) return false;
            if (slots_[i] == 0) {
                slots_[i] = h;
                ++count_;
                return true;
            }
        }
    }

private:
    void grow() {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
        std::size_t mask = slots_.size() - 1;
        // Each hash must be placed anew, since its slot depends on the mask. The old entries are
        // distinct, so looking for a free slot is enough, and the count does not change.
        for (std::uint64_t h : old) {
            if (h == 0) continue;
            std::size_t i = h & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = h;
        }
    }

    std::uint64_t keys_[2] = {0, 0};
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

// Whether a record before `index` has the canonical key `key`: the rare check behind a repeated
// hash.
Result<bool> key_seen_before(const Snapshot& snapshot, const ImportPlan& plan, std::uint64_t index,
                             const std::string& key) {
    // Needs a reader of its own, because the caller's is in the middle of the same snapshot. Each
    // call costs a pass over the earlier records.
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    // Stops short of index itself, or the record would be found equal to itself.
    for (std::uint64_t i = 0; i < index; ++i) {
        VLX_TRY_ASSIGN(bool more, next_record(reader, record, i));
        if (!more) break;
        VLX_TRY_ASSIGN(RowOperation operation, row_operation(record, plan, i));
        if (canonical_key(operation) == key) return true;
    }
    return false;
}

// Takes four decimal numbers, as in "1000,2,0,5": 1,000 bytes, 2 rows, no pause and a retry unit
// of 5 ms. Text with fewer leaves every limit as it was.
[[maybe_unused]] void apply_test_limits(ImportLimits& limits, const std::string& text) {
    unsigned long long bytes = 0, rows = 0, pause = 0, retry = 0;
    if (std::sscanf(text.c_str(), "%llu,%llu,%llu,%llu", &bytes, &rows, &pause, &retry) != 4) return;
    limits.batch_bytes = bytes;
    // With a limit of zero rows even an empty batch would count as full and be sent.
    limits.batch_rows = rows == 0 ? 1 : rows;
    limits.pause = std::chrono::milliseconds(pause);
    limits.retry_unit = std::chrono::milliseconds(retry);
}

// Retries fit failures that may pass: a request error of this kind, status 429 and statuses from
// 500 up. An API error without a status, or with one such as 400, is final.
bool retryable(const CliError& error) {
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

// Converts every record without sending anything, so a bad cell, an oversized row or a repeated
// key near the end of the file is found before the first batch goes out. Returns the number of
// data records.
Result<std::uint64_t> validate_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                    const ImportLimits& limits) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    // Stays empty and serves as a measure: a row that does not fit in a batch by itself can never
    // be sent.
    const BatchBody empty(table_id);
    KeyHashes seen;
    std::uint64_t count = 0;
    for (std::uint64_t i = 0;; ++i) {
        VLX_TRY_ASSIGN(bool more, next_record(reader, record, i));
        if (!more) break;
        VLX_TRY_ASSIGN(RowOperation operation, row_operation(record, plan, i));
        VLX_TRY_ASSIGN(std::string text, operation_text(operation));
        if (empty.size_with(text.size()) > limits.batch_bytes) return too_large(i);
        std::string key = canonical_key(operation);
        // A repeated hash may be a mere collision, so only equal keys are an error. After a
        // collision the loop goes on, and the one stored hash stands for both keys.
        if (!seen.insert(seen.hash(key))) {
            VLX_TRY_ASSIGN(bool repeated, key_seen_before(snapshot, plan, i, key));
            if (repeated) return CliError::api("CSV row " + row_text(i) + " duplicates an earlier unique key.");
        }
        ++count;
    }
    if (count == 0) return CliError::api("CSV contains no data rows.");
    return count;
}

// Reads and converts the snapshot a second time instead of keeping the operations of the
// validation pass in memory. Batches are filled in file order, and each is sent when the next row
// would not fit.
Result<std::uint64_t> import_rows(const Snapshot& snapshot, std::string_view table_id, const ImportPlan& plan,
                                  const ImportLimits& limits, const BatchSender& send) {
    CsvReader reader = open_csv_reader(snapshot);
    CsvRecord record;
    VLX_TRY_ASSIGN(bool header, next_record(reader, record, 0));
    (void)header;
    BatchBody batch(table_id);
    bool sent = false;
    std::uint64_t total = 0;
    auto flush = [&]() -> Status {
        // Pauses between batches only, so neither the first one nor the end of the import waits.
        if (sent) std::this_thread::sleep_for(limits.pause);
        // Taken before the send, because take() empties the batch and the count would then be
        // zero.
        std::size_t operations = batch.count();
        VLX_TRY_ASSIGN(std::uint64_t upserted, send(batch.take(), operations));
        total += upserted;
        sent = true;
        return {};
    };
    for (std::uint64_t i = 0;; ++i) {
        VLX_TRY_ASSIGN(bool more, next_record(reader, record, i));
        if (!more) break;
        VLX_TRY_ASSIGN(RowOperation operation, row_operation(record, plan, i));
        VLX_TRY_ASSIGN(std::string text, operation_text(operation));
        // With a limit of 2 rows, five small rows go out as batches of 2, 2 and 1.
        if (batch.count() >= limits.batch_rows) {
            VLX_TRY(flush());
        } else if (batch.size_with(text.size()) > limits.batch_bytes) {
            // Flushing an empty batch would make no room, so the row itself is too large.
            if (batch.empty()) return too_large(i);
            VLX_TRY(flush());
        }
        // Needed again after a flush: the branch for a full row count has not looked at the size,
        // and the row must also fit the batch that is now empty.
        if (batch.size_with(text.size()) > limits.batch_bytes) return too_large(i);
        batch.add(std::move(text));
    }
    // Sends the last, partly filled batch, which no further row would push out.
    if (!batch.empty()) VLX_TRY(flush());
    return total;
}

// Sends one batch, repeating the same body while the failure is retryable and attempts remain.
// Returns the number of rows the service says it upserted.
Result<std::uint64_t> import_kelt_rows(const PublicApiClient& client, std::string body, std::size_t operations,
                                       const ImportLimits& limits) {
    constexpr std::string_view kParse = "Failed to parse Kelt row import result";
    for (int attempt = 1;; ++attempt) {
        // Every attempt but the last sends a copy, since a retry may need the body again; the last
        // one gives it away.
        Result<std::string> answer =
            attempt < KELT_IMPORT_ATTEMPTS
                ? kelt::run_tool::call_tool_text_body(client, "kelt_apply_rows", body)
                : kelt::run_tool::call_tool_text_body(client, "kelt_apply_rows", std::move(body));
        if (!answer) {
            if (attempt < KELT_IMPORT_ATTEMPTS && retryable(answer.error())) {
                // The wait doubles each time: 1, 2, then 4 retry units after the first, second and
                // third failures.
                std::this_thread::sleep_for(limits.retry_unit * (1 << (attempt - 1)));
                continue;
            }
            return std::move(answer).error();
        }
        // From here on the service has answered, so an unreadable or inconsistent result is
        // returned as an error and the batch is not sent again.
        Result<kelt::ApplyRowsResponse> result = json::deserialize<kelt::ApplyRowsResponse>(*answer);
        if (!result) return CliError::response_parse(std::string(kParse), make_cause(result.error().message()));
        // Every operation sent must be accounted for, and an import asks for no deletions.
        if (result->accepted != operations || result->deleted != 0) {
            return CliError::api("Kelt returned an inconsistent import result.");
        }
        return result->upserted;
    }
}

Status run_import(const kelt::ImportRowsArgs& args, const PublicApiClient& client) {
    VLX_TRY(check_input_format(args));
    VLX_TRY_ASSIGN(kelt::TableSchemaResponse schema, kelt::run_tool::get_table_schema(args.table_id, client));
    VLX_TRY_ASSIGN(ImportMapping mapping, build_mapping(args.mapping, args.mappings, args.date_formats));
    // Headers, validation and import all read this one snapshot, so the rows sent are the rows
    // that were checked.
    VLX_TRY_ASSIGN(Snapshot snapshot, Snapshot::take(args.file));
    VLX_TRY_ASSIGN(std::vector<std::string> headers, read_csv_headers(snapshot));
    VLX_TRY_ASSIGN(ImportPlan plan, match_headers(schema, headers, mapping, args.ignore_unmapped));
    ImportLimits limits = import_limits();
    VLX_TRY_ASSIGN(std::uint64_t count, validate_rows(snapshot, args.table_id, plan, limits));
    // A dry run has by now fetched the schema and checked every row, and it ends before any row is
    // sent.
    if (args.dry_run) {
        print_success("Validated " + std::to_string(count) + " CSV row(s) for import");
        return {};
    }
    BatchSender send = [&](std::string body, std::size_t operations) {
        return import_kelt_rows(client, std::move(body), operations, limits);
    };
    // An error in a later batch ends the import here without undoing the batches already sent.
    VLX_TRY_ASSIGN(std::uint64_t total, import_rows(snapshot, args.table_id, plan, limits, send));
    print_success("Imported " + std::to_string(total) + " row(s) into Kelt");
    return {};
}

}  // namespace vlx::rows_import
