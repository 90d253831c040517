/*
 * Streams the file through libcrypto's EVP digest calls, which are reached through a table of
 * function pointers loaded at run time. The file is opened before the library is asked for, so a
 * path that cannot be opened is reported as a read error even where libcrypto cannot be loaded. An
 * empty file skips the update step and still yields a digest.
 */
#include "util/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "util/fd_io.h"
#include "util/openssl_library.h"
#include "util/shared_library.h"
#include "util/unique_fd.h"

namespace vlx {

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    auto read_error = [&](int err) {
        return CliError::io("Failed to read " + display_path(path), os_error_cause(err));
    };
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return read_error(errno);

    const openssl::Crypto& crypto = openssl::crypto();
    if (!crypto.loaded)
        return CliError::io("Failed to compute the SHA-256 digest", load_failure_cause("libcrypto", crypto.error));
    // The deleter is the table's own free function, so each return below releases the context.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(crypto.EVP_MD_CTX_new(), crypto.EVP_MD_CTX_free);
    if (!ctx || crypto.EVP_DigestInit_ex(ctx.get(), crypto.EVP_sha256(), nullptr) != 1) {
        return CliError::other("Failed to compute the SHA-256 digest");
    }
    std::array<unsigned char, 64 * 1024> buffer;
    while (true) {
        ssize_t n = read_fd_some(fd.get(), buffer.data(), buffer.size());
        if (n < 0) return read_error(errno);
        if (n == 0) break;
        crypto.EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    // Sized for the largest EVP digest; length then says how many bytes were filled.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    if (crypto.EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        return CliError::other("Failed to compute the SHA-256 digest");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xa3 gives 'a' (10), then '3'.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

}  // namespace vlx
