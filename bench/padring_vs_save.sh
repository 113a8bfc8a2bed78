#!/usr/bin/env bash
# The whole "generate padring --in" command against "save" on the same
# 250000-box layout, in one run (best of 5 each): the ring must stay within
# 1.5 times the time of reading and writing the layout alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${CLI_BIN:-build-bench/app/cli/quillmere-cli}
[ -x "$cli" ] || { echo "build it first: /work/bin/qbb quillmere-cli"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rules=data/default.rul
"$cli" generate contacts "$dir/core.msk" --rows 500 --columns 500 --rules "$rules" >/dev/null 2>&1
# both commands in turn, best of 7 each, so that the machine's load falls on both alike
python3 - "$cli" "$dir" "$rules" <<'PY'
import subprocess, sys, time
cli, d, rules = sys.argv[1:4]
runs = {"save": [cli, "save", f"{d}/core.msk", f"{d}/saved.msk", "--rules", rules],
        "padring": [cli, "generate", "padring", f"{d}/ring.msk", "--in", f"{d}/core.msk", "--rules", rules]}
best = {k: 1e9 for k in runs}
for _ in range(7):
    for k, cmd in runs.items():
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best[k] = min(best[k], time.perf_counter() - t)
out = subprocess.run(runs["padring"], check=True, capture_output=True, text=True).stdout.strip()
print(out)
ratio = best["padring"] / best["save"]
print(f"save: {best['save']:.3f} s  padring: {best['padring']:.3f} s  ratio {ratio:.2f} (limit 1.5)")
sys.exit(0 if ratio <= 1.5 else 1)
PY
