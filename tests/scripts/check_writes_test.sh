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
