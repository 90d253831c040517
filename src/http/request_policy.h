// How long a request may take and how much of its answer is kept: one policy for every request
// of the program, applied by the HTTP client itself, so no command can forget it. Which limits a
// request keeps follows from what is done with its answer, known when its head arrives, and
// from no flag its caller sets but those of the named exceptions below:
//
// | answer          | connect | whole exchange | low-speed abort         | kept in memory               |
// |-----------------|---------|----------------|-------------------------|------------------------------|
// | read whole      | 30 s    | 5 min          | below 1 byte/s, 60 s    | the answer, at most 256 MiB  |
// | long wait       | 30 s    | 30 min         | from the head on: below | the answer, at most 256 MiB  |
// |                 |         |                | 1 byte/s, 60 s          |                              |
// | streamed        | 30 s    | none           | below 1 byte/s, 60 s    | one line, at most 64 MiB     |
// | saved to disk   | 30 s    | none           | below 1 byte/s, 60 s    | nothing; the file has a byte |
// |                 |         |                |                         | limit of its own (below)     |
//
// - Read whole: an answer the program parses or keeps (`HttpClient::send` without a sink, or a
//   sink that answers BodyAction::Buffer or Discard): RPC operations, public API calls, the
//   OpenAPI description, token and login exchanges. Until the head arrives every request but a
//   long wait is held to this row.
// - An answer whose head is all that is used (BodyAction::HeadOnly: the answers to upload parts
//   and to a deploy's archive upload) ends once its head is in: its body is not waited for.
// - Streamed: an answer handed on piece by piece (BodyAction::Stream): exec and build streams, log
//   follow, `vlx api` answers it only prints. A streamed line (one NDJSON record) is kept until
//   its line feed, at most STREAM_LINE_LIMIT bytes.
// - Saved to disk: a download (`http::save_to`), each with its byte limit: release archives and
//   the binary inside them (RELEASE_ARCHIVE_LIMIT, RELEASE_BINARY_LIMIT), skill attachments
//   (SKILL_ATTACHMENT_LIMIT); source archives keep the limits of their intake.
// - The low-speed abort is the client's own watch over the bytes moved in both directions, the
//   head's included: a window of its period below its rate ends the transfer with "the transfer
//   stalled: less than 1 byte/s for 60 s", on a new connection or a reused one. It counts from
//   the start of each request (of each redirect), a long wait's from its head.
// - The whole-exchange limit of a request that sends a body counts from the moment the last
//   byte of the body has been sent: a slow link may take long to send, never to answer.
// - The named exceptions, asked for by their callers:
//   - Request::waits_for_work, the long wait: an answer the service gives only when its work has
//     ended, silent until then. Its silence before the head is the work, so the low-speed abort
//     starts with the head; the whole exchange may take 30 min. Taken by the RPC operations whose
//     answer is the outcome of a run on the service: `workers exec` without `--stream` (the
//     capability's result, once its run has ended), `tools call` (the tool's result, once the
//     tool has run) and the sync dry run of `workers sync trigger --preview` and `workers sync
//     dry-run` (the page of objects, once that page of the sync has run). Not by `workers exec
//     --stream`, whose head comes when the run starts and whose lines come as it runs, nor by
//     `apps workflows trigger`, answered with the run it started.
//   - shorter whole-exchange limits set on a client: the update check (5 s), the release
//     download (30 s), shell completion's description fetch (2 s), login (15 s), the probe of a
//     worker template's reference (5 s), and each request of a Kelt tool's poll (what is left of
//     the poll's time).
//
// - What a request sends is bounded too, checked before it starts: each header value at most
//   HEADER_VALUE_LIMIT (64 KiB), and so a token at most TOKEN_LIMIT (16 KiB), refused where it
//   enters the program (util/header_limits.h says why).
//
// In builds with test hooks, VLX_TEST_REQUEST_LIMITS=1 makes every time limit of the table
// (connect, whole exchange, low-speed window) one second, but the long wait's whole exchange three
// seconds (so that its low-speed abort after the head shows), the answer cap 1 MiB and the line
// and download limits 4 MiB, so that tests can show each of them end a command quickly and small;
// VLX_TEST_REQUEST_LIMITS=sizes shortens the size limits alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vlx::http {

// What is done with an answer, which decides its limits (the table above).
enum class RequestKind { Whole, LongWait, Stream };

struct LowSpeedLimit {
    long bytes_per_second = 1;
    std::chrono::seconds period{60};
    // Counted from the answer's head on, not from the start of the request (a long wait).
    bool from_head = false;
};

struct RequestLimits {
    std::chrono::milliseconds connect{30'000};
    std::optional<std::chrono::milliseconds> whole_exchange;
    std::optional<LowSpeedLimit> low_speed;
    std::uint64_t answer_cap = 0;
};

inline constexpr std::uint64_t ANSWER_CAP = 256ULL * 1024 * 1024;
// One line of a streamed answer (an NDJSON record); far above any real record.
inline constexpr std::uint64_t STREAM_LINE_LIMIT = 64ULL * 1024 * 1024;
// Downloads to disk.
inline constexpr std::uint64_t RELEASE_ARCHIVE_LIMIT = 512ULL * 1024 * 1024;
inline constexpr std::uint64_t RELEASE_BINARY_LIMIT = 1024ULL * 1024 * 1024;
inline constexpr std::uint64_t SKILL_ATTACHMENT_LIMIT = 256ULL * 1024 * 1024;

// The limits of a request of this kind (with the test hook applied).
RequestLimits request_limits(RequestKind kind);

// The longest streamed line, and a download limit of the table (with the test hook applied).
std::uint64_t stream_line_limit();
std::uint64_t download_limit(std::uint64_t limit);

// "30 s", "5 min", "1.5 s", "250 ms": a limit as the messages name it.
std::string describe_duration(std::chrono::milliseconds duration);
// "256 MiB", "1 KiB", "100 bytes".
std::string describe_size(std::uint64_t bytes);
// "the transfer stalled: less than 1 byte/s for 60 s": the low-speed abort as the messages name it.
std::string describe_stall(const LowSpeedLimit& limit);

}  // namespace vlx::http
