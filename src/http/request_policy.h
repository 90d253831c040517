// How long a request may take and how much of its answer is kept: one policy for every request
// of the program, applied by the HTTP client itself, so no command can forget it.
//
// | kind      | connect | whole exchange | low-speed abort       | answer read whole capped at |
// |-----------|---------|----------------|-----------------------|-----------------------------|
// | Whole     | 30 s    | 5 min          | below 1 byte/s, 60 s  | 256 MiB                     |
// | LongWait  | 30 s    | 30 min         | none                  | 256 MiB                     |
// | Stream    | 30 s    | none           | below 1 byte/s, 60 s  | 256 MiB                     |
//
// - Whole: the default, every request whose answer is read whole (RPC operations, public API
//   calls, the OpenAPI description, token and login exchanges).
// - LongWait: an answer the service gives only when its work has ended, silent until then: a
//   capability run without streaming (`workers exec`). No low-speed abort, since nothing flows
//   while the service works.
// - Stream: answers consumed as they arrive and bodies sent from a file: exec and build
//   streams, log follow, archive and release downloads (each with its own size limits), file and
//   presigned uploads, streamed `vlx api` answers.
// - The cap bounds what is kept in memory: it applies to every body the client buffers, whatever
//   the kind; a body handed on piece by piece has no cap here.
// - Named shorter whole-exchange limits, set by their callers on their client: the update check
//   (5 s), the release download (30 s), shell completion's description fetch (2 s), login (15 s).
//
// In builds with test hooks, VLX_TEST_REQUEST_LIMITS=1 makes every time limit of the table
// (connect, whole exchange, low-speed window) one second and the cap 1 MiB, so that tests can show
// each of them end a command quickly.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vlx::http {

enum class RequestKind { Whole, LongWait, Stream };

struct LowSpeedLimit {
    long bytes_per_second = 1;
    std::chrono::seconds period{60};
};

struct RequestLimits {
    std::chrono::milliseconds connect{30'000};
    std::optional<std::chrono::milliseconds> whole_exchange;
    std::optional<LowSpeedLimit> low_speed;
    std::uint64_t answer_cap = 0;
};

inline constexpr std::uint64_t ANSWER_CAP = 256ULL * 1024 * 1024;

// The limits of a request of this kind (with the test hook applied).
RequestLimits request_limits(RequestKind kind);

// "30 s", "5 min", "1.5 s", "250 ms": a limit as the messages name it.
std::string describe_duration(std::chrono::milliseconds duration);
// "256 MiB", "1 KiB", "100 bytes".
std::string describe_size(std::uint64_t bytes);

}  // namespace vlx::http
