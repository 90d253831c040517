#!/usr/bin/env bash
# The direct-write check passes on a tree that writes through the output layer, refuses each kind
# of direct write to standard output or error outside it (naming the file and line), and keeps
# the list of exact writers in the architecture page equal to their callers. A write planted in a
# command of the real tree is refused too.
set -euo pipefail
script=$1
real_src=$2
real_arch=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/commands/pages" "$tree/src/commands/api" "$tree/src/tui"
printf 'void w() { std::cout << "x"; ::write(STDOUT_FILENO, "x", 1); }\n' > "$tree/src/output.cpp"
printf 'void f() { write_fd_all(STDERR_FILENO, frame); }\n' > "$tree/src/tui/screen.cpp"
printf 'void g() { write_stdout(text);\n  // never std::cout << text;\n}\n' > "$tree/src/commands/pages/get.cpp"
printf 'void h() { write_stdout_exact(body); }\n' > "$tree/src/commands/api/request.cpp"
printf '# Map\n<!-- exact writers -->\n- `src/commands/api/request.cpp`: answer bodies\n<!-- /exact writers -->\n' \
  > "$tree/ARCHITECTURE.md"
check() { "$script" "$tree/src" "$tree/ARCHITECTURE.md"; }
check || { echo "FAIL: a clean tree was refused"; exit 1; }

refused() {  # $1: planted line, $2: expected text
  printf '%s\n' "$1" >> "$tree/src/commands/pages/get.cpp"
  if out=$(check 2>&1); then echo "FAIL: planted '$1' passed"; exit 1; fi
  grep -qF "$2" <<<"$out" || { echo "FAIL: unexpected report for '$1': $out"; exit 1; }
  sed -i '$d' "$tree/src/commands/pages/get.cpp"
}
direct="commands/pages/get.cpp:4: writes to standard output or error directly"
refused 'void p() { std::cout << text; }' "$direct"
refused '  std::cerr << text << "\n";' "$direct"
refused '  printf("%s", text.c_str());' "$direct"
refused '  std::fprintf(stderr, "%s", text);' "$direct"
refused '  fputs(text, stdout);' "$direct"
refused '  fwrite(p, 1, n, stderr);' "$direct"
refused '  fmt::print("{}", text);' "$direct"
refused '  (void)write_fd_all(STDERR_FILENO, text);' "$direct"
refused '  write_fd_all(1, text);' "$direct"
refused '  ::write(2, p, n);' "$direct"
refused '  write_stdout_exact(text);' "commands/pages/get.cpp calls an exact writer or HumanText::declared but is not listed"
refused '  out.write_exact_raw(text);' "commands/pages/get.cpp calls an exact writer or HumanText::declared but is not listed"
refused '  write_stdout(HumanText::declared(text));' "commands/pages/get.cpp calls an exact writer or HumanText::declared"
sed -i 's/write_stdout_exact(body)/write_stdout(body)/' "$tree/src/commands/api/request.cpp"
if out=$(check 2>&1); then echo "FAIL: a listed file without exact writes passed"; exit 1; fi
grep -qF "ARCHITECTURE.md lists commands/api/request.cpp, which calls no exact writer" <<<"$out" ||
  { echo "FAIL: unexpected report: $out"; exit 1; }

# The real tree, with a write planted in a command.
rm -rf "$tree/src" && cp -r "$real_src" "$tree/src" && cp "$real_arch" "$tree/ARCHITECTURE.md"
check || { echo "FAIL: the real tree was refused"; exit 1; }
target=$(ls "$tree"/src/commands/pages/*.cpp | head -n1)
printf 'void planted(const std::string& text) { std::cout << text; }\n' >> "$target"
if out=$(check 2>&1); then echo "FAIL: a std::cout planted in ${target#"$tree"/src/} passed"; exit 1; fi
grep -qF "${target#"$tree"/src/}:" <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }
echo "check-writes: all cases passed"
