// Random bytes from the kernel's generator (getrandom), the program's one source of them.
#pragma once

#include <cstddef>
#include <span>

namespace vlx {

enum class RandomWait {
    // Waits, only while the system is starting, for the generator to be seeded.
    Block,
    // Fails with EAGAIN instead of waiting.
    NoWait,
};

// Fills all of `out`, reading again after an interruption or a short read. Returns 0, or the
// errno of the first failure other than EINTR (nothing is retried after it; `out` is then
// partly filled).
int fill_random(std::span<unsigned char> out, RandomWait wait = RandomWait::Block);

}  // namespace vlx
