// Records of the public API's page answers that the program reads itself: a page's Markdown, the
// ID of a page it created or changed, and a page's parent and property values. Where the whole answer is printed, it is
// printed as it came; these records read only what the program uses of it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// The answer of GET /v1/pages/<id>/markdown. Each member is used only when it has its type: a
// missing or wrong `markdown` is reported by the command that needs it.
struct PageMarkdown {
    std::optional<std::string> markdown;
    bool truncated = false;
};
VLX_JSON_RECORD(PageMarkdown);

// One element of a rich text (a title, a text property): only its plain text is read.
struct RichTextElement {
    std::optional<std::string> plain_text;
};
VLX_JSON_RECORD(RichTextElement);

// The page of a create or update answer: its ID, which goes into later page paths.
struct PageAnswerId {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(PageAnswerId);

// The plain text of every element that has one, joined with nothing in between; of a list kept as
// text, each element decoded in turn.
std::string plain_text_of(const std::vector<RichTextElement>& elements);
std::string plain_text_of(const json::SentList<RichTextElement>& elements);

// Where one entry of a files value is kept: the address it is downloaded from.
struct PageFileLocation {
    std::optional<std::string> url;
};
VLX_JSON_RECORD(PageFileLocation);

// One entry of a page's files value: its kind (`file`, stored by the service; `external`; or a
// `file_upload` just attached) and the member of that name.
struct PageFileEntry {
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::optional<PageFileLocation> file;
    std::optional<PageFileLocation> external;
    std::optional<PageFileLocation> file_upload;
};
VLX_JSON_RECORD(PageFileEntry);

// One property value of a page, as far as the program reads it: its type, and the value of a
// title, a text or a files property. The lists are kept as the text that came, each element read
// as its record, and decoded again one at a time.
struct PagePropertyValue {
    std::optional<std::string> type;
    std::optional<json::SentList<RichTextElement>> title;
    std::optional<json::SentList<RichTextElement>> rich_text;
    std::optional<json::SentList<PageFileEntry>> files;
};
VLX_JSON_RECORD(PagePropertyValue);

// The parent of a page: the data source it lies in, when it lies in one. The ID goes into
// data-source paths.
struct PageParent {
    std::optional<std::string> data_source_id;
};
VLX_JSON_RECORD(PageParent);

// A page answer (GET /v1/pages/<id>) read for its parent and its property values by name (in the
// byte order of the names). The values are kept as their compact text, each read as a
// PagePropertyValue (which reads from any value) where it is used.
struct PageWithProperties {
    std::optional<PageParent> parent;
    std::optional<json::RawMap<json::RawValue>> properties;
};
VLX_JSON_RECORD(PageWithProperties);

// A page answer read for its properties only, kept as text: the front matter walks them, and
// nothing else of the page is read.
struct PagePropertiesText {
    std::optional<json::RawValue> properties;
};
VLX_JSON_RECORD(PagePropertiesText);

// What `pages get --json` prints: the two answers of the page, each as it came.
struct PageWithMarkdown {
    json::RawValue markdown;
    json::RawValue page;
};
VLX_JSON_RECORD(PageWithMarkdown);

}  // namespace vlx
