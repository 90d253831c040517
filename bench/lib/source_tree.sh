# Sourced by the benchmarks that need a project tree: generate <directory> <files>
# <size factor> writes package.json and <files> text-like files of 8 to 12 KB (times the
# factor) under src/, the same names and words on every run, so that a second call with a
# larger factor rewrites the same files larger.
generate() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
root, count, factor = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]
os.makedirs(root, exist_ok=True)
with open(os.path.join(root, 'package.json'), 'w') as f:
    f.write('{"name":"bench"}\n')
for i in range(count):
    d = os.path.join(root, 'src', 'm%03d' % (i % 200), 'd%02d' % (i % 7))
    os.makedirs(d, exist_ok=True)
    size = rng.randint(8000, 12000) * factor
    parts, n = [], 0
    while n < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(3, 12))) + ';\n'
        parts.append(line)
        n += len(line)
    with open(os.path.join(d, 'f%05d.js' % i), 'w') as f:
        f.write(''.join(parts)[:size])
PY
}
