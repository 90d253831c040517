// Preloaded into a program run by the tests (LD_PRELOAD), this records every sleep the program
// asks for: one line per call, the length asked for in nanoseconds, appended to the file named
// by VLX_TEST_SLEEP_LOG. The sleep itself then happens as usual, or lasts at most
// VLX_TEST_SLEEP_CAP_NS nanoseconds when that is set. A poll schedule is checked on these
// lengths, which do not depend on how busy the machine is (see support/sleep_log.h).
//
// std::this_thread::sleep_for and sleep_until both end in nanosleep; clock_nanosleep is
// recorded too, an absolute time as what is left of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr long long kNanosecondsPerSecond = 1'000'000'000LL;

long long nanoseconds(const timespec& length) {
    return static_cast<long long>(length.tv_sec) * kNanosecondsPerSecond + length.tv_nsec;
}

timespec timespec_of(long long ns) {
    return {static_cast<time_t>(ns / kNanosecondsPerSecond), static_cast<long>(ns % kNanosecondsPerSecond)};
}

void record(const timespec* length) {
    const char* path = std::getenv("VLX_TEST_SLEEP_LOG");
    if (path == nullptr || *path == '\0' || length == nullptr) return;
    char line[32];
    int n = std::snprintf(line, sizeof line, "%lld\n", nanoseconds(*length));
    int saved = errno;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, line, static_cast<size_t>(n));
        ::close(fd);
    }
    errno = saved;
}

// The longest sleep let through (VLX_TEST_SLEEP_CAP_NS); negative: no cap.
long long cap_ns() {
    static const long long ns = [] {
        const char* text = std::getenv("VLX_TEST_SLEEP_CAP_NS");
        return text != nullptr && *text != '\0' ? std::atoll(text) : -1LL;
    }();
    return ns;
}

// `length`, or the cap (kept in `shorter`) when that is shorter.
const timespec* capped(const timespec* length, timespec& shorter) {
    if (cap_ns() < 0 || length == nullptr || nanoseconds(*length) <= cap_ns()) return length;
    shorter = timespec_of(cap_ns());
    return &shorter;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int nanosleep(const timespec* length, timespec* left) {
    static auto real = next<int (*)(const timespec*, timespec*)>("nanosleep");
    record(length);
    timespec shorter{};
    return real(capped(length, shorter), left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* length, timespec* left) {
    static auto real = next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    timespec shorter{};
    if ((flags & TIMER_ABSTIME) == 0 || length == nullptr) {
        record(length);
        return real(clock, flags, capped(length, shorter), left);
    }
    timespec now{};
    ::clock_gettime(clock, &now);
    timespec rest = timespec_of(std::max(nanoseconds(*length) - nanoseconds(now), 0LL));
    record(&rest);
    if (capped(&rest, shorter) != &rest) return real(clock, flags & ~TIMER_ABSTIME, &shorter, left);
    return real(clock, flags, length, left);
}

}  // extern "C"
