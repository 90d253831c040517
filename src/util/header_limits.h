// How long the headers of a request may be: the client checks a request against these before it
// starts, and a token is checked against them where it enters the program, before it is stored.
//
// libcurl (7.88, as Debian 12 ships it) builds the head of a request, its request line and every
// header, in one buffer of 1 MiB, and refuses a longer head with no more than "Out of memory",
// once the connection is made: a bearer token of 1,048,497 bytes was sent, one a byte longer was
// not. Servers and proxies in front of them commonly refuse a single header line much shorter
// (from 8 KiB up). The bounds keep well inside both: far above any real token or header, far
// below what libcurl refuses, even with every header of a request at its bound.
#pragma once

#include <cstddef>

namespace vlx {

// The longest value of one header a request sends.
inline constexpr std::size_t HEADER_VALUE_LIMIT = 64 * 1024;

// The longest token: it is sent as "Authorization: Bearer <token>", one header value.
inline constexpr std::size_t TOKEN_LIMIT = 16 * 1024;

}  // namespace vlx
