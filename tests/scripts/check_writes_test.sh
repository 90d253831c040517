#!/usr/bin/env bash
# The direct-write check passes on a tree that writes through the output layer, refuses each
# spelling of a direct write to standard output or error outside it, naming the file and line;
# words in comments and literals are not code. A plant in the real tree is refused too.
set -euo pipefail
script=$1
real_src=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/commands/pages" "$tree/src/tui" "$tree/src/util"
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
commands/pages/rows.tcc|template <class T> void show(const T& t) { ::write(1, t.data(), t.size()); }|1|writes to standard output or error directly
commands/pages/rows.inl|  std::cout << text;|1|writes to standard output or error directly
commands/pages/columns.def|COLUMN(name)\nstatic const int fd = 2;|2|sets a descriptor to standard output or error
commands/pages/plant.cpp|auto w = &::write;\nw(1, p, n);|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|auto w = &write;|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|ssize_t (*w)(int, const void*, size_t) = ::write;|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|ssize_t (*w)(int, const void*, size_t) = write;|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|void f(const Sink& write) { write(text); }\nauto w = &write;|2|takes a writer of descriptors without calling it
commands/pages/plant.cpp|(write)(1, p, n);|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|std::invoke(write_fd_all, 1, text);|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|auto copy = &copy_fd_all;|1|takes a writer of descriptors without calling it
commands/pages/plant.cpp|copy_fd_all(in.get(), 1);|1|writes to standard output or error directly
commands/pages/plant.cpp|(void)pwrite_fd_all(2, text, 0);|1|writes to standard output or error directly
commands/pages/plant.cpp|::send(1, p, n, 0);|1|writes to standard output or error directly
commands/pages/plant.cpp|std::ofstream out(std::string("/dev/") + "stdout");|1|names "/dev/" outside util/
commands/pages/plant.cpp|auto p = "/proc/self/fd/" + std::to_string(1);|1|names "/proc/self/fd/" outside util/
commands/pages/plant.cpp|auto p = "/proc/" + std::to_string(::getpid()) + "/fd/1";|1|names "/proc/" outside util/
commands/pages/plant.cpp|auto p = std::filesystem::path("/dev") / "tty";|1|names "/dev" outside util/
commands/pages/plant.cpp|auto p = "/proc/self/" + std::string("fd/2");|1|names "/proc/self/" outside util/
commands/pages/plant.cpp|int null = ::open("/dev/null", O_WRONLY);|1|names "/dev/null" outside util/
commands/pages/plant.cpp|std::ofstream out("/proc/self/root/dev/tty");|1|names "/proc/self/root/dev/tty" outside util/
commands/pages/plant.cpp|std::ofstream out("/dev//stdout");|1|names "/dev//stdout" as a file
commands/pages/plant.cpp|std::ofstream out(::ttyname(0));|1|names the terminal as a file
commands/pages/plant.cpp|std::ofstream out(ctermid(nullptr));|1|names the terminal as a file
commands/pages/plant.cpp|::sendfile(1, in, nullptr, n);|1|copies between descriptors by the kernel outside util/fd_io
commands/pages/plant.cpp|splice(in, nullptr, out, nullptr, n, 0);|1|copies between descriptors by the kernel outside util/fd_io
commands/pages/plant.cpp|tee(in, out, n, 0);|1|copies between descriptors by the kernel outside util/fd_io
commands/pages/plant.cpp|syscall(SYS_copy_file_range, in, nullptr, out, nullptr, n, 0);|1|copies between descriptors by the kernel outside util/fd_io
commands/pages/plant.cpp|std::system("cat page.md");|1|starts a process outside util/process
commands/pages/plant.cpp|int status = system(command.c_str());|1|starts a process outside util/process
commands/pages/plant.cpp|FILE* pager = popen("less", "w");|1|starts a process outside util/process
commands/pages/plant.cpp|auto run = &std::system;|1|starts a process outside util/process
commands/pages/plant.cpp|execl("/bin/sh", "sh", "-c", command, nullptr);|1|starts a process outside util/process
commands/pages/plant.cpp|::execvp(argv[0], argv.data());|1|starts a process outside util/process
commands/pages/plant.cpp|pid_t pid = fork();|1|starts a process outside util/process
commands/pages/plant.cpp|pid_t pid = ::vfork();|1|starts a process outside util/process
commands/pages/plant.cpp|posix_spawnp(&pid, name, nullptr, nullptr, argv, environ);|1|starts a process outside util/process
commands/pages/plant.cpp|#include <spawn.h>|1|starts a process outside util/process
commands/pages/plant.cpp|wordexp(words, &found, 0);|1|starts a process outside util/process
tui/pager.cpp|FILE* pager = ::popen("less", "w");|1|starts a process outside util/process
util/open_url.cpp|::execlp("xdg-open", "xdg-open", url, nullptr);|1|starts a process outside util/process
util/archive.cpp|::sendfile(out, in, nullptr, n);|1|copies between descriptors by the kernel outside util/fd_io
util/terminal.cpp|std::ofstream out("/dev/tty");|1|names "/dev/tty" as a file
PLANTS

# What passes: the same names where they are not the C library's, descriptors that are not 1 or
# 2, other system calls and paths, writes the compiler never reads (under `#if 0`), a function
# object named `write`, and what util/ may do: name devices and the descriptors of a process,
# copy by the kernel (util/fd_io) and start processes (util/process).
cat > "$tree/src/util/fd_io.cpp" <<'CODE'
int copy(int from, int to) { ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
  n = ::sendfile(to, from, nullptr, 1 << 30); int null = ::open("/dev/null", O_WRONLY); return write(to, p, n); }
CODE
cat > "$tree/src/util/process.cpp" <<'CODE'
#include <spawn.h>
int run() { int err = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env);
  posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDONLY, 0); return err; }
CODE
cat > "$tree/src/util/descriptor_path.cpp" <<'CODE'
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
std::string stdin_link() { return link_target("/dev/fd/0"); }
CODE
cat > "$tree/src/commands/pages/plant.cpp" <<'CODE'
void k() { rules.warn(name, "unsafe"); warn(name, "why"); log.error(1, 2, "x"); int err = 0; err = fail(path, err);
  long id = ::syscall(SYS_gettid); int dir = ::fcntl(root, F_DUPFD_CLOEXEC, 0); fcntl(fd, F_SETFD, 1);
  int count = 2; write(fd, p, count); copy_fd_all(in.get(), out.get());
  read_file("/proc/self/exe"); read_file("/proc/self/cmdline"); std::string tty_name = "tty"; int fd = 10;
  auto c = dup(source); dup2(ends[1], fd); auto url = base + "/developers/" + id; auto env = "dev";
  std::error_code ec(errno, std::system_category()); namespace fs = std::filesystem; bool f = repo.fork;
  options.system = true; git.clone(url); Mode m = Mode::write; out.write(p, n); sink->write(text);
  std::string splice = head + tail; list.splice(at, other); bool tee = options.tee; bool fork = repo.fork;
  auto repo = clone(url, dir); std::string command = "system(\"ls\")";
#if 0
  std::cout << text; ::write(1, p, n); std::ofstream out("/dev/tty");
#if X
  perror(text);
#endif
#elif 0
  puts(text);
#endif
}
Status emit(const Sink& write) { Emitter out(write); return write(text); }
CODE
cat > "$tree/src/commands/pages/sink.cpp" <<'CODE'
void g() { auto write = [&](std::string_view piece) { out.append(piece); }; run(write); }
CODE
check || { echo "FAIL: names that are not the C library's writers, or code the compiler never reads, were refused"; exit 1; }
rm "$tree/src/commands/pages/plant.cpp" "$tree/src/commands/pages/sink.cpp" "$tree/src/util/fd_io.cpp" \
  "$tree/src/util/process.cpp" "$tree/src/util/descriptor_path.cpp"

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
