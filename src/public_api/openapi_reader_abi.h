// The interface between the program and its OpenAPI reader: a small module, built with the
// program and carried inside it, that indexes JSON with simdjson. The module is opened on
// first use (public_api/openapi_reader.h), so that a command that reads no description does
// not load simdjson and its C++ runtime. Only plain C types cross: the program and the module
// each have their own C++ runtime.
#pragma once

#include <stddef.h>

extern "C" {

// Bytes past the end of a text the reader may read; they must be readable (zeros).
#define VLX_OPENAPI_READER_PADDING 64
// Raised whenever a function or its meaning changes: a program refuses any other.
#define VLX_OPENAPI_READER_VERSION 1

struct VlxText {
    const char* data;
    size_t size;
};

// One object member of a path item: the path, the member's name, and its `summary`,
// `operationId` (empty when not strings) and string `tags`.
typedef void (*VlxEndpointFn)(void* context, VlxText path, VlxText member, VlxText summary, VlxText operation_id,
                              const VlxText* tags, size_t tag_count);
// Whether a path template of the `paths` object is wanted (non-zero) or not.
typedef int (*VlxPathWantedFn)(void* context, VlxText path_template);
// Compact JSON text the reader wrote; valid only during the call.
typedef void (*VlxJsonFn)(void* context, VlxText json);

// Every function parses `text`, of which VLX_OPENAPI_READER_PADDING bytes past the end are
// readable, nesting at most `max_depth` deep, and returns null when it parsed, else the
// parser's message (a static string). Of a key repeated in one object the last member counts.
struct VlxOpenApiReader {
    unsigned version;
    // `text` is the value of a `paths` member. When it is not an object, `*is_object` is 0 and
    // nothing is called; otherwise `endpoint` is called for every member of every path item
    // that is an object, by path then member name (which of them are operations is the
    // program's to say).
    const char* (*endpoints)(VlxText text, size_t max_depth, int* is_object, void* context, VlxEndpointFn endpoint);
    // `text` is the value of a `paths` member. When it is not an object, `*is_object` is 0 and
    // nothing is called; otherwise `json` gets an object of the path items chosen: the one of the
    // key `exact` when there is one, else each one whose template `wanted` takes. Keys in byte
    // order, non-negative integers unsigned.
    const char* (*select_paths)(VlxText text, size_t max_depth, VlxText exact, int* is_object, void* context,
                                VlxPathWantedFn wanted, VlxJsonFn json);
    // `json` gets the whole value, written as `select_paths` writes.
    const char* (*rewrite)(VlxText text, size_t max_depth, void* context, VlxJsonFn json);
};

// The module's one entry point.
const VlxOpenApiReader* vlx_openapi_reader(void);
}
