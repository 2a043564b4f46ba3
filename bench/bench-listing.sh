#!/usr/bin/env bash
# The long listing of a large directory: qx_os2 in one column on standard
# output against ls -l, exa -l and lsd -l (colour forced where they have the
# option), on directories of 10,000 and 100,000 entries with varied names,
# sizes and dates. Prints mean times and peak memory with their ratios to
# ls -l, and whether qx_os2 meets its targets: no slower than ls -l, at most
# twice its peak memory.
#   bench/bench-listing.sh BUILD_DIR
# QX_BENCH_DIR (default /tmp/qx-bench) keeps the directories between runs;
# QX_BENCH_RUNS (default 10) bounds the timed repetitions: each command runs
# at least twice and then until three seconds have passed or that many runs
# are done (some peers take a minute for the larger directory).
set -euo pipefail

build="$(cd "${1:?usage: bench-listing.sh BUILD_DIR}" && pwd)"
qx="$build/qx_os2"
[ -x "$qx" ] || { echo "no $qx: build it first (make build)"; exit 2; }
root="${QX_BENCH_DIR:-/tmp/qx-bench}"
runs="${QX_BENCH_RUNS:-10}"

# Installs the Debian package that provides a command, quietly; false when
# it cannot be had.
install_command() {
    local cmd="$1" pkg="$2"
    command -v "$cmd" >/dev/null 2>&1 && return 0
    [ "$(id -u)" -eq 0 ] || return 1
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq "$pkg" >/dev/null 2>&1 ||
        { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq "$pkg" >/dev/null 2>&1; } || return 1
    command -v "$cmd" >/dev/null 2>&1
}

install_command hyperfine hyperfine || { echo "hyperfine is missing and cannot be installed"; exit 2; }
[ -x /usr/bin/time ] || install_command /usr/bin/time time || { echo "/usr/bin/time is missing"; exit 2; }

# Peers: name, command line, Debian package.
peers=("ls -l|ls -l --color=always|coreutils")
for p in "exa -l|exa -l --color=always|exa" "lsd -l|lsd -l --color=always|lsd"; do
    IFS='|' read -r name cmd pkg <<<"$p"
    if install_command "${cmd%% *}" "$pkg"; then peers+=("$p"); else echo "($name skipped: $pkg cannot be installed)"; fi
done

# A directory of COUNT entries: 2% directories, the rest sparse files from a
# few bytes to some gigabytes, dated over twenty years, with short and long,
# upper- and lower-case, multi-dot and non-ASCII names. Built once, reused.
make_dir() {
    local count="$1" dir="$2"
    [ -f "$dir.complete" ] && return 0
    rm -rf "$dir" "$dir.complete"
    mkdir -p "$dir"
    perl - "$count" "$dir" <<'PERL'
use strict; use warnings;
my ($n, $dir) = @ARGV;
srand(20240601);
my @w = qw(report main util config readme data image backup notes test build index module server
           client lib src doc draft final old new tmp log cache summary photo invoice letter);
my @ext = ("", ".c", ".h", ".cpp", ".txt", ".md", ".json", ".tar.gz", ".jpg", ".png", ".log",
           ".py", ".rs", ".HTML", ".DAT", ".o", ".so.1", ".bak", ".EXE", ".TXT");
my @odd = ("\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", " copy", "_", "-", "%s", "'");
my $now = time;
for my $i (0 .. $n - 1) {
    my $x = $ext[rand @ext];
    my $r = rand;
    my $name;
    if    ($r < 0.45) { $name = $w[rand @w] . $i . $x }
    elsif ($r < 0.65) { $name = ucfirst($w[rand @w]) . "-" . $w[rand @w] . "-$i$x" }
    elsif ($r < 0.80) { $name = uc(substr($w[rand @w], 0, 4) . $i) . uc($x) }
    elsif ($r < 0.92) { $name = join("_", map { $w[rand @w] } 1 .. 3 + int(rand 6)) . "_$i$x" }
    else              { $name = $w[rand @w] . $odd[rand @odd] . $i . $x }
    my $path = "$dir/$name";
    if (rand() < 0.02) {
        mkdir $path or die "$path: $!";
    } else {
        open(my $fh, ">", $path) or die "$path: $!";
        my $s = rand;
        my $size = $s < 0.3 ? int(rand 1024) : $s < 0.6 ? int(rand 100_000) : $s < 0.85 ? int(rand 10_000_000)
                 : $s < 0.95 ? int(rand 1_000_000_000) : int(rand 5_000_000_000);
        truncate($fh, $size) or die "$path: $!";
        close $fh;
    }
    my $t = $now - int(rand(20 * 365 * 86400));
    utime($t, $t, $path);
}
PERL
    touch "$dir.complete"
}

# Peak resident memory of one run of a command, in kilobytes.
peak_kb() {
    local out
    out="$(mktemp)"
    /usr/bin/time -f '%M' -o "$out" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$out"
    rm -f "$out"
}

export QXINI=/nonexistent/QX.INI  # the lister's defaults, never the user's configuration
unset QXCMD

printf '%-9s %-8s %10s %8s %8s %10s %8s\n' entries command "mean ms" "sd ms" "x ls" "peak KB" "x ls"
verdict=()
for count in 10000 100000; do
    dir="$root/d$count"
    make_dir "$count" "$dir"
    csv="$(mktemp)"
    args=(-N --warmup 1 --min-runs 2 --max-runs "$runs" --style none --export-csv "$csv" -n qx_os2 "$qx /J /1 /-P")
    for p in "${peers[@]}"; do
        IFS='|' read -r name cmd _ <<<"$p"
        args+=(-n "$name" "$cmd")
    done
    (cd "$dir" && hyperfine "${args[@]}" >/dev/null 2>&1) || { echo "hyperfine failed on $dir"; exit 1; }

    # The listing itself must be whole: every entry counted in its summary.
    shown=$(cd "$dir" && "$qx" /J /1 /-P | grep -o '[0-9,]* files' | tr -d ', files' || true)
    [ "$shown" = "$count" ] || echo "warning: qx_os2 listed $shown entries of $count"

    ls_mean=$(awk -F, '$1 == "ls -l" { print $2 }' "$csv")
    declare -A mem=()
    mem[qx_os2]=$(cd "$dir" && peak_kb "$qx" /J /1 /-P)
    for p in "${peers[@]}"; do
        IFS='|' read -r pn pc _ <<<"$p"
        # shellcheck disable=SC2086
        mem[$pn]=$(cd "$dir" && peak_kb $pc)
    done
    ls_mem=${mem["ls -l"]}
    while IFS=, read -r name mean sd _; do
        [ "$name" = command ] && continue
        line=$(awk -v n="$count" -v c="$name" -v m="$mean" -v s="$sd" -v lm="$ls_mean" -v k="${mem[$name]}" -v lk="$ls_mem" \
            'BEGIN { printf "%-9s %-8s %10.1f %8.1f %8.2f %10d %8.2f", n, c, m * 1000, s * 1000, m / lm, k, k / lk }')
        echo "$line"
        if [ "$name" = qx_os2 ]; then
            verdict+=("$(awk -v n="$count" -v m="$mean" -v lm="$ls_mean" -v k="${mem[$name]}" -v lk="$ls_mem" 'BEGIN {
                t = m / lm; r = k / lk
                printf "%s entries: time %.2fx ls -l (target <= 1), memory %.2fx (target <= 2): %s",
                       n, t, r, (t <= 1 && r <= 2) ? "met" : "NOT met" }')")
        fi
    done <"$csv"
    rm -f "$csv"
done
echo
printf '%s\n' "${verdict[@]}"
