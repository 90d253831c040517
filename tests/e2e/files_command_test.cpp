// `vlx files`: byte uploads in parts from standard input, external-URL imports, and listing
// and showing uploads, against the fake service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace {

using nlohmann::json;
using vlx::test::FakeService;
using vlx::test::RecordedRequest;
using vlx::test::Reply;
using vlx::test::RunOptions;
using vlx::test::RunResult;

// Drives `vlx files` as a separate process against a fake service and checks both ends: what the
// service received, and the output and exit status the user sees. An upload is a create request,
// one send request for each part of at most this many bytes in these tests, and a complete
// request, so sizes are written as multiples of it plus a few bytes to force a short last part.
// The fixture answers those three steps by default, and tests replace single answers to break a
// step. Recorded requests pile up until cleared, so a test that runs several commands clears them
// before it counts again.
constexpr std::uint64_t kMiB5 = 5242880;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The length is given because the literal holds zero bytes; without it the string would end at the
// first one. 8 signature bytes, 4 length bytes and "IHDR" make 16.
const std::string kPngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A fixed answer, whatever was uploaded: a test that sends 10 MiB still sees a content_length of
// 12 in the output.
constexpr const char* kCompleted = R"({"id":"fu-1","filename":"photo.png","status":"uploaded",
    "content_type":"image/png","content_length":12,"created_time":"2026-01-02T03:04:05.000Z",
    "expiry_time":null,"number_of_parts":{"sent":1,"total":1}})";

class FilesCommand : public ::testing::Test {
protected:
    // The temporary directory must exist before vlx runs, since TMPDIR points at it. The create
    // answer hands out the ID fu-1, which is why the other two paths contain it.
    void SetUp() override {
        std::filesystem::create_directories(tmp());
        svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1","status":"pending"})"));
        svc.on("POST", "/v1/file_uploads/fu-1/send", Reply::json(200, "{}"));
        svc.on("POST", "/v1/file_uploads/fu-1/complete", Reply::json(200, kCompleted));
    }

    // A directory of its own, so that a staged copy left behind is the one thing that could show
    // up in it.
    std::filesystem::path tmp() const { return home.root() / "tmp"; }

    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_API_TOKEN"] = "tok-123";
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_VERSION"] = "2026-03-11";
        e["TMPDIR"] = tmp().string();
        return e;
    }

    // No input means standard input is /dev/null, while an empty string is input that ends at
    // once. Both occur in the failure table.
    RunOptions options(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) const {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        o.cwd = home.root().string();
        o.stdin_data = std::move(stdin_data);
        return o;
    }

    RunResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) const {
        // Qualified, because this member hides the free function of the same name.
        return vlx::test::run(options(std::move(args), std::move(stdin_data)));
    }

    // `vlx files create <args> < file` through a shell, so that standard input is the file itself.
    RunOptions file_options(const std::string& file, std::vector<std::string> args) const {
        RunOptions o = options({});
        o.program = "/bin/sh";
        // The shell sees the binary as $0 and the file as $1; after the shift, "$@" holds just the
        // extra arguments. With exec, vlx takes the shell's place and inherits the opened file
        // directly.
        o.args = {"-c", "f=$1; shift; exec \"$0\" files create \"$@\" < \"$f\"", VLX_BINARY_PATH, file};
        o.args.insert(o.args.end(), args.begin(), args.end());
        return o;
    }
    RunResult run_with_file(const std::string& file, std::vector<std::string> args) const {
        return vlx::test::run(file_options(file, std::move(args)));
    }

    json created_body() const {
        auto creates = svc.requests_to("POST", "/v1/file_uploads");
        // EXPECT, since an ASSERT cannot be used in a function that returns a value. With no
        // request recorded the result is a null JSON value, so the caller's comparison fails
        // instead of reading past the end.
        EXPECT_EQ(creates.size(), 1u);
        return creates.empty() ? json() : json::parse(creates[0].body);
    }

    // Part number and content of each send request, in arrival order; also checks the file part.
    std::vector<std::pair<std::string, std::string>> sent_parts(const std::string& filename,
                                                                const std::string& content_type) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const RecordedRequest& r : svc.requests_to("POST", "/v1/file_uploads/fu-1/send")) {
            // Checked up to the boundary's name, because the boundary itself is chosen by the
            // sender.
            EXPECT_TRUE(contains(r.header("Content-Type"), "multipart/form-data; boundary="));
            EXPECT_EQ(r.header("Authorization"), "Bearer tok-123");
            auto number = r.form_parts.find("part_number");
            auto file = r.form_parts.find("file");
            // A request without its fields is a failure but is skipped, so the iterators below are
            // not dereferenced at the end. The caller then also sees fewer parts than it expects.
            if (number == r.form_parts.end() || file == r.form_parts.end()) {
                ADD_FAILURE() << "a send request without its fields";
                continue;
            }
            EXPECT_EQ(file->second.filename, filename);
            EXPECT_EQ(file->second.content_type, content_type);
            // The number is kept as the text that was sent, so tests compare it with "1" and not
            // with 1.
            out.emplace_back(number->second.content, file->second.content);
        }
        return out;
    }

    vlx::test::TempHome home;
    FakeService svc;
};

TEST_F(FilesCommand, SinglePartUploadFromAPipe) {
    // A pipe has no file name, so the name upload.txt and the type text/plain expected below come
    // from the bytes.
    auto r = run({"files", "create"}, "hello world\n");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    // Standard output is not a terminal: the completed record as one plain line.
    EXPECT_EQ(r.out, "fu-1\tphoto.png\tuploaded\timage/png\t12\t2026-01-02T03:04:05.000Z\t\n");

    // Both sides are parsed, so the order of keys and the spacing in the request do not matter,
    // but an extra key does.
    EXPECT_EQ(created_body(), json::parse(R"({"mode":"multi_part","filename":"upload.txt","content_type":"text/plain",
                              "number_of_parts":1})"));
    auto parts = sent_parts("upload.txt", "text/plain");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], (std::pair<std::string, std::string>{"1", "hello world\n"}));

    auto requests = svc.requests();
    // Create, one send and complete. The count is asserted first because the lines below index the
    // third request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/v1/file_uploads/fu-1/complete");
    EXPECT_EQ(requests[2].header("Vellix-Version"), "2026-03-11");
    // The staged copy of standard input is gone.
    EXPECT_TRUE(vlx::test::list_files(tmp()).empty());
}

TEST_F(FilesCommand, MultiPartUploadOfARedirectedFile) {
    std::string content = kPngHead;
    // 2 * 5242880 + 1 = 10485761 bytes, which makes two full parts and a third of a single byte.
    content.resize(2 * kMiB5 + 1);
    // The pattern repeats after 251 bytes, which does not divide the part size, so two full parts
    // differ and a swapped or repeated one would be noticed.
    for (std::size_t i = kPngHead.size(); i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    home.write("pics/photo.png", content);

    auto r = run_with_file((home.root() / "pics/photo.png").string(), {"--json"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(json::parse(r.out), json::parse(kCompleted));
    // The service puts the ID first; the printed record has its keys sorted and is indented by two
    // spaces.
    EXPECT_TRUE(r.out.starts_with("{\n  \"content_length\": 12,\n")) << r.out;

    EXPECT_EQ(created_body(), json::parse(R"({"mode":"multi_part","filename":"photo.png","content_type":"image/png",
                              "number_of_parts":3})"));
    auto parts = sent_parts("photo.png", "image/png");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].first, "1");
    EXPECT_EQ(parts[1].first, "2");
    EXPECT_EQ(parts[2].first, "3");
    EXPECT_EQ(parts[0].second.size(), kMiB5);
    EXPECT_EQ(parts[1].second.size(), kMiB5);
    EXPECT_EQ(parts[2].second.size(), 1u);
    // A plain truth check, so a mismatch does not print 10 MiB of bytes into the test log.
    EXPECT_TRUE(parts[0].second + parts[1].second + parts[2].second == content);
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/complete").size(), 1u);
}

TEST_F(FilesCommand, RedirectedFileNamesAndLimits) {
    // A file removed after it was opened keeps its name (the kernel's " (deleted)" is dropped).
    home.write("gone/report.pdf", "%PDF-1.7\nbody");
    RunOptions o = options({});
    o.program = "/bin/sh";
    // The shell redirects its own standard input, removes the name while the file is still open,
    // and then becomes vlx, which inherits a descriptor whose file has no directory entry any
    // more.
    o.args = {"-c", "exec <\"$1\" && rm \"$1\" && exec \"$0\" files create --plain", VLX_BINARY_PATH,
              (home.root() / "gone/report.pdf").string()};
    auto r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(created_body()["filename"], "report.pdf");
    EXPECT_EQ(created_body()["content_type"], "application/pdf");

    // One byte over 1000 parts of 20 MiB is refused before anything is read or sent (a sparse file).
    svc.clear_requests();
    {
        // The temporary stream creates the file and closes it at the end of the statement;
        // resizing needs a file that exists.
        std::ofstream(home.root() / "huge.bin");
        // 1000 * 20971520 = 20971520000, and one more byte would need part 1001. Extending the
        // file sets its size without writing those bytes.
        std::filesystem::resize_file(home.root() / "huge.bin", 20971520001ULL);
    }
    r = run_with_file((home.root() / "huge.bin").string(), {});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err,
              "error: This upload would require more than 1000 multipart requests.\n"
              "  hint: Try a smaller file, or use the raw public API if you need a custom multipart strategy.\n");
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(FilesCommand, ExplicitNameAndTypeAreSentAsGiven) {
    // An empty name is a name that was given, so it must reach the service as "" and not be
    // replaced by one derived from the bytes.
    auto r = run({"files", "create", "--filename", "", "--content-type", " text/csv ", "--plain"}, "a,b\n");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(created_body(),
              json::parse(R"({"mode":"multi_part","filename":"","content_type":" text/csv ","number_of_parts":1})"));
    // The create request carries the type with its spaces, while the part's own header has them
    // trimmed.
    EXPECT_EQ(sent_parts("", "text/csv").size(), 1u);

    svc.clear_requests();
    // A blank type counts as absent: the bytes decide.
    r = run({"files", "create", "--content-type", "  "}, kPngHead);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(created_body()["content_type"], "image/png");
    // The name follows the detected type: PNG bytes without a name become upload.png.
    EXPECT_EQ(created_body()["filename"], "upload.png");
}

TEST_F(FilesCommand, FailuresAndTheirExitStatus) {
    struct Case {
        std::vector<std::string> args;
        // Empty text is a pipe without bytes and nullopt is /dev/null; the two must be refused
        // alike.
        std::optional<std::string> input;
        int status;
        // Compared as a prefix, so a row may stop before a part of the message that varies.
        std::string first_line;
        std::string hint;
        // Zero in all rows: these failures are found before the service is contacted.
        std::size_t requests;  // requests the service saw
    } cases[] = {
        {{"files", "create"},
         "",
         5,
         "error: No file bytes were received on stdin.",
         "hint: Redirect a file, for example: `vlx files create < file.png`.",
         0},
        {{"files", "create"}, std::nullopt /* /dev/null */, 5, "error: No file bytes were received on stdin.", "", 0},
        {{"files", "create", "--content-type", "not-a-type"},
         "data",
         5,
         "error: Failed to infer a multipart content type for ",
         "",
         0},
        {{"files", "create", "--json", "--plain"},
         "data",
         2,
         "error: the argument '--json' cannot be used with '--plain'",
         "",
         0},
        {{"files", "get"}, std::nullopt, 2, "error: the following required arguments were not provided:", "", 0},
        {{"files", "ls", "--cursor", "x"}, std::nullopt, 2, "error: unexpected argument '--cursor' found", "", 0},
    };
    for (const auto& c : cases) {
        // The rows share one service, so earlier requests must not count towards this row.
        svc.clear_requests();
        auto r = run(c.args, c.input);
        EXPECT_EQ(r.exit_code, c.status) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_TRUE(r.err.starts_with(c.first_line)) << r.describe();
        // An empty hint means that the row does not check for one, not that none is printed.
        if (!c.hint.empty()) {
            EXPECT_TRUE(contains(r.err, c.hint)) << r.describe();
        }
        EXPECT_EQ(svc.request_count(), c.requests) << r.describe();
        // A refused upload must not leave its staged input behind either.
        EXPECT_TRUE(vlx::test::list_files(tmp()).empty()) << r.describe();
    }
}

TEST_F(FilesCommand, ServiceFailuresStopTheUpload) {
    // A create answer without a usable id.
    RunResult r;
    // The ID is absent, a number, an empty string, and finally the answer is no object at all. All
    // four get the same message.
    for (const char* answer : {R"({"status":"pending"})", R"({"id":7})", R"({"id":""})", "[]"}) {
        svc.clear_requests();
        svc.on("POST", "/v1/file_uploads", Reply::json(200, answer));
        r = run({"files", "create"}, "data");
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_EQ(r.err, "error: Create file upload response did not include an `id`.\n");
        // The create request alone: without an ID there is no path to send a part to.
        EXPECT_EQ(svc.request_count(), 1u);
    }

    // The second of three parts is refused: nothing is completed.
    svc.clear_requests();
    // The loop above left the create path answering "[]", so a usable answer has to be put back
    // first.
    svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1"})"));
    svc.on("POST", "/v1/file_uploads/fu-1/send", [](const RecordedRequest& req) {
        auto part = req.form_parts.find("part_number");
        // Decides by the part number and not by counting calls, so a repeated part 2 would be
        // refused again.
        if (part != req.form_parts.end() && part->second.content == "2") {
            return Reply::json(400, R"({"code":"validation_error","message":"Part too small"})");
        }
        return Reply::json(200, "{}");
    });
    // 2 * 5242880 + 5 = 10485765 bytes: two full parts and one of 5 bytes.
    r = run({"files", "create"}, std::string(2 * kMiB5 + 5, 'x'));
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Public API request failed (400 Bad Request validation_error): Part too small\n");
    // Parts 1 and 2. The refused part is not tried again and part 3 is not sent.
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/send").size(), 2u);
    EXPECT_TRUE(svc.requests_to("POST", "/v1/file_uploads/fu-1/complete").empty());

    // An ID is one path segment.
    svc.clear_requests();
    // Left as it is, the slashes and dots of this ID would lead to another path; encoded, it stays
    // one segment.
    svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"a/../b"})"));
    r = run({"files", "create"}, "data");
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // Create and one send. No answer is set up for the encoded path, so the upload ends there with
    // a failure.
    ASSERT_EQ(svc.requests().size(), 2u);
    EXPECT_EQ(svc.requests()[1].path, "/v1/file_uploads/a%2F..%2Fb/send");

    // Without a token nothing is read or sent.
    svc.clear_requests();
    auto o = options({"files", "create"}, "data");
    // The home holds no saved login, so removing the variable leaves no token at all.
    o.env.erase("VELLIX_API_TOKEN");
    r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: No workspace selected.")) << r.describe();
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(FilesCommand, APartAnsweredBeforeItsBodyIsSentStopsTheUpload) {
    // The service says yes to the first part before taking its bytes: the upload stops there as a
    // failed transfer that names the answer and the part, never the private copy of the input.
    svc.answer_early("POST", "/v1/file_uploads/fu-1/send", Reply::json(200, "{}"));
    // 4 * 5242880 + 7 = 20971527 bytes, so the fifth part has 7 bytes, and "part 1 of 5" in the
    // message can be checked.
    const std::string input(4 * kMiB5 + 7, 'x');  // five parts
    auto file = home.root() / "input.bin";
    std::ofstream(file, std::ios::binary) << input;
    for (const RunResult& r :
         vlx::test::run_all({options({"files", "create"}, input), file_options(file.string(), {})})) {
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_EQ(r.err,
                  "error: Failed to send part 1 of 5: the server answered 200 OK before the whole request body was "
                  "sent\n")
            << r.describe();
    }
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads").size(), 2u);
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/send").size(), 2u);  // one for each run
    EXPECT_TRUE(svc.requests_to("POST", "/v1/file_uploads/fu-1/complete").empty());
    EXPECT_TRUE(vlx::test::list_files(tmp()).empty());
}

TEST_F(FilesCommand, StandardInputOnATerminalIsRefused) {
    RunOptions o = options({"files", "create"});
    // A person at a terminal gets an explanation at once instead of a command that silently waits
    // for typed bytes.
    o.pty_stdin = true;
    auto r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(
        r.err.starts_with("error: `vlx files create` reads file bytes from stdin unless `--external-url` is set.\n"))
        << r.describe();
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(FilesCommand, ExternalUrlImports) {
    svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-2","status":"pending"})"));
    struct Case {
        // The first row takes name and type from the URL's path and ignores the query. In the
        // second, the given type disagrees with photo.jpg, so the name becomes upload.png. The
        // third has no name in its path and sends neither field, and in the last a given name does
        // not bring a type with it.
        std::vector<std::string> extra;
        std::string body;
    } cases[] = {
        {{"--external-url", "https://cdn.example.com/a/b/photo.jpg?x=1"},
         R"({"mode":"external_url","external_url":"https://cdn.example.com/a/b/photo.jpg?x=1",
             "filename":"photo.jpg","content_type":"image/jpeg"})"},
        {{"--external-url", "http://cdn.example.com/photo.jpg", "--content-type", "image/png"},
         R"({"mode":"external_url","external_url":"http://cdn.example.com/photo.jpg","filename":"upload.png",
             "content_type":"image/png"})"},
        {{"--external-url", "https://cdn.example.com/"},
         R"({"mode":"external_url","external_url":"https://cdn.example.com/"})"},
        {{"--external-url", "u", "--filename", "n"}, R"({"mode":"external_url","external_url":"u","filename":"n"})"},
    };
    for (const auto& c : cases) {
        svc.clear_requests();
        std::vector<std::string> args = {"files", "create", "--plain"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Standard input is not read.
        auto r = run(args, "these bytes are ignored");
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        // The answer has just an ID and a status. The five missing values stay as empty columns,
        // so the columns keep their positions for scripts.
        EXPECT_EQ(r.out, "fu-2\t\tpending\t\t\t\t\n");
        EXPECT_EQ(created_body(), json::parse(c.body));
        // The create request is the whole import: no part is sent and nothing is completed.
        EXPECT_EQ(svc.request_count(), 1u);
    }
}

TEST_F(FilesCommand, ProgressBarOnlyOnATerminal) {
    // 0xFF bytes are not text, hence upload.bin and application/octet-stream. The size is 5242890
    // bytes, which makes two parts, and the 10 extra bytes vanish in the rounding to 5.00 MiB.
    RunOptions o = options({"files", "create", "--plain"}, std::string(kMiB5 + 10, '\xff'));
    // Standard error alone is a terminal here, and that is enough for the bar to appear.
    o.pty_stderr = true;
    auto r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.terminal, "Uploading upload.bin [")) << r.terminal;
    EXPECT_TRUE(contains(r.terminal, "/5.00 MiB (")) << r.terminal;
    // Cleared at the end: the last thing on the terminal erases the line.
    EXPECT_TRUE(r.terminal.ends_with("\r\x1b[2K")) << r.terminal;
    EXPECT_EQ(sent_parts("upload.bin", "application/octet-stream").size(), 2u);

    // With --verbose the request trace takes its place.
    svc.clear_requests();
    // Only the arguments change; the input and the terminal stay, so the missing bar is due to
    // --verbose.
    o.args = {"--verbose", "files", "create", "--plain"};
    r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_FALSE(contains(r.terminal, "Uploading")) << r.terminal;
}

// The second record lacks several fields and has a tab in its name, the two things that could
// upset a table.
constexpr const char* kTwoUploads = R"({"object":"list","results":[
    {"id":"fu-1","filename":"photo.png","status":"uploaded","content_type":"image/png","content_length":1048576,
     "created_time":"2026-01-02T03:04:05.000Z"},
    {"id":"fu-2","filename":"a\tb","status":"pending"}],"has_more":false,"next_cursor":null})";

TEST_F(FilesCommand, ListInEveryMode) {
    svc.on("GET", "/v1/file_uploads", Reply::json(200, kTwoUploads));
    auto plain = run({"files", "list"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // The tab in the name becomes a space, as it would otherwise add a column. Missing fields stay
    // empty, so both rows have six columns.
    EXPECT_EQ(plain.out, "fu-1\tphoto.png\tuploaded\timage/png\t1048576\t2026-01-02T03:04:05.000Z\n"
                         "fu-2\ta b\tpending\t\t\t\n");
    EXPECT_EQ(plain.err, "");

    auto as_json = run({"files", "ls", "--json"});
    // Just the array is printed, without the list object around it.
    EXPECT_EQ(json::parse(as_json.out), json::parse(kTwoUploads)["results"]);

    RunOptions o = options({"files", "list"});
    o.pty_stdout = true;
    auto human = vlx::test::run(o);
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // The terminal turns a line feed into a carriage return and line feed. The tab shows as the
    // replacement character U+FFFD, and the literal is split after it because "b" would otherwise
    // be read as another hex digit of the escape.
    EXPECT_EQ(human.out, "ID    FILENAME   STATUS    CONTENT TYPE  CONTENT LENGTH  CREATED TIME\r\n"
                         "fu-1  photo.png  uploaded  image/png     1048576         2026-01-02T03:04:05.000Z\r\n"
                         "fu-2  a\xEF\xBF\xBD"
                         "b        pending                                 \r\n");
    auto requests = svc.requests_to("GET", "/v1/file_uploads");
    // One request for each of the three runs; `ls` asks for the same path as `list`.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/v1/file_uploads");
}

TEST_F(FilesCommand, ListEmptyMoreAndMalformed) {
    // Expected on standard error, so that standard output stays valid JSON or plain rows even when
    // there are more pages.
    const std::string warning =
        "warning: Pagination is not implemented yet for `vlx files list`; use `vlx api v1/file_uploads` for "
        "cursor-based pagination queries.\n";
    svc.on("GET", "/v1/file_uploads", Reply::json(200, R"({"results":[],"has_more":true})"));
    auto plain = run({"files", "list"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // An empty list prints no row and no notice, so a script reading lines gets none.
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, warning);
    auto as_json = run({"files", "list", "--json"});
    EXPECT_EQ(as_json.out, "[]\n");
    EXPECT_EQ(as_json.err, warning);
    RunOptions o = options({"files", "list"});
    o.pty_stdout = true;
    auto human = vlx::test::run(o);
    // The notice for a person appears when standard output is a terminal, yet it goes to standard
    // error, ahead of the warning.
    EXPECT_EQ(human.err, "No file uploads found for this integration.\n" + warning);

    // has_more as a string is not true.
    svc.on("GET", "/v1/file_uploads", Reply::json(200, R"({"results":[],"has_more":"true"})"));
    EXPECT_EQ(run({"files", "list"}).err, "");

    // `results` is absent, an object instead of an array, or the answer has no object around it.
    // These are well-formed JSON of the wrong shape and give status 5.
    for (const char* body : {R"({"has_more":false})", R"({"results":{}})", "[]"}) {
        svc.on("GET", "/v1/file_uploads", Reply::json(200, body));
        auto r = run({"files", "list"});
        EXPECT_EQ(r.exit_code, 5) << body;
        EXPECT_EQ(r.err, "error: File uploads list response did not include `results`.\n") << body;
    }
    svc.on("GET", "/v1/file_uploads", Reply::json(200, "not json"));
    auto broken = run({"files", "list"});
    // Text that is no JSON at all is a parse failure with status 1, unlike the wrong shapes above.
    EXPECT_EQ(broken.exit_code, 1) << broken.describe();
    EXPECT_EQ(broken.err, "error: Failed to parse the file uploads list\n");
}

TEST_F(FilesCommand, GetShowsOneUpload) {
    svc.on_regex("GET", "/v1/file_uploads/(.+)", [](const RecordedRequest& r) {
        // The one ID that is answered with an error; other IDs get the same completed record.
        if (r.captures[0] == "missing") return Reply::json(404, R"({"code":"object_not_found","message":"Nope"})");
        return Reply::json(200, kCompleted);
    });
    auto plain = run({"files", "get", "a/b c"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "fu-1\tphoto.png\tuploaded\timage/png\t12\t2026-01-02T03:04:05.000Z\t\n");
    // The slash and the space are percent-encoded, so the ID cannot add a segment to the path.
    EXPECT_EQ(svc.requests().back().path, "/v1/file_uploads/a%2Fb%20c");

    RunOptions o = options({"files", "get", "fu-1"});
    o.pty_stdout = true;
    auto human = vlx::test::run(o);
    // Labels are padded to the longest one, "Content length". Fields without a value keep their
    // row, and the last row is sent over total.
    EXPECT_EQ(human.out, "ID             fu-1\r\n"
                         "Filename       photo.png\r\n"
                         "Status         uploaded\r\n"
                         "Content type   image/png\r\n"
                         "Content length 12\r\n"
                         "Created time   2026-01-02T03:04:05.000Z\r\n"
                         "Last edited    \r\n"
                         "Expiry time    \r\n"
                         "Parts          1/1\r\n");

    // An empty ID is refused: its path would be that of the list.
    auto empty = run({"files", "get", ""});
    // Status 2, as for a wrong argument, whereas an ID the service does not know gives 5 below.
    EXPECT_EQ(empty.exit_code, 2) << empty.describe();
    EXPECT_TRUE(empty.err.starts_with("error: The upload ID cannot be empty.\n")) << empty.describe();

    auto missing = run({"files", "get", "missing"});
    EXPECT_EQ(missing.exit_code, 5) << missing.describe();
    EXPECT_EQ(missing.err, "error: Public API request failed (404 Not Found object_not_found): Nope\n");
}

TEST_F(FilesCommand, HelpTexts) {
    auto files = run({"files", "--help"});
    auto create = run({"files", "create", "--help"});
    auto get = run({"files", "get", "--help"});
    // The group and two of its subcommands share the examples and the closing list of environment
    // variables; `list` has a different ending and is checked apart.
    for (const auto* r : {&files, &create, &get}) {
        EXPECT_EQ(r->exit_code, 0) << r->describe();
        EXPECT_TRUE(contains(r->out, "  vlx files create --external-url https://www.example.com/photo.png\n"))
            << r->out;
        EXPECT_TRUE(
            r->out.ends_with("  XDG_CONFIG_HOME             XDG base directory for config/auth state (fallback)\n"))
            << r->out;
    }
    EXPECT_TRUE(contains(create.out, "--filename <NAME>")) << create.out;
    EXPECT_TRUE(contains(create.out, "--content-type <MIME>")) << create.out;
    EXPECT_TRUE(contains(create.out, "--external-url <URL>")) << create.out;

    auto list = run({"files", "list", "--help"});
    EXPECT_TRUE(contains(list.out, "Pagination:")) << list.out;
    EXPECT_TRUE(list.out.ends_with("  VELLIX_HOME                 Override the CLI state root for cache and config\n"))
        << list.out;

    auto bare = run({"files"});
    // Without a subcommand the help goes to standard error with the usage status, while --help
    // above exits with 0.
    EXPECT_EQ(bare.exit_code, 2) << bare.describe();
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(contains(bare.err, "Manage file uploads (beta)")) << bare.err;
}

}  // namespace
