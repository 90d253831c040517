/*
 * Reads the few parts of page answers that the program uses, and joins rich text into plain
 * strings. Most fields are both defaulted and lenient, so a missing member or one of the wrong
 * type becomes an empty value and the rest of the answer still reads; the code using a value must
 * therefore check that it is there. Property values go from PageWithProperties, which holds them
 * as text, to PagePropertyValue, whose title and rich_text lists can be passed to plain_text_of.
 */
#include "records/pages.h"

namespace vlx {

// For {"markdown": 5, "truncated": true} the markdown is none and truncated is still true; a
// truncated of the wrong type reads as false.
VLX_JSON_RECORD(PageMarkdown) {
    using R = PageMarkdown;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("PageMarkdown",
        json::field("markdown", &R::markdown).defaulted().lenient(),
        json::field("truncated", &R::truncated).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(RichTextElement) {
    using R = RichTextElement;
    static const auto d = json::record<R>("RichTextElement",
        json::field("plain_text", &R::plain_text).defaulted().lenient());
    return d;
}

// The ID is marked path_id() because it goes into request paths, as data_source_id in PageParent
// does; keep the mark on any ID used that way.
VLX_JSON_RECORD(PageAnswerId) {
    using R = PageAnswerId;
    static const auto d = json::record<R>("PageAnswerId",
        json::field("id", &R::id).path_id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageFileLocation) {
    using R = PageFileLocation;
    static const auto d = json::record<R>("PageFileLocation",
        json::field("url", &R::url).defaulted().lenient());
    return d;
}

// type names the member that holds the address: for "external" it is external->url. That member
// and its url are each optional, so both need a check before use.
VLX_JSON_RECORD(PageFileEntry) {
    using R = PageFileEntry;
    static const auto d = json::record<R>("PageFileEntry",
        json::field("type", &R::type).defaulted().lenient(),
        json::field("name", &R::name).defaulted().lenient(),
        json::field("file", &R::file).defaulted().lenient(),
        json::field("external", &R::external).defaulted().lenient(),
        json::field("file_upload", &R::file_upload).defaulted().lenient());
    return d;
}

// One record covers several property types, so a title property normally fills title and leaves
// rich_text and files as none.
VLX_JSON_RECORD(PagePropertyValue) {
    using R = PagePropertyValue;
    static const auto d = json::record<R>("PagePropertyValue",
        json::field("type", &R::type).defaulted().lenient(),
        json::field("title", &R::title).defaulted().lenient(),
        json::field("rich_text", &R::rich_text).defaulted().lenient(),
        json::field("files", &R::files).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageParent) {
    using R = PageParent;
    static const auto d = json::record<R>("PageParent",
        json::field("data_source_id", &R::data_source_id).path_id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageWithProperties) {
    using R = PageWithProperties;
    static const auto d = json::record<R>("PageWithProperties",
        json::field("parent", &R::parent).defaulted().lenient(),
        json::field("properties", &R::properties).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PagePropertiesText) {
    using R = PagePropertiesText;
    static const auto d = json::record<R>("PagePropertiesText",
        json::field("properties", &R::properties));
    return d;
}

// Both members are raw JSON and neither is optional, so both answers must be in hand before this
// is written.
VLX_JSON_RECORD(PageWithMarkdown) {
    using R = PageWithMarkdown;
    static const auto d = json::record<R>("PageWithMarkdown",
        json::field("markdown", &R::markdown),
        json::field("page", &R::page));
    return d;
    // clang-format on
}

// Elements "Hello ", one without text, and "world" give "Hello world"; an empty list gives an
// empty string.
std::string plain_text_of(const std::vector<RichTextElement>& elements) {
    std::string text;
    for (const RichTextElement& element : elements) {
        if (element.plain_text) text += *element.plain_text;
    }
    return text;
}

// Decodes one element at a time, so the whole list is never held as records.
std::string plain_text_of(const json::SentList<RichTextElement>& elements) {
    std::string text;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Each element was read as its record: it reads again.
        Result<RichTextElement> element = elements.at(i);
        // The result is tested before it is dereferenced; an element that fails to decode adds
        // nothing and does not stop the loop.
        if (element && element->plain_text) text += *element->plain_text;
    }
    return text;
}

}  // namespace vlx
