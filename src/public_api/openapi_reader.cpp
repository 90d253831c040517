#include "public_api/openapi_reader.h"

#include <span>
#include <string>

#include "util/shared_library.h"

// A program that links the module's source in (the fuzz targets and their replay, so that it runs
// under their sanitizers) has the reader's entry point itself; the others open the module's bytes,
// carried in the program (openapi_reader_image.S).
extern "C" const VlxOpenApiReader* vlx_openapi_reader(void) __attribute__((weak));
extern "C" const unsigned char vlx_openapi_reader_image[];
extern "C" const unsigned char vlx_openapi_reader_image_end[];

namespace vlx {

namespace {

// The reader, or why there is none.
struct Loaded {
    const VlxOpenApiReader* reader = nullptr;
    std::string error;
};

Loaded load_openapi_module() {
    if (vlx_openapi_reader != nullptr) return {vlx_openapi_reader(), {}};
    static SharedLibrary library("vlx-openapi-reader",
                                 std::span(vlx_openapi_reader_image, vlx_openapi_reader_image_end));
    using Entry = const VlxOpenApiReader* (*)();
    Entry entry = nullptr;
    if (!library.bind("vlx_openapi_reader", entry)) return {nullptr, library.error()};
    const VlxOpenApiReader* reader = entry();
    if (reader == nullptr || reader->version != VLX_OPENAPI_READER_VERSION) return {nullptr, "version mismatch"};
    return {reader, {}};
}

}  // namespace

Result<const VlxOpenApiReader*> openapi_reader() {
    static const Loaded loaded = load_openapi_module();
    if (loaded.reader == nullptr)
        return CliError::io("Failed to read the OpenAPI description",
                            load_failure_cause("the OpenAPI reader", loaded.error));
    return loaded.reader;
}

}  // namespace vlx
