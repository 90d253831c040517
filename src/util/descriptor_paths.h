// The paths by which the kernel shows this process's open descriptors (/proc/self/fd, /dev/fd),
// and whether a path leads into /proc. Named here, in util, alone: elsewhere a path to a device
// or to a descriptor is refused (scripts/check-writes), as it could be a way round the writers of
// output.h.
#pragma once

#include <filesystem>
#include <string>

namespace vlx {

// The path that stands for the open descriptor `fd` itself (/proc/self/fd/<fd>): opening it opens
// the open file anew, and linkat() of it with AT_SYMLINK_FOLLOW gives an unnamed file a name.
std::string descriptor_path(int fd);

// What the descriptor `fd` was opened as, as the kernel links it (a file's path, "pipe:[…]", …),
// read from /proc/self/fd, or else /dev/fd: empty where neither shows it, or where the link holds
// 4096 bytes or more.
std::string descriptor_link_target(int fd);

// Whether the path is, or leads through links (at most 40) to, a file of /proc, such as a
// process's open descriptor reached by /dev/stdout: replacing it by a rename would miss the
// stream it stands for.
bool leads_into_proc(const std::filesystem::path& path);

}  // namespace vlx
