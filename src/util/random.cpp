#include "util/random.h"

#include <sys/random.h>

#include <cerrno>

namespace vlx {

int fill_random(std::span<unsigned char> out, RandomWait wait) {
    unsigned flags = wait == RandomWait::NoWait ? GRND_NONBLOCK : 0;
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::getrandom(out.data() + got, out.size() - got, flags);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // The kernel never answers a request for bytes with none; were it to, it would again.
        if (n == 0) return EIO;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace vlx
