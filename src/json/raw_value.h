// JSON values kept as text rather than as a tree: what an answer must hold of a value the
// program does not look into (a cell of a query result, a whole answer printed as it came).
//
// A RawValue holds the compact text this module writes for the value parsed from the input: object
// keys in byte order, the last of repeated keys, numbers and strings as the writer writes them. It
// costs about its bytes, where a tree of small nodes costs many times more. Written back (in
// either layout) it gives the very text the tree of the same value gives.
//
// A RawList<T> is a list whose every element was read as T (with T's messages) and is then kept as
// the compact text T writes of it, all in one buffer: a long list of small elements costs about its
// bytes (ItemIndex), not a T each. Element i is decoded again as T on demand. A number of a
// RawList<double> is kept as it came (its written text can be several times longer), and written
// as the f64 it reads as (kept_f64); so are those of such a list inside an element of a RawList,
// which is then written element by element, each decoded.
//
// A SentList<T> reads the same, but keeps each element as the compact text of what came (as a
// RawValue of it would hold): decoded again, an element gives back what T read of it, members T
// reads but never writes included. Written, it gives what came.
//
// A RawMap<T> is a map whose every value was read as T and is kept as the compact text T writes
// of it, in the order of the keys, as a std::map<std::string, T> holds them.
//
// All are member types of records (json/json.h); a RawValue reads any value, the lists a sequence,
// the map an object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"
#include "json/json.h"
#include "util/bounded_growth.h"

namespace vlx::json {

class RawValue {
public:
    RawValue() = default;  // null
    explicit RawValue(const nlohmann::json& value);

    // Reads one whole JSON text (white space around it allowed); errors as json::deserialize's.
    static Result<RawValue> parse(std::string_view text);

    // The compact text of the value.
    std::string_view compact() const { return text_.empty() ? std::string_view("null") : std::string_view(text_); }
    // The value as a tree, for a caller that looks into it.
    nlohmann::json value() const;

    bool is_null() const { return compact() == "null"; }
    bool is_string() const { return compact().front() == '"'; }
    bool is_bool() const { return compact() == "true" || compact() == "false"; }
    // The decoded text of a string value; none for another value.
    std::optional<std::string> string() const;

    bool operator==(const RawValue& other) const { return compact() == other.compact(); }

    // Gives back the memory of the text; the value is null then.
    void release() { vlx::release(text_); }

    // For the record reader: the text it fills.
    std::string& text() { return text_; }

private:
    std::string text_;  // empty: null
};

// Where the items of a kept list's or map's text begin (an item: an element of "[e0,e1,...]", an
// entry `"key":value` of "{k0:v0,k1:v1,...}"). The items stand in blocks of kBlock: a block of
// large items keeps where each of them begins, a block of small ones only where its first begins,
// its others found by skimming the text from there. A list of small elements then costs its bytes
// and a fraction of a byte per element, not an offset each. Any item is found by skimming at most a
// block of small items; a walk from one item to the next skims each item once, a cursor remembering
// the item found last (so a list is not read from two threads at once). Offsets are 64-bit: a kept
// text may pass 4 GiB.
class ItemIndex {
public:
    std::size_t size() const { return count_; }
    void clear();
    // An item begins at `start`, past the text of every item before it.
    void open(std::size_t start);
    // Where the item opened last begins; takes it back.
    std::size_t last_start() const { return starts_.back(); }
    void drop();
    // Gives back the room left by growing.
    void shrink();

    // Where item i begins in `text` (the whole text the items were opened in, closed), and where
    // the separator or bracket after it stands; `entries` for the items of a map.
    struct Span {
        std::size_t start;
        std::size_t end;
    };
    Span span(std::string_view text, std::size_t i, bool entries) const;

private:
    static constexpr std::size_t kBlock = 32;
    // A block whose items average fewer bytes than this keeps only where its first begins.
    static constexpr std::size_t kSmallItem = 64;

    // Where item j begins when that is kept (j < size()), or `text`'s end past the last item.
    std::optional<std::size_t> kept_start(std::string_view text, std::size_t j) const;

    // Of each block in order: where its first item begins, then (a block of large items, or the
    // last block) where each of the others begins.
    std::vector<std::uint64_t> starts_;
    std::vector<std::uint64_t> blocks_;  // where each block's first item stands in starts_
    std::size_t count_ = 0;
    struct Cursor {
        std::size_t item = SIZE_MAX;  // none
        Span span{};
    };
    mutable Cursor cursor_;
};

// Room for a kept text appended to while a reader goes through its input, `done` bytes read of
// `total`: when the room is nearly used up, room for the whole text at the rate written so far. A
// text that outgrows its first room (what a record writes of an element is longer than what came)
// is then copied once, while it is still small, rather than at each doubling, when the copy and
// the old storage together hold nearly twice the text.
void make_room_at_rate(std::string& text, std::size_t done, std::size_t total);

// The element texts of a RawList; see RawList.
class RawListBase {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.size() == 0; }
    // The compact text of the whole list and of element i.
    std::string_view compact() const { return text_.empty() ? std::string_view("[]") : std::string_view(text_); }
    std::string_view compact(std::size_t i) const;
    // Hands `each` the compact text of every element in order, walking the text once.
    template <class F>
    void each_compact(F&& each) const {
        const std::string_view text = compact();
        std::size_t at = 1;
        for (std::size_t i = 0; i < size(); ++i) {
            const std::size_t length = element_length(at);
            each(text.substr(at, length));
            at += length + 1;
        }
    }

    bool operator==(const RawListBase& other) const { return compact() == other.compact(); }

    // For the record reader: starts the list over, adds the compact text of one element, ends it.
    void clear();
    void reserve(std::size_t length) { text_.reserve(length); }
    void add(std::string_view compact_element);
    void close();
    // The same as `add`, the element written straight into the list's text: `open_element` gives
    // the text to append the element to; `drop_element` takes back what was appended since.
    std::string& open_element();
    void drop_element();
    // For the record reader, before an element: see make_room_at_rate.
    void make_room(std::size_t done, std::size_t total) { make_room_at_rate(text_, done, total); }
    // For the record reader: the whole compact text of a list of numbers read before, "[n0,n1,...]",
    // taken as it stands (its elements lie between its commas).
    void take_numbers(std::string_view compact_list);

    // For the record reader: how the elements were read.
    void set_reading(Reading reading) { reading_ = reading; }
    // For the record reader: an element's text holds a list of f64 whose numbers are kept as they
    // came (so the list is written element by element, each decoded).
    void note_numbers_as_came() { numbers_as_came_ = true; }
    bool numbers_as_came() const { return numbers_as_came_; }

protected:
    Reading reading() const { return reading_; }

private:
    static constexpr std::size_t kShrinkLimit = 1024 * 1024;

    // The length of the element whose text begins at `at`.
    std::size_t element_length(std::size_t at) const;

    std::string text_;  // "[e0,e1,...]"; empty: no element
    ItemIndex items_;
    Reading reading_ = Reading::Record;
    bool numbers_as_came_ = false;
};

template <class T>
class RawList : public RawListBase {
public:
    // Element i decoded as T; it was read as T, so this fails only for a value T cannot write.
    Result<T> at(std::size_t i) const { return deserialize_written_text<T>(compact(i)); }
    // Element i decoded as U, a record that reads some of T's members as T reads them (the others
    // passed over unread), for a caller that needs only those.
    template <class U>
    Result<U> part_at(std::size_t i) const {
        return deserialize_written_text<U>(compact(i));
    }
    // Hands `take` (a Status of a U) every element decoded as U (T, or a record that reads some
    // of T's members, as part_at), in order, reading the list's text once rather than finding
    // each element first; stops at the first failure, `take`'s or the decoding's.
    template <class U = T, class F>
    Status each(F&& take) const {
        (void)detail::ReadType<U>::noted;
        const std::string_view text = compact();
        std::size_t offset = 0;
        std::string error;
        while (true) {
            U element{};
            const int step = detail::read_written_element(text, offset, ops<U>(), &element, error);
            if (step == 0) return {};
            if (step < 0) return detail::read_error(std::move(error));
            VLX_TRY(take(std::move(element)));
        }
    }
    // The first `count` elements (all by default) decoded, for a caller that needs them at once.
    Result<std::vector<T>> decoded(std::size_t count = SIZE_MAX) const {
        std::vector<T> out;
        out.reserve(std::min(count, size()));
        for (std::size_t i = 0; i < size() && i < count; ++i) {
            VLX_TRY_ASSIGN(T element, at(i));
            out.push_back(std::move(element));
        }
        return out;
    }
};

// The f64 an element of a RawList<double> holds: its text as it came (a number read as an f64), or
// as written.
double kept_f64(std::string_view number);

template <class T>
class SentList : public RawListBase {
public:
    // Element i decoded as T, under the reading the list was read with.
    Result<T> at(std::size_t i) const { return deserialize_own_text<T>(compact(i), reading()); }
    // Element i decoded as U, a record that reads some of T's members as T reads them (the others
    // passed over unread), for a caller that needs only those.
    template <class U>
    Result<U> part_at(std::size_t i) const {
        return deserialize_own_text<U>(compact(i), reading());
    }
};

// The entries of a RawMap; see RawMap.
class RawMapBase {
public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.size() == 0; }
    // The compact text of the whole map (its keys in order), and of entry i's value.
    std::string_view compact() const { return text_.empty() ? std::string_view("{}") : std::string_view(text_); }
    std::string_view compact(std::size_t i) const;
    // The key of entry i, decoded. The entries stand in the order of their keys, as a std::map's.
    std::string key(std::size_t i) const;
    // The entry under `key`, if any.
    std::optional<std::size_t> find(std::string_view key) const;

    bool operator==(const RawMapBase& other) const { return compact() == other.compact(); }

    // For the record reader: starts the map over, opens an entry under a key (its value then
    // appended to `value_text()`), takes back the entry last opened, and ends the map: the entries
    // put in the order of their keys, of a repeated key the last one kept.
    void clear();
    void reserve(std::size_t length) { text_.reserve(length); }
    void open_entry(std::string_view key);
    std::string& value_text() { return text_; }
    void drop_entry();
    void close();
    // For the record reader, before an entry: see make_room_at_rate.
    void make_room(std::size_t done, std::size_t total) { make_room_at_rate(text_, done, total); }

private:
    static constexpr std::size_t kShrinkLimit = 1024 * 1024;

    // The quoted key that begins at `at` in text_, as written, and decoded (into `scratch` when it
    // holds an escape).
    std::string_view quoted_key(std::size_t at) const;
    std::string_view key_view(std::size_t at, std::string& scratch) const;
    // Puts the entries in the order of their keys, of a repeated key the last one kept.
    void sort();

    std::string text_;  // "{k0:v0,k1:v1,...}"; empty: no entry
    ItemIndex entries_;
};

// A map whose every value was read as T (with T's messages, as a std::map<std::string, T> reads
// it) and is kept as the compact text T writes of it, all in one buffer: a large map of small
// values costs about its bytes (ItemIndex). Value i is decoded again as T on demand.
template <class T>
class RawMap : public RawMapBase {
public:
    // Entry i's value decoded as T; it was read as T, so this fails only for a value T cannot write.
    Result<T> at(std::size_t i) const { return deserialize_written_text<T>(compact(i)); }
};

extern const TypeOps kRawOps;

template <>
struct OpsOf<RawValue> {
    static const TypeOps& get() { return kRawOps; }
};

template <class T, bool kSent>
struct RawListOps {
    static const TypeOps* inner() { return &ops<T>(); }
    static void* create() { return new T{}; }
    static void renew(void* p) {
        T& element = *static_cast<T*>(p);
        if constexpr (requires { element.clear(); }) element.clear();
        else element = T{};
    }
    static void destroy(void* p) { delete static_cast<T*>(p); }
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::RawList,
                                   .inner = &inner,
                                   .create = &create,
                                   .renew = &renew,
                                   .destroy = &destroy,
                                   .keep_sent = kSent};
        return v;
    }
};

template <class T>
struct OpsOf<RawList<T>> : RawListOps<T, false> {};
template <class T>
struct OpsOf<RawMap<T>> : RawListOps<T, false> {
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::RawMap,
                                   .inner = &RawListOps<T, false>::inner,
                                   .create = &RawListOps<T, false>::create,
                                   .renew = &RawListOps<T, false>::renew,
                                   .destroy = &RawListOps<T, false>::destroy};
        return v;
    }
};
template <class T>
struct OpsOf<SentList<T>> : RawListOps<T, true> {};

// A list of IDs kept as text: its strings are checked as those of a std::vector of IDs are.
template <IdCheck C>
struct IdOpsOf<RawList<std::string>, C> {
    static const TypeOps* inner() { return &IdOpsOf<std::string, C>::get(); }
    static const TypeOps& get() {
        static const TypeOps v = [] {
            TypeOps o = ops<RawList<std::string>>();
            o.inner = &inner;
            return o;
        }();
        return v;
    }
};

}  // namespace vlx::json
