#include "util/line_splitter.h"

#include <cassert>

#include "util/bounded_growth.h"
#include "util/utf8.h"

namespace vlx {

namespace {

constexpr std::size_t kChunkRoom = 64 * 1024;

}  // namespace

void LineSplitter::push(std::string_view chunk) {
    assert(!finished_);
    // Drop handed-out lines before growing, so the buffer holds about one line.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    // Room for a line at its limit and one chunk past it; an unlimited splitter grows as usual.
    if (line_limit_ != SIZE_MAX) grow_within(buffer_, buffer_.size() + chunk.size(), line_limit_ + kChunkRoom);
    buffer_.append(chunk);
}

void LineSplitter::finish() { finished_ = true; }

std::optional<std::string> LineSplitter::next() {
    std::size_t lf = buffer_.find('\n', scanned_);
    if (lf != std::string::npos) {
        std::string line = utf8_lossy(std::string_view(buffer_).substr(start_, lf - start_));
        start_ = scanned_ = lf + 1;
        return line;
    }
    scanned_ = buffer_.size();
    if (finished_ && start_ < buffer_.size()) {
        std::string line = utf8_lossy(std::string_view(buffer_).substr(start_));
        buffer_.clear();
        start_ = scanned_ = 0;
        return line;
    }
    return std::nullopt;
}

}  // namespace vlx
