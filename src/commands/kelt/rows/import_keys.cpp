// The canonical unique key of a row operation, the duplicate-key check and the body of a batch,
// measured as it grows.
#include <algorithm>
#include <bit>
#include <cerrno>

#include "commands/kelt/rows/import.h"
#include "json/json.h"
#include "util/fd_io.h"
#include "util/random.h"
#include "util/siphash.h"

namespace vlx::kelt::rows {

namespace {

using Json = nlohmann::json;

}  // namespace

void append_number_key(std::string& out, double value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint64_t bits = value == 0 ? 0 : std::bit_cast<std::uint64_t>(value);
    char text[] = "number:0000000000000000";
    for (std::size_t i = sizeof text - 2; bits != 0; --i, bits >>= 4) text[i] = kDigits[bits & 0xF];
    out.append(text, sizeof text - 1);
}

Json canonical_key_value(const Json& value) {
    if (value.is_number()) {
        std::string text;
        append_number_key(text, value.get<double>());
        return Json(std::move(text));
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

std::string canonical_key(const RowOperation& operation) {
    Json pairs = Json::array();
    for (const auto& [name, value] : operation.key.items())
        pairs.push_back(Json::array({name, canonical_key_value(value)}));
    return json::write_value(pairs, json::Layout::Compact);
}

namespace {
constexpr std::string_view kBatchPrefix = "{\"operations\":[";
}

BatchBody::BatchBody(std::string_view table_id)
    : suffix_("],\"tableId\":" + json::write_value(Json(std::string(table_id)), json::Layout::Compact) + "}"),
      text_(kBatchPrefix) {}

std::size_t BatchBody::size_with(std::size_t operation_bytes) const {
    return size() + operation_bytes + (empty() ? 0 : 1);
}

void BatchBody::add(std::string_view operation_text) {
    if (!empty()) text_ += ',';
    text_ += operation_text;
    ++count_;
}

std::string BatchBody::take() {
    std::string out = std::move(text_);
    out += suffix_;
    text_.reserve(out.capacity());
    text_.assign(kBatchPrefix);
    count_ = 0;
    return out;
}

Result<std::size_t> batch_size(std::string_view table_id, const std::vector<RowOperation>& operations) {
    BatchBody body(table_id);
    for (const RowOperation& operation : operations) {
        Result<std::string> text = json::serialize(operation);
        if (!text) return CliError::json("Failed to size Kelt import batch", make_cause(text.error().message()));
        body.add(std::move(text).value());
    }
    return body.size();
}

// ---------------------------------------------------------------------------
// The duplicate-key check.

namespace {

using Entry = KeyLedger::Entry;

// Entries read from one run a block at a time.
constexpr std::size_t kBlockEntries = 4096;
// Runs merged into one as soon as there are this many.
constexpr std::size_t kMergeWidth = 64;

Status write_entries(int fd, const Entry* entries, std::size_t count, std::uint64_t at) {
    std::string_view bytes(reinterpret_cast<const char*>(entries), count * sizeof(Entry));
    if (int err = pwrite_fd_all(fd, bytes, static_cast<off_t>(at * sizeof(Entry))); err != 0) {
        return CliError::io("Failed to check the CSV's unique keys", os_error_cause(err));
    }
    return {};
}

Status read_entries(int fd, Entry* entries, std::size_t count, std::uint64_t at) {
    std::size_t size = count * sizeof(Entry);
    ssize_t n = pread_fd_full(fd, entries, size, static_cast<off_t>(at * sizeof(Entry)));
    if (n < 0 || static_cast<std::size_t>(n) != size) {
        return CliError::io("Failed to check the CSV's unique keys", os_error_cause(n < 0 ? errno : EIO));
    }
    return {};
}

// One sorted source of a merge: a run of the file, read a block at a time, or the sorted
// entries in memory.
struct Cursor {
    const Entry* at = nullptr;
    const Entry* end = nullptr;
    std::uint64_t next = 0;  // the next entry of the run to read
    std::uint64_t left = 0;  // entries of the run not yet read
    std::vector<Entry> block;
};

}  // namespace

void KeyLedger::sort_memory() {
    // Least significant byte first, stable: entries added in index order come out in (hash,
    // index) order.
    scratch_.resize(memory_.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t starts[256] = {};
        for (const Entry& entry : memory_) ++starts[(entry.hash >> shift) & 0xFF];
        if (starts[memory_.empty() ? 0 : (memory_[0].hash >> shift) & 0xFF] == memory_.size()) continue;
        std::size_t at = 0;
        for (std::size_t& start : starts) at += std::exchange(start, at);
        for (const Entry& entry : memory_) scratch_[starts[(entry.hash >> shift) & 0xFF]++] = entry;
        memory_.swap(scratch_);
    }
}

KeyLedger::KeyLedger(std::size_t memory) : capacity_(std::max<std::size_t>(memory / sizeof(Entry), 2)) {
    // Random keys keep a crafted CSV from making its hashes collide; as they only spread the
    // hashes, a system whose generator is not seeded yet gets fixed keys rather than a wait.
    if (fill_random({reinterpret_cast<unsigned char*>(keys_), sizeof keys_}, RandomWait::NoWait) != 0) {
        keys_[0] = 0x736f6d6570736575ULL;
        keys_[1] = 0x646f72616e646f6dULL;
    }
}

std::uint64_t KeyLedger::hash(std::string_view key) const { return siphash13(key, keys_[0], keys_[1]); }

Status KeyLedger::add(std::uint64_t hash, std::uint64_t index) {
    if (memory_.size() == capacity_) VLX_TRY(spill());
    if (memory_.capacity() < capacity_) memory_.reserve(capacity_);
    memory_.push_back(Entry{hash, index});
    return {};
}

Status KeyLedger::spill() {
    if (!file_.valid()) {
        Result<UniqueFd> file = private_temp_file();
        if (!file) return CliError::io("Failed to check the CSV's unique keys", file.error().cause());
        file_ = std::move(file).value();
    }
    sort_memory();
    VLX_TRY(write_entries(file_.get(), memory_.data(), memory_.size(), file_entries_));
    runs_.push_back(Run{file_entries_, memory_.size()});
    file_entries_ += memory_.size();
    memory_.clear();
    if (runs_.size() < kMergeWidth) return {};
    // Many runs become one, written after them.
    Run merged{file_entries_, 0};
    std::vector<Entry> out;
    out.reserve(kBlockEntries);
    auto flush = [&]() -> Status {
        VLX_TRY(write_entries(file_.get(), out.data(), out.size(), merged.offset + merged.count));
        merged.count += out.size();
        out.clear();
        return {};
    };
    VLX_TRY(merge([&](const Entry& entry) -> Status {
        out.push_back(entry);
        return out.size() == kBlockEntries ? flush() : Status{};
    }));
    VLX_TRY(flush());
    runs_.assign(1, merged);
    file_entries_ += merged.count;
    return {};
}

template <typename Sink>
Status KeyLedger::merge(Sink&& sink) {
    sort_memory();
    std::vector<Cursor> cursors(runs_.size() + 1);
    auto refill = [&](Cursor& cursor) -> Status {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cursor.left, kBlockEntries));
        cursor.block.resize(n);
        VLX_TRY(read_entries(file_.get(), cursor.block.data(), n, cursor.next));
        cursor.next += n;
        cursor.left -= n;
        cursor.at = cursor.block.data();
        cursor.end = cursor.at + n;
        return {};
    };
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        cursors[i].next = runs_[i].offset;
        cursors[i].left = runs_[i].count;
        VLX_TRY(refill(cursors[i]));
    }
    cursors.back().at = memory_.data();
    cursors.back().end = memory_.data() + memory_.size();
    // A heap of the cursors that still hold entries, smallest entry on top.
    std::vector<Cursor*> heap;
    for (Cursor& cursor : cursors) {
        if (cursor.at != cursor.end) heap.push_back(&cursor);
    }
    auto later = [](const Cursor* a, const Cursor* b) { return *b->at < *a->at; };
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor* cursor = heap.back();
        VLX_TRY(sink(*cursor->at));
        if (++cursor->at == cursor->end && cursor->left > 0) VLX_TRY(refill(*cursor));
        if (cursor->at == cursor->end) {
            heap.pop_back();
        } else {
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    return {};
}

Result<std::optional<Entry>> KeyLedger::first_repeat(std::optional<std::uint64_t> after) {
    std::optional<Entry> found;
    std::optional<std::uint64_t> group;  // the hash of the entries just seen
    VLX_TRY(merge([&](const Entry& entry) -> Status {
        bool repeat = group == entry.hash;
        group = entry.hash;
        if (repeat && (!after || entry.index > *after) && (!found || entry.index < found->index)) found = entry;
        return {};
    }));
    return found;
}

}  // namespace vlx::kelt::rows
