// Reading archives: the gzip stream of a tar archive is inflated once, ahead of the reader on a
// thread that leaves the signals that end the program to the main thread; entries come whole
// across its buffers and gzip members, and its end is checked.
#include "util/archive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;

// Bytes that do not shrink, the same on every run: more of them than the reader buffers.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

std::string gzip_member(std::string_view data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gunzip(std::string_view gz) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out;
    char buffer[64 * 1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

struct Read {
    std::vector<std::pair<std::string, std::string>> entries;  // path, content
    std::optional<std::string> failure;                        // the first failure's message and cause
    bool over_cap = false;
};

// Every entry read, then the rest of the stream.
Read read_all(const fs::path& archive, std::uint64_t cap = UINT64_MAX) {
    Read out;
    auto fail = [&](const CliError& error) {
        out.failure = error.message() + (error.cause() ? ": " + error.cause()->text : "");
    };
    auto reader = ArchiveReader::open(archive, "open", ArchiveFormat::Tar, cap);
    if (!reader) {
        fail(reader.error());
        return out;
    }
    while (true) {
        auto entry = reader->next("next");
        if (!entry) {
            fail(entry.error());
            break;
        }
        if (!*entry) {
            auto within = reader->finish_stream("finish");
            if (!within) fail(within.error());
            if (within && !*within) out.over_cap = true;
            break;
        }
        std::string content;
        Status data = reader->read_data(
            [&](std::string_view piece) -> Status {
                content += piece;
                return {};
            },
            "data");
        out.entries.emplace_back((*entry)->path, std::move(content));
        if (!data) {
            fail(data.error());
            break;
        }
    }
    out.over_cap = out.over_cap || reader->over_stream_cap();
    return out;
}

class Archive : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = dir_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir dir_;
};

const std::vector<test::TarEntry> kEntries = {tar_file("a.bin", noise(700 << 10, 1)), tar_dir("d"),
                                              tar_file("d/one", "1"), tar_file("d/b.bin", noise(900 << 10, 2))};

TEST_F(Archive, EntriesComeWholeAcrossBuffersAndGzipMembers) {
    const std::string tar = gunzip(test::tar_gz_bytes(kEntries));
    const std::vector<std::pair<std::string, std::string>> expected = {{"a.bin", kEntries[0].content},
                                                                       {"d/", ""},
                                                                       {"d/one", "1"},
                                                                       {"d/b.bin", kEntries[3].content}};
    // One member; three, cut inside a header and inside data; an empty member between two.
    const std::string layouts[] = {
        gzip_member(tar),
        gzip_member(tar.substr(0, 1000)) + gzip_member(tar.substr(1000, 300'000)) + gzip_member(tar.substr(301'000)),
        gzip_member(tar.substr(0, 5000)) + gzip_member("") + gzip_member(tar.substr(5000)),
    };
    for (const std::string& bytes : layouts) {
        Read read = read_all(write("a.tar.gz", bytes));
        EXPECT_EQ(read.failure, std::nullopt);
        ASSERT_EQ(read.entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read.entries[i].first, expected[i].first);
            EXPECT_TRUE(read.entries[i].second == expected[i].second) << expected[i].first;
        }
    }

    // The cap counts the whole decompressed stream: exactly its size passes, a byte less does not.
    const fs::path path = write("b.tar.gz", gzip_member(tar));
    EXPECT_FALSE(read_all(path, tar.size()).over_cap);
    EXPECT_TRUE(read_all(path, tar.size() - 1).over_cap);
    Read early = read_all(path, 100 << 10);
    EXPECT_TRUE(early.over_cap);
    EXPECT_LE(early.entries.size(), 1u);  // stopped in the first entry's data
}

TEST_F(Archive, TheEndOfTheGzipStreamIsChecked) {
    const std::string bytes = test::tar_gz_bytes({tar_file("a", "hello")});
    std::string bad_crc = bytes;
    bad_crc[bad_crc.size() - 8] ^= 0x5a;
    const std::pair<std::string, std::string> cases[] = {
        {bad_crc, "finish: gzip: incorrect data check"},
        {bytes.substr(0, bytes.size() - 4), "finish: the gzip stream ends before its trailer"},
        {bytes + "junk", "finish: gzip: incorrect header check"},
        {"<html>sign in</html>", "open: gzip: incorrect header check"},
        {"", "open: not a gzip stream"},
    };
    for (const auto& [content, failure] : cases) {
        Read read = read_all(write("x.tar.gz", content));
        EXPECT_EQ(read.failure, failure);
        EXPECT_FALSE(read.over_cap);
    }
}

std::set<std::string> task_ids() {
    std::set<std::string> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) ids.insert(entry.path().filename());
    return ids;
}

// The signal mask a thread of this process blocks ("SigBlk" of its status).
std::uint64_t blocked(const std::string& task) {
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

TEST_F(Archive, TheInflatingThreadLeavesTheSignalsToTheMainThread) {
    const std::string main_task = std::to_string(::syscall(SYS_gettid));
    const std::uint64_t main_mask = blocked(main_task);
    const std::set<std::string> before = task_ids();
    // More than the buffers hold: the thread waits for the reader, still there to be looked at.
    auto reader = ArchiveReader::open(write("big.tar.gz", test::tar_gz_bytes(kEntries)), "open");
    ASSERT_TRUE(reader);
    std::vector<std::string> started;
    for (const std::string& task : task_ids()) {
        if (!before.contains(task)) started.push_back(task);
    }
    ASSERT_EQ(started.size(), 1u);
    const std::uint64_t mask = blocked(started.front());
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_NE(mask & (std::uint64_t{1} << (signal_number - 1)), 0u) << signal_number;
    }
    EXPECT_EQ(blocked(main_task), main_mask);  // the main thread holds nothing afterwards
}

}  // namespace
}  // namespace vlx
