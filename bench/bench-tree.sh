#!/usr/bin/env bash
# The directory tree of a drive of about 20,000 directories: qx_os2 /DT next
# to `tree -d -x` on the same directories. Usage: bench/bench-tree.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: bench-tree.sh BUILD_DIR}
QX=$BUILD/qx_os2
ROOT=/tmp/qx-bench-tree
RUNS=${RUNS:-5}

[ -x "$QX" ] || { echo "no $QX: build first" >&2; exit 1; }
if ! command -v tree >/dev/null; then
    apt-get install -y -qq tree >/dev/null 2>&1 || { apt-get update -qq >/dev/null && apt-get install -y -qq tree >/dev/null; }
fi

# 20 x 20 x 49 leaves under 20 x 20 branches: 20,020 directories.
if [ ! -f "$ROOT/.complete" ]; then
    rm -rf "$ROOT"
    mkdir -p "$ROOT"
    (cd "$ROOT" && printf '%s\n' d{00..19}/Branch{00..19}/leaf{00..48} | xargs mkdir -p)
    touch "$ROOT/.complete"
fi

# Best of RUNS wall-clock times in milliseconds of the command given.
best_ms() {
    local best=0 t0 t1 ms i
    for ((i = 0; i < RUNS; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000000 ))
        if (( i == 0 || ms < best )); then best=$ms; fi
    done
    echo "$best"
}

export QXINI=/nonexistent/QX.INI QXCMD= QXDRIVES="T=$ROOT"
dirs=$(find "$ROOT" -mindepth 1 -type d | wc -l)
qx=$(best_ms "$QX" T: /DT /J /-P)
peer=$(best_ms tree -d -x "$ROOT")
(( peer > 0 )) || peer=1
printf '%-34s %8s %8s\n' "tree of $dirs directories" "ms" "ratio"
printf '%-34s %8d %8.2f\n' "qx_os2 T: /DT /J /-P" "$qx" "$(awk -v a="$qx" -v b="$peer" 'BEGIN { print a / b }')"
printf '%-34s %8d %8.2f\n' "tree -d -x" "$peer" 1
