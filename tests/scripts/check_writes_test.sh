#!/usr/bin/env bash
# The direct-write check passes on a tree that writes through the output layer, refuses each
# spelling of a direct write to standard output or error outside it, naming the file and line;
# words in comments and literals are not code. A plant in the real tree is refused too.
set -euo pipefail
script=$1
real_src=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/commands/pages" "$tree/src/tui"
printf 'void w() { std::cout << "x"; ::write(STDOUT_FILENO, "x", 1); std::ofstream("/dev/tty"); }\n' > "$tree/src/output.cpp"
printf 'void e() { FILE* f = stderr; }\n' > "$tree/src/status.cpp"
printf 'void f() { write_fd_all(STDERR_FILENO, frame); int t = ::open("/dev/tty", O_RDWR); }\n' > "$tree/src/tui/screen.cpp"
cat > "$tree/src/commands/pages/get.cpp" <<'CODE'
void g() { write_stdout(text);
  // never std::cout << text; nor printf("%s", text) to stdout
  /* nor fputs(text, stderr);
     std::puts(text); */
  write_stderr("Pass --out /dev/stdout to print it; printf and stderr are words here\n");
  auto script = R"(printf '%q' "$x" >&2; puts("/dev/tty"))";
  char quote = '"'; int n = 1'000; std::fputs(text, file); write(fd, p, n); snprintf(b, 4, "%d", n);
  out.write_all(text); log.printf_like(text); std::string stdout_name = "stdout";
}
CODE
check() { "$script" "$tree/src"; }
check || { echo "FAIL: a clean tree was refused"; exit 1; }

target=commands/pages/get.cpp
lines=$(wc -l < "$tree/src/$target")
refused() {  # $1: planted line (or lines), $2: expected report after "<file>:<line>: "
  printf '%s\n' "$1" >> "$tree/src/$target"
  local at=$((lines + $(printf '%s\n' "$1" | wc -l)))
  if out=$(check 2>&1); then echo "FAIL: planted '$1' passed"; exit 1; fi
  grep -qF "$target:$at: $2" <<<"$out" || { echo "FAIL: unexpected report for '$1': $out"; exit 1; }
  head -n "$lines" "$tree/src/$target" > "$tree/line" && mv "$tree/line" "$tree/src/$target"
}

# Every spelling of a direct write, one a row.
while IFS= read -r plant; do
  refused "$plant" "writes to standard output or error directly"
done <<'PLANTS'
void p() { std::cout << text; }
  std::cerr << text << "\n";
  std :: clog << text;
  std::wcout << L"text";
  std::wcerr << wide;
  std::wclog << wide;
  using namespace std; cout << text;
  std::ostream& o = std::cout;
  printf("%s", text.c_str());
  std::printf("%s", text.c_str());
  ::printf("%s", text.c_str());
  std::puts(text);
  ::puts(text);
  std::putchar('x');
  putchar_unlocked('x');
  std::vprintf(format, list);
  wprintf(L"%ls", text);
  std::putwchar(L'x');
  std::fprintf(stderr, "%s", text);
  std::fputs(text, stdout);
  ::fputc('x', stderr);
  fwrite(p, 1, n, stderr);
  std::fwrite(p, 1, n, stdout);
  std::putc('x', stdout);
  std::vfprintf(stderr, format, list);
  std::fputws(text, stderr);
  std::FILE* f = stdout;
  auto* out = stderr;
  fflush(stdout);
  fmt::print("{}", text);
  std::print("{}", text);
  fmt::println("{}", text);
  (void)write_fd_all(STDERR_FILENO, text);
  write_fd_all(1, text);
  ::write(2, p, n);
  write(STDOUT_FILENO, p, n);
  writev(1, parts, 2);
  dprintf(2, "%s", text);
  FILE* f = fdopen(1, "w");
  std::perror("reading");
  perror(text);
  ::perror(text);
  warn("%s", text);
  ::warn(text);
  warnx("%s", text);
  std::vwarn(format, list);
  vwarnx(format, list);
  err(1, "%s", text);
  errx(EXIT_FAILURE, "%s", text);
  ::err(1, text);
  verr(1, format, list);
  verrx(1, format, list);
  error(1, errno, "%s", text);
  ::error(0, 0, text);
  error_at_line(0, errno, __FILE__, __LINE__, "%s", text);
#include <err.h>
#  include < error.h >
  psignal(SIGTERM, "stopped");
  psiginfo(info, text);
  herror("lookup");
  ::syscall(SYS_write, 1, p, n);
  syscall(SYS_writev, out, parts, 2);
  long n = syscall(__NR_write, where, p, size);
  syscall(SYS_pwrite64, out, p, n, 0);
  __builtin_printf("%s", text);
  __builtin_puts(text);
  __builtin_putchar('x');
  __builtin_fprintf(file, "%s", text);
  pwrite(1, p, n, 0);
  vdprintf(2, format, list);
  ::write(std_stream_fd(StdStream::Out), p, n);
  int fd = fileno(stdout);
PLANTS

# The standard streams and the terminal opened as files.
while IFS= read -r plant; do
  path=$(sed -E 's/.*"(\/[^"]*)".*/\1/' <<<"$plant")
  refused "$plant" "names \"$path\" as a file"
done <<'PLANTS'
  std::ofstream out("/dev/stdout");
  std::wofstream out{"/dev/stderr"};
  FILE* f = std::fopen("/dev/stderr", "w");
  int fd = ::open("/dev/tty", O_WRONLY);
  std::ofstream out("/dev/fd/1");
  std::ofstream out("/proc/self/fd/2");
PLANTS

# The descriptors of standard output and error taken round the output layer, paths to a terminal
# or a standard stream spelled in pieces, and the files of every C++ ending, one a row: the file
# (written afresh), the plant (lines joined by \n), the line the report names and what it says.
while IFS='|' read -r file plant at expected; do
  printf '%b\n' "$plant" > "$tree/src/$file"
  if out=$(check 2>&1); then echo "FAIL: $file with '$plant' passed"; exit 1; fi
  grep -qF "$file:$at: $expected" <<<"$out" || { echo "FAIL: unexpected report for '$plant' in $file: $out"; exit 1; }
  rm "$tree/src/$file"
done <<'PLANTS'
commands/pages/plant.cpp|int fd = STDOUT_FILENO;\nwrite_fd_all(fd, text);|1|names the descriptor of standard output or error
commands/pages/plant.cpp|auto err_fd = ::STDERR_FILENO;|1|names the descriptor of standard output or error
commands/pages/plant.cpp|int fd = 1;|1|sets a descriptor to standard output or error
commands/pages/plant.cpp|int out_fd{2};|1|sets a descriptor to standard output or error
commands/pages/plant.cpp|void f() {\n  int target = 2;\n  (void)write_fd_all(target, text);\n}|3|writes to standard output or error directly
commands/pages/plant.cpp|int where = 1;\n::write(where, p, n);|2|writes to standard output or error directly
commands/pages/plant.cpp|int copy = dup(STDOUT_FILENO);\nwrite(copy, p, n);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|int copy = ::dup(1);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|dup2(2, fd);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|::dup2(fd, 1);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|dup3(fd, 2, O_CLOEXEC);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|int c = fcntl(1, F_DUPFD_CLOEXEC, 3);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|int c = ::fcntl(2, F_DUPFD, 0);|1|copies the descriptor of standard output or error
commands/pages/plant.cpp|std::ofstream out("/dev/" "tty");|1|names "/dev/tty" as a file
commands/pages/plant.cpp|const char* where =\n    "/dev/"\n    "pts/0";|2|names "/dev/pts/0" as a file
commands/pages/plant.cpp|int t = ::open("/dev/pts/0", O_WRONLY);|1|names "/dev/pts/0" as a file
commands/pages/plant.cpp|std::ofstream out(u8"/dev/" R"(tty)");|1|names "/dev/tty" as a file
commands/pages/plant.cpp|std::ofstream out("/dev/tty1");|1|names "/dev/tty1" as a file
commands/pages/plant.cpp|std::ofstream out("/dev/ttyS0");|1|names "/dev/ttyS0" as a file
commands/pages/plant.cpp|std::ofstream out("/dev/console");|1|names "/dev/console" as a file
commands/pages/plant.cpp|std::ofstream out("/proc/" "self/fd/" "1");|1|names "/proc/self/fd/1" as a file
commands/pages/plant.cpp|std::ofstream out("/proc/thread-self/fd/2");|1|names "/proc/thread-self/fd/2" as a file
commands/pages/plant.cpp|std::ofstream out("/proc/1234/fd/1");|1|names "/proc/1234/fd/1" as a file
commands/pages/plant.cpp|std::ofstream out("/proc/1/fd/" + name);|1|names "/proc/1/fd/" as a file
commands/pages/plant.cpp|#if 0\n#else\n  std::puts(text);\n#endif|3|writes to standard output or error directly
commands/pages/plant.cpp|#if 1\n#if 0\n#endif\n  std::puts(text);\n#endif|4|writes to standard output or error directly
commands/pages/view.hpp|inline void show() { std::cout << text; }|1|writes to standard output or error directly
commands/pages/rows.inc|  std::perror("rows");|1|writes to standard output or error directly
commands/pages/rows.ipp|\n  printf("%s", text);|2|writes to standard output or error directly
PLANTS

# What passes: the same names where they are not the C library's, descriptors that are not 1 or
# 2, other system calls and paths, and writes the compiler never reads (under `#if 0`).
cat > "$tree/src/commands/pages/plant.cpp" <<'CODE'
void k() { rules.warn(name, "unsafe"); warn(name, "why"); log.error(1, 2, "x"); int err = 0; err = fail(path, err);
  long id = ::syscall(SYS_gettid); int dir = ::fcntl(root, F_DUPFD_CLOEXEC, 0); fcntl(fd, F_SETFD, 1);
  int count = 2; write(fd, p, count); auto p = "/proc/self/fd/" + std::to_string(fd); open("/dev/" "null");
  read_file("/proc/self/exe"); link_target("/dev/fd/0"); std::string tty_name = "tty"; int fd = 10;
  auto c = dup(source); dup2(ends[1], fd);
#if 0
  std::cout << text; ::write(1, p, n); std::ofstream out("/dev/tty");
#if X
  perror(text);
#endif
#elif 0
  puts(text);
#endif
}
CODE
check || { echo "FAIL: names that are not the C library's writers, or code the compiler never reads, were refused"; exit 1; }
rm "$tree/src/commands/pages/plant.cpp"

"$script" "$tree/src" || { echo "FAIL: the tree was not restored"; exit 1; }

# The real tree, with a direct write planted in a command.
rm -rf "$tree/src" && cp -r "$real_src" "$tree/src"
check || { echo "FAIL: the real tree was refused"; exit 1; }
pages=commands/pages/pages.cpp
at=$(($(wc -l < "$tree/src/$pages") + 1))
printf 'void planted(const std::string& text) { std::printf("%%s", text.c_str()); }\n' >> "$tree/src/$pages"
if out=$(check 2>&1); then echo "FAIL: the plant in $pages passed"; exit 1; fi
grep -qF "$pages:$at: writes to standard output or error directly" <<<"$out" ||
  { echo "FAIL: unexpected report: $out"; exit 1; }
echo "check-writes: all cases passed"
