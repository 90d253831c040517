// libFuzzer target over the JSON reader: any input must give a value or an error,
// never a crash, leak or sanitizer report; whatever reads must write and read back, also in
// the form the trace shows.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/reader.h"

namespace vlx::fuzz {

enum class Kind { Managed, Attached, Other };
VLX_JSON_VALUE_SET(Kind) {
    static const json::ValueSetDesc d{"managed", "attached", "other"};
    return d;
}

struct Event {
    std::string stream;
    std::string data;
};
VLX_JSON_RECORD(Event) {
    static const auto d =
        json::record<Event>("Event", json::field("stream", &Event::stream), json::field("data", &Event::data));
    return d;
}

struct Line {
    struct Log {
        Event event;
    };
    struct Result {
        nlohmann::json result;
    };
    struct Done {};
    std::variant<Log, Result, Done> value;
};
VLX_JSON_UNION(Line) {
    static const auto d = json::tagged_union(
        "Line", "_tag", &Line::value, json::variant<Line::Log>("log", "Log", json::field("event", &Line::Log::event)),
        json::variant<Line::Result>("result", "Result", json::field("result", &Line::Result::result)),
        json::variant<Line::Done>("done", "Done"));
    return d;
}

struct Node {
    std::string id;
    std::optional<std::uint64_t> count;
    std::int64_t delta = 0;
    std::uint8_t small = 0;
    double score = 0;
    bool flag = false;
    std::vector<Node> kids;
    std::map<std::string, Kind> kinds;
    std::optional<Kind> kind;
    std::optional<Line> line;
    std::optional<nlohmann::json> extra;
};
VLX_JSON_RECORD(Node) {
    static const auto d = json::record<Node>(
        "Node", json::field("id", &Node::id).alias("nodeId"), json::field("count", &Node::count),
        json::field("delta", &Node::delta).defaulted(), json::field("small", &Node::small).defaulted().lenient(),
        json::field("score", &Node::score).defaulted(), json::field("flag", &Node::flag).defaulted(),
        json::field("kids", &Node::kids).defaulted().omit_if_empty(), json::field("kinds", &Node::kinds).defaulted(),
        json::field("kind", &Node::kind).defaulted().lenient(),
        json::field("line", &Node::line).defaulted().omit_if_absent(),
        json::field("extra", &Node::extra).omit_if_absent());
    return d;
}

// Members of every kind a repeated key can stand in, without a second key for any of them.
struct Kept {
    std::optional<std::string> id;
    std::vector<Event> events;
    std::map<std::string, Kind> kinds;
    std::optional<Kind> kind;
    std::optional<Line> line;
    json::RawValue raw;
    json::RawList<Event> kept;
};
VLX_JSON_RECORD(Kept) {
    static const auto d =
        json::record<Kept>("Kept", json::field("id", &Kept::id), json::field("events", &Kept::events).defaulted(),
                           json::field("kinds", &Kept::kinds).defaulted(), json::field("kind", &Kept::kind).defaulted(),
                           json::field("line", &Kept::line).defaulted(), json::field("raw", &Kept::raw).defaulted(),
                           json::field("kept", &Kept::kept).defaulted());
    return d;
}

template <class T>
void round_trip(std::string_view text) {
    T value{};
    std::string error;
    if (!json::detail::deserialize(text, json::ops<T>(), &value, error)) {
        if (error.empty()) std::abort();  // every refusal carries a message
        return;
    }
    for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
        std::string written;
        if (!json::detail::serialize(json::ops<T>(), &value, layout, written, error)) std::abort();
        T again{};
        if (!json::detail::deserialize(written, json::ops<T>(), &again, error)) std::abort();
        std::string rewritten;
        if (!json::detail::serialize(json::ops<T>(), &again, layout, rewritten, error) || rewritten != written)
            std::abort();
    }
}

// The form a person is shown of written JSON reads back as the same value and holds no C1
// control and no DEL.
void display_form(std::string_view text) {
    nlohmann::json value;
    std::string error;
    if (!json::detail::deserialize(text, json::ops<nlohmann::json>(), &value, error)) return;
    for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
        std::string shown = json::escape_for_display(json::write_value(value, layout));
        nlohmann::json again;
        if (!json::detail::deserialize(shown, json::ops<nlohmann::json>(), &again, error) || again != value)
            std::abort();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            auto c = static_cast<unsigned char>(shown[i]);
            auto next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0;
            if (c == 0x7F || (c == 0xC2 && next < 0xA0)) std::abort();
        }
    }
}

// A value kept as text reads where the tree reads, as the text the tree writes, refuses what the
// tree refuses with the same message, and a list kept as text writes as the list it stands for.
void kept_as_text(std::string_view text) {
    nlohmann::json tree;
    std::string tree_error;
    bool tree_read = json::detail::deserialize(text, json::ops<nlohmann::json>(), &tree, tree_error);
    json::TextReader r(text);
    std::string compact;
    bool raw_read = r.parse_compact(compact);
    if (raw_read && r.peek() >= 0) raw_read = r.fail_next("trailing characters");
    if (raw_read != tree_read) std::abort();
    if (!raw_read) {
        if (r.take_error() != tree_error) std::abort();
    } else if (compact != json::write_value(tree, json::Layout::Compact)) {
        std::abort();
    }
    json::TextReader check(text);
    bool checked = check.skip_value(true) && (check.peek() < 0 || check.fail_next("trailing characters"));
    if (checked != tree_read) std::abort();

    json::RawList<std::vector<json::RawValue>> rows;
    std::string error;
    if (!json::detail::deserialize(text, json::ops<decltype(rows)>(), &rows, error)) return;
    std::vector<std::vector<nlohmann::json>> as_trees;
    if (!json::detail::deserialize(text, json::ops<decltype(as_trees)>(), &as_trees, error)) std::abort();
    std::string written;
    if (!json::detail::serialize(json::ops<decltype(rows)>(), &rows, json::Layout::Pretty, written, error))
        std::abort();
    std::string expected;
    if (!json::detail::serialize(json::ops<decltype(as_trees)>(), &as_trees, json::Layout::Pretty, expected, error) ||
        written != expected)
        std::abort();
}

// A list kept as it came reads exactly where the list kept as written reads, with the same
// message, in both readings; each element decoded again writes as that list keeps it.
template <class T>
void sent_as_written(std::string_view text) {
    for (auto reading : {json::Reading::Record, json::Reading::Answer}) {
        json::RawList<T> written;
        json::SentList<T> sent;
        std::string written_error, sent_error;
        const bool read =
            json::detail::deserialize(text, json::ops<json::RawList<T>>(), &written, written_error, reading);
        if (json::detail::deserialize(text, json::ops<json::SentList<T>>(), &sent, sent_error, reading) != read ||
            sent_error != written_error)
            std::abort();
        if (!read) continue;
        if (sent.size() != written.size()) std::abort();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            Result<T> element = sent.at(i);
            if (!element || json::serialize(*element).value() != written.compact(i)) std::abort();
        }
    }
}

// Read from text as the tree parsed from it is read, a record reads exactly where the tree reads,
// as the same value, in both readings: of repeated keys the last one counts, the others unread.
void read_as_tree(std::string_view text) {
    nlohmann::json tree;
    std::string tree_error;
    const bool parsed = json::detail::deserialize(text, json::ops<nlohmann::json>(), &tree, tree_error);
    for (auto reading : {json::Reading::Record, json::Reading::Answer}) {
        Kept direct{}, via_tree{};
        std::string error;
        bool not_json = false;
        const bool read = json::detail::deserialize_as_tree(text, json::ops<Kept>(), &direct, error, not_json, reading);
        if (not_json != !parsed || (!read && error.empty())) std::abort();
        if (!parsed) continue;
        if (json::detail::from_json_value(tree, json::ops<Kept>(), &via_tree, error, reading) != read) std::abort();
        if (!read) continue;
        std::string a, b;
        if (!json::detail::serialize(json::ops<Kept>(), &direct, json::Layout::Compact, a, error) ||
            !json::detail::serialize(json::ops<Kept>(), &via_tree, json::Layout::Compact, b, error) || a != b)
            std::abort();
    }
}

}  // namespace vlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::round_trip<nlohmann::json>(text);
    fuzz::round_trip<fuzz::Node>(text);
    fuzz::round_trip<std::vector<fuzz::Line>>(text);
    fuzz::display_form(text);
    fuzz::kept_as_text(text);
    fuzz::sent_as_written<fuzz::Event>(text);
    fuzz::sent_as_written<std::vector<json::RawValue>>(text);
    fuzz::read_as_tree(text);

    // Read as an answer: any value, repeated keys included, gives a record or an error.
    std::string error;
    fuzz::Node answer{};
    if (!json::detail::deserialize(text, json::ops<fuzz::Node>(), &answer, error, json::Reading::Answer) &&
        error.empty())
        std::abort();

    json::Content content;
    error.clear();
    if (json::detail::parse_content(text, content, error)) {
        for (auto reading : {json::Reading::Record, json::Reading::Answer}) {
            for (auto flavor : {json::TreeFlavor::Value, json::TreeFlavor::Buffered}) {
                fuzz::Node node{};
                error.clear();
                if (!json::detail::from_tree(content, flavor, json::ops<fuzz::Node>(), &node, error, reading) &&
                    error.empty())
                    std::abort();
            }
        }
    }
    return 0;
}
