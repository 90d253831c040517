/*
 * Fills in the environment that makes a child process preload the sleep recorder, and reads the
 * recorded nanosecond counts back from the log file.
 */
#include "support/sleep_log.h"

#include <fstream>

namespace vlx::test {

SleepLog::SleepLog(std::filesystem::path file) : file_(std::move(file)) { clear(); }

void SleepLog::attach(std::map<std::string, std::string>& env) const {
    env["LD_PRELOAD"] = VLX_SLEEP_LOG_LIBRARY;
    env["VLX_TEST_SLEEP_LOG"] = file_.string();
}

std::vector<std::chrono::nanoseconds> SleepLog::lengths() const {
    std::vector<std::chrono::nanoseconds> out;
    std::ifstream in(file_);
    // Reading stops at the end or at the first text that is no number; a missing file gives an
    // empty list.
    for (long long ns = 0; in >> ns;) out.emplace_back(ns);
    return out;
}

void SleepLog::clear() const {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

void cut_sleeps(std::map<std::string, std::string>& env, std::chrono::nanoseconds longest) {
    env["LD_PRELOAD"] = VLX_SLEEP_LOG_LIBRARY;
    env["VLX_TEST_SLEEP_CAP_NS"] = std::to_string(longest.count());
}

}  // namespace vlx::test
