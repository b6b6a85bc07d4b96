#!/usr/bin/env bash
# Installs what is missing, builds what the job needs with the release preset
# and runs the main job: the viewer qvimage on the files given (its arguments
# are the viewer's), or, with none, on a sample document that the build's
# own tool makes once, build/release/sample/sample.tif (three pages: two of
# text and a colour page).
# "./run.sh bench ..." runs the benchmark suite instead: every program listed in
# build/release/bench/programs.txt, each writing its own output to
# build/release/bench-results/<program>.txt, then one summary table of the
# ratios to memcpy and their goals.
#
# Arguments after "bench" go to every benchmark program (Google Benchmark's
# flags, for example --benchmark_filter=morph/). --benchmark_out=FILE gives
# one file per program, named FILE with the program's name before the
# extension. Without --benchmark_min_time each benchmark runs for at least
# 0.2 s.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
# Only what the job needs: the viewer, or the benchmark programs.
if [ "${1:-}" != bench ]; then
    cmake --build --preset release -j"${QV_JOBS:-$(nproc)}" --target qvimage qvimage_make_sample
    sample=build/release/sample/sample.tif
    if [ ! -f "$sample" ]; then
        mkdir -p build/release/sample
        build/release/app/qvimage_make_sample "$sample"
    fi
    [ $# -gt 0 ] || set -- "$sample"
    exec build/release/app/qvimage "$@"
fi
cmake --build --preset release -j"${QV_JOBS:-$(nproc)}" --target benchmarks
shift

bin=build/release/bench
results=build/release/bench-results
args=()
out=""
list=false
minTime=false
for a in "$@"; do
    case "$a" in
        --benchmark_out=* | -benchmark_out=*) out="${a#*=}" ;;
        --benchmark_list_tests | --benchmark_list_tests=true | --benchmark_list_tests=1)
            list=true
            args+=("$a")
            ;;
        --benchmark_min_time=* | -benchmark_min_time=*)
            minTime=true
            args+=("$a")
            ;;
        *) args+=("$a") ;;
    esac
done
$minTime || args=(--benchmark_min_time=0.2 "${args[@]}")
mapfile -t programs <"$bin/programs.txt"

noMatch() {
    echo "No benchmark matches the arguments: $*" >&2
    echo "Benchmark names are lower case, for example rop/bilevel/copy/dst+0bits or" >&2
    echo "morph/dilate/3x3; ./run.sh bench --benchmark_list_tests lists them all." >&2
    exit 1
}

if $list; then
    found=0
    for p in "${programs[@]}"; do
        set +e
        "$p" "${args[@]}" 2>/dev/null | sed "s|^|$(basename "$p")  |"
        rc=${PIPESTATUS[0]}
        set -e
        [ "$rc" -eq 0 ] && found=1
        [ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || exit "$rc"
    done
    [ "$found" -eq 1 ] || noMatch "$@"
    exit 0
fi

rm -rf "$results"
mkdir -p "$results"
echo "Benchmarks of the image library on the standard pages: ${#programs[@]} programs, about"
echo "a minute in all with the default arguments. Each program's own output goes to"
echo "$results/<program>.txt; the summary follows."
measured=()
failed=0
start=$SECONDS
for p in "${programs[@]}"; do
    name=$(basename "$p")
    extra=()
    if [ -n "$out" ]; then
        if [[ "$(basename "$out")" == *.* ]]; then
            extra=("--benchmark_out=${out%.*}.$name.${out##*.}")
        else
            extra=("--benchmark_out=$out.$name")
        fi
    fi
    t0=$SECONDS
    printf '  %-16s ' "$name"
    set +e
    "$p" "${args[@]}" "${extra[@]}" --results_out="$results/$name.tsv" >"$results/$name.txt" 2>&1
    rc=$?
    set -e
    count=0
    [ -f "$results/$name.tsv" ] && count=$(($(wc -l <"$results/$name.tsv") - 1))
    case $rc in
        0) echo "measured $count in $((SECONDS - t0)) s" ;;
        2)
            echo "no benchmark matches"
            [ ${#extra[@]} -eq 0 ] || rm -f "${extra[0]#--benchmark_out=}"
            ;;
        *)
            if grep -q "unrecognized command-line flag" "$results/$name.txt"; then
                echo
                grep "unrecognized command-line flag" "$results/$name.txt" >&2
                exit 1
            fi
            echo "FAILED (exit $rc); the end of $results/$name.txt:"
            tail -n 5 "$results/$name.txt" | sed 's/^/      /'
            failed=1
            ;;
    esac
    [ "$count" -gt 0 ] && measured+=("$results/$name.tsv")
done
if [ ${#measured[@]} -eq 0 ]; then
    [ "$failed" -eq 0 ] && noMatch "$@"
    exit 1
fi
echo "Ran in $((SECONDS - start)) s."
echo
set +e
"$bin/bench_summary" "${measured[@]}"
rc=$?
set -e
[ "$failed" -eq 0 ] || exit 1
exit "$rc"
