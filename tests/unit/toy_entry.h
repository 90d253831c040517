// A toy record, for the tests of JSON printing and of the JSON files the program owns.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "json/json.h"

namespace vlx::toy_out {

struct Entry {
    std::string name;
    std::optional<std::string> note;
    std::filesystem::path path;
};
inline VLX_JSON_RECORD(Entry) {
    static const auto d =
        json::record<Entry>("Entry", json::field("name", &Entry::name), json::field("note", &Entry::note),
                            json::field("path", &Entry::path).defaulted());
    return d;
}

}  // namespace vlx::toy_out
