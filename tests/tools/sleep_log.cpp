// Preloaded into a program run by the tests (LD_PRELOAD), this records every sleep the program
// asks for: one line per call, the length asked for in nanoseconds, appended to the file named
// by VLX_TEST_SLEEP_LOG. The sleep itself then happens as usual. A poll schedule is checked on
// these lengths, which do not depend on how busy the machine is (see support/sleep_log.h).
//
// std::this_thread::sleep_for and sleep_until both end in nanosleep; clock_nanosleep is
// recorded too, an absolute time as what is left of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

void record(const timespec* length) {
    const char* path = std::getenv("VLX_TEST_SLEEP_LOG");
    if (path == nullptr || *path == '\0' || length == nullptr) return;
    long long ns = static_cast<long long>(length->tv_sec) * 1'000'000'000LL + length->tv_nsec;
    char line[32];
    int n = std::snprintf(line, sizeof line, "%lld\n", ns);
    int saved = errno;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, line, static_cast<size_t>(n));
        ::close(fd);
    }
    errno = saved;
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
    return real(length, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* length, timespec* left) {
    static auto real = next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    if ((flags & TIMER_ABSTIME) != 0 && length != nullptr) {
        timespec now{};
        ::clock_gettime(clock, &now);
        long long ns = (static_cast<long long>(length->tv_sec) - now.tv_sec) * 1'000'000'000LL +
                       (length->tv_nsec - now.tv_nsec);
        if (ns < 0) ns = 0;
        timespec rest{static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
        record(&rest);
    } else {
        record(length);
    }
    return real(clock, flags, length, left);
}

}  // extern "C"
