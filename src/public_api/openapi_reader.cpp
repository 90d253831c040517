#include "public_api/openapi_reader.h"

#include <span>
#include <string>

#include "util/shared_library.h"

#ifndef VLX_OPENAPI_READER_LINKED
// The module's bytes, carried in the program (openapi_reader_image.S).
extern "C" const unsigned char vlx_openapi_reader_image[];
extern "C" const unsigned char vlx_openapi_reader_image_end[];
#endif

namespace vlx {

namespace {

// The reader, or why there is none.
struct Loaded {
    const VlxOpenApiReader* reader = nullptr;
    std::string error;
};

Loaded load() {
#ifdef VLX_OPENAPI_READER_LINKED
    // A build that links the module's source into the program (the fuzz targets).
    return {vlx_openapi_reader(), {}};
#else
    static SharedLibrary library("vlx-openapi-reader",
                                 std::span(vlx_openapi_reader_image, vlx_openapi_reader_image_end));
    using Entry = const VlxOpenApiReader* (*)();
    Entry entry = nullptr;
    if (!library.bind("vlx_openapi_reader", entry)) return {nullptr, library.error()};
    const VlxOpenApiReader* reader = entry();
    if (reader == nullptr || reader->version != VLX_OPENAPI_READER_VERSION) return {nullptr, "version mismatch"};
    return {reader, {}};
#endif
}

}  // namespace

Result<const VlxOpenApiReader*> openapi_reader() {
    static const Loaded loaded = load();
    if (loaded.reader == nullptr) return CliError::io("Failed to load the OpenAPI reader", make_cause(loaded.error));
    return loaded.reader;
}

}  // namespace vlx
