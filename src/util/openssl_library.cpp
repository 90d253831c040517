/*
 * Fills two tables of function pointers from the header's name lists, one per library, each built
 * once when crypto() or ssl() is first called.
 */
#include "util/openssl_library.h"

#include "util/shared_library.h"

namespace vlx::openssl {

namespace {

Crypto load_crypto() {
    // Static because the pointers in the returned table lead into this library.
    static SharedLibrary library("libcrypto.so.3");
    Crypto functions;
    bool complete = library.loaded();
// bind stands left of &&, so one missing function does not stop the later ones from being bound.
#define VLX_CRYPTO_BIND(name) complete = library.bind(#name, functions.name) && complete;
    VLX_CRYPTO_FUNCTIONS(VLX_CRYPTO_BIND)
#undef VLX_CRYPTO_BIND
    functions.loaded = complete;
    if (!complete) functions.error = library.error();
    return functions;
}

Ssl load_ssl() {
    static SharedLibrary library("libssl.so.3");
    Ssl functions;
    bool complete = library.loaded();
#define VLX_SSL_BIND(name) complete = library.bind(#name, functions.name) && complete;
    VLX_SSL_FUNCTIONS(VLX_SSL_BIND)
#undef VLX_SSL_BIND
    functions.loaded = complete;
    if (!complete) functions.error = library.error();
    return functions;
}

}  // namespace

const Crypto& crypto() {
    // A failed load is kept too and not tried again.
    static const Crypto functions = load_crypto();
    return functions;
}

const Ssl& ssl() {
    static const Ssl functions = load_ssl();
    return functions;
}

}  // namespace vlx::openssl
