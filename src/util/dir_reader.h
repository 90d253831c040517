// Sole owner of an open directory stream: closed when the object goes away.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unique_fd.h"

namespace vlx {

class DirReader {
public:
    // Opens the directory at `path`; when it cannot, `valid()` is false and `error()` holds why.
    explicit DirReader(const char* path) : dir_(::opendir(path)), error_(dir_ != nullptr ? 0 : errno) {}

    // Reads the directory open at `dir_fd` from its start, through a descriptor of its own:
    // `dir_fd` stays open, and its owner's.
    static DirReader at(int dir_fd) {
        UniqueFd copy(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
        if (!copy.valid()) return DirReader(nullptr, errno);
        DIR* dir = ::fdopendir(copy.get());
        if (dir == nullptr) return DirReader(nullptr, errno);
        (void)copy.release();  // the stream closes it
        ::rewinddir(dir);
        return DirReader(dir, 0);
    }

    DirReader(DirReader&& other) noexcept
        : dir_(std::exchange(other.dir_, nullptr)), error_(std::exchange(other.error_, 0)) {}
    DirReader& operator=(DirReader&& other) noexcept {
        if (this != &other) {
            close();
            dir_ = std::exchange(other.dir_, nullptr);
            error_ = std::exchange(other.error_, 0);
        }
        return *this;
    }
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;
    ~DirReader() { close(); }

    bool valid() const { return dir_ != nullptr; }
    // The errno of the failed open or of the failed read; 0 while neither failed.
    int error() const { return error_; }

    // The next name other than "." and "..", in directory order (valid until the next call);
    // none at the end, or once a read failed (then `error()` says why).
    std::optional<std::string_view> next() {
        if (dir_ == nullptr || error_ != 0) return std::nullopt;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_);
            if (entry == nullptr) {
                error_ = errno;
                return std::nullopt;
            }
            std::string_view name(entry->d_name);
            if (name != "." && name != "..") return name;
        }
    }

    // Appends every name `next` still gives; false when the open or a read failed (`error()`).
    bool read_names(std::vector<std::string>& names) {
        while (std::optional<std::string_view> name = next()) names.emplace_back(*name);
        return error_ == 0;
    }

private:
    DirReader(DIR* dir, int error) : dir_(dir), error_(error) {}
    void close() {
        if (dir_ != nullptr) (void)::closedir(std::exchange(dir_, nullptr));
    }

    DIR* dir_ = nullptr;
    int error_ = 0;
};

}  // namespace vlx
