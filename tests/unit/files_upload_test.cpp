// Standard input made ready for an upload in parts: a pipe is copied to a private file that has
// no name left on disk, a redirected file is read where it is, and the refusals come first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "commands/files/upload.h"
#include "http/request_body.h"
#include "support/temp_home.h"

namespace {

using vlx::files::SpooledUpload;

// A pipe whose write end receives `data` on a thread of its own, then closes.
struct FedPipe {
    int fds[2] = {-1, -1};
    std::thread writer;
    explicit FedPipe(std::string data) {
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        writer = std::thread([fd = fds[1], data = std::move(data)] {
            std::size_t done = 0;
            while (done < data.size()) {
                ssize_t n = ::write(fd, data.data() + done, data.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    ~FedPipe() {
        writer.join();
        ::close(fds[0]);
    }
};

std::string read_range(int fd, std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    EXPECT_EQ(::pread(fd, out.data(), size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
    return out;
}

TEST(SpooledUpload, PipeIsCopiedToAnUnlinkedPrivateFile) {
    vlx::test::TempDir tmp;
    std::string data(20000, 'a');
    data[8191] = 'Z';
    FedPipe pipe(data);
    auto spooled = SpooledUpload::from_stdin(pipe.fds[0], tmp.path());
    ASSERT_TRUE(spooled) << spooled.error().message();
    EXPECT_EQ(spooled->size(), 20000u);
    EXPECT_EQ(spooled->offset(), 0u);
    EXPECT_EQ(spooled->sample(), data.substr(0, 8192));
    // Messages name what the user gave, never the private copy.
    EXPECT_EQ(spooled->shown_name(), "stdin");
    // Nothing is left under a name, even while the copy is in use.
    EXPECT_TRUE(vlx::test::list_files(tmp.path()).empty());
    EXPECT_EQ(read_range(spooled->fd(), 0, data.size()), data);
}

TEST(SpooledUpload, RedirectedFileIsReadFromItsCurrentOffset) {
    vlx::test::TempDir tmp;
    vlx::test::write_file(tmp.path() / "in.bin", "skipHELLO");
    int fd = ::open((tmp.path() / "in.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    {
        auto spooled = SpooledUpload::from_stdin(fd, tmp.path());
        ASSERT_TRUE(spooled) << spooled.error().message();
        EXPECT_EQ(spooled->fd(), fd);
        EXPECT_EQ(spooled->offset(), 4u);
        EXPECT_EQ(spooled->size(), 5u);
        EXPECT_EQ(spooled->sample(), "HELLO");
        EXPECT_EQ(vlx::test::list_files(tmp.path()), (std::vector<std::string>{"in.bin"}));
    }
    // The descriptor stays the caller's.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 9);
    ::close(fd);
}

TEST(SpooledUpload, EmptyInputIsRefusedAndLeavesNothing) {
    vlx::test::TempDir tmp;
    FedPipe pipe("");
    auto from_pipe = SpooledUpload::from_stdin(pipe.fds[0], tmp.path());
    ASSERT_FALSE(from_pipe);
    EXPECT_EQ(from_pipe.error().message(), "No file bytes were received on stdin.");
    EXPECT_EQ(from_pipe.error().exit_code(), 5);
    EXPECT_TRUE(vlx::test::list_files(tmp.path()).empty());

    vlx::test::write_file(tmp.path() / "empty", "");
    int fd = ::open((tmp.path() / "empty").c_str(), O_RDONLY);
    auto from_file = SpooledUpload::from_stdin(fd, tmp.path());
    ASSERT_FALSE(from_file);
    EXPECT_EQ(from_file.error().message(), "No file bytes were received on stdin.");
    ::close(fd);

    auto no_dir = SpooledUpload::from_stdin(FedPipe("x").fds[0], tmp.path() / "missing");
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error().message(), "Failed to create a temporary upload file");
}

}  // namespace

namespace {

// Reads a whole body stream in small pieces.
vlx::Result<std::string> drain(vlx::http::BodyStream& stream) {
    std::string out;
    char buffer[3];
    for (;;) {
        auto n = stream.read(buffer, sizeof buffer);
        if (!n) return std::move(n).error();
        if (*n == 0) return out;
        out.append(buffer, *n);
    }
}

TEST(FileRangeBody, ExactRangeRewindAndAFileThatEndsEarly) {
    vlx::test::TempDir tmp;
    vlx::test::write_file(tmp.path() / "data", "0123456789");
    int fd = ::open((tmp.path() / "data").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto part = vlx::http::file_range_body_stream(fd, 2, 5, "data");
    EXPECT_EQ(part.size, 5u);
    EXPECT_EQ(drain(part).value(), "23456");
    // Sent again after a redirect.
    ASSERT_TRUE(part.rewind());
    EXPECT_EQ(drain(part).value(), "23456");

    // The file is shorter than the range promised: the body fails instead of sending short, and
    // the caller's slot holds the same failure.
    auto read_failure = std::make_shared<std::optional<vlx::CliError>>();
    auto past = vlx::http::file_range_body_stream(fd, 8, 5, "data", read_failure);
    auto failed = drain(past);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to read data");
    ASSERT_TRUE(read_failure->has_value());
    EXPECT_EQ((*read_failure)->kind(), vlx::CliError::Kind::Io);
    EXPECT_EQ((*read_failure)->message(), "Failed to read data");
    ::close(fd);
}

}  // namespace
