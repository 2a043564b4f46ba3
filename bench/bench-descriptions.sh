#!/usr/bin/env bash
# A directory of 10,000 entries listed in one column with a 10,000-line
# FILES.BBS, next to the same directory without it.
# Usage: bench/bench-descriptions.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: bench-descriptions.sh BUILD_DIR}
QX=$BUILD/qx_os2
ROOT=/tmp/qx-bench-desc
RUNS=${RUNS:-5}

[ -x "$QX" ] || { echo "no $QX: build first" >&2; exit 1; }

if [ ! -f "$ROOT/.complete" ]; then
    rm -rf "$ROOT"
    mkdir -p "$ROOT/WITH" "$ROOT/WITHOUT"
    for d in WITH WITHOUT; do
        (cd "$ROOT/$d" && seq -f 'FILE%05g.TXT' 0 9999 | xargs touch)
    done
    # Lines in reverse order, so that lookups do not follow the listing order.
    seq 9999 -1 0 | awk '{ printf "FILE%05d.TXT  Description of file number %d, long enough to wrap once\r\n", $1, $1 }' \
        > "$ROOT/WITH/FILES.BBS"
    touch "$ROOT/.complete"
fi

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
with=$(best_ms "$QX" 'T:\WITH' /1 /J /-P)
without=$(best_ms "$QX" 'T:\WITHOUT' /1 /J /-P)
# The same layout without the lookups: /R leaves the file unread.
unread=$(best_ms "$QX" 'T:\WITH' /1 /J /-P /R)
(( without > 0 )) || without=1
printf '%-44s %8s %8s\n' "10,000 entries, one column" "ms" "ratio"
printf '%-44s %8d %8.2f\n' "with a 10,000-line FILES.BBS" "$with" "$(awk -v a="$with" -v b="$without" 'BEGIN { print a / b }')"
printf '%-44s %8d %8.2f\n' "with FILES.BBS left unread (/R)" "$unread" "$(awk -v a="$unread" -v b="$without" 'BEGIN { print a / b }')"
printf '%-44s %8d %8.2f\n' "without description file" "$without" 1
