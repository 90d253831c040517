/*
 * Fills one table of libarchive function pointers from the shared library at run time; the first
 * caller triggers the load and later calls share the result.
 */
#include "util/archive_library.h"

#include "util/shared_library.h"

namespace vlx {

namespace {

ArchiveLibrary load_libarchive() {
    static SharedLibrary library("libarchive.so.13");
    ArchiveLibrary functions;
    bool complete = library.loaded();
// Binding comes before `&& complete`, so one missing symbol does not keep the later ones from
// being tried.
#define VLX_ARCHIVE_BIND(name) complete = library.bind("archive_" #name, functions.name) && complete;
    VLX_ARCHIVE_FUNCTIONS(VLX_ARCHIVE_BIND)
#undef VLX_ARCHIVE_BIND
    complete = library.bind("archive_errno", functions.error_number) && complete;
    functions.loaded = complete;
    if (!complete) functions.error = library.error();
    return functions;
}

}  // namespace

const ArchiveLibrary& libarchive() {
    static const ArchiveLibrary functions = load_libarchive();
    return functions;
}

}  // namespace vlx
