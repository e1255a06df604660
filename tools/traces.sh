# Shared by tools/arm64.sh and tools/wasm.sh: the replays' traces compared with the host's.
# Sourced, not run.

# mv_compare_traces STEP REF REF_LABEL OTHER LABEL SCRIPT...: each script's trace (and the
# engine's arithmetic bits, math-bits) in folder OTHER against the one in REF, a trace missing in
# OTHER passed over. The first differing line of each is printed, and a script that failed in
# both alike is named; $differing grows by the number of either.
mv_compare_traces() {
    local step=$1 ref=$2 reflabel=$3 other=$4 label=$5 f name a b line says
    shift 5
    for f in "$@" math-bits; do
        name=${f//\//_}.trace
        a=$ref/$name b=$other/$name
        [ -e "$b" ] || continue
        if ! cmp -s "$a" "$b"; then
            differing=$((differing + 1))
            # "differ: byte B, line L", or "EOF on FILE after byte B, line L" (L lines in common).
            says=$(cmp "$a" "$b" 2>&1 || true)
            line=$(echo "$says" | sed -n 's/.* line \([0-9]*\).*/\1/p')
            line=${line:-0}
            case $says in *EOF*) line=$((line + 1)) ;; esac
            [ "$line" -ge 1 ] || line=1
            echo "== $step: $f differs between $reflabel and $label at line $line:"
            echo "   $reflabel: $(sed -n "${line}p" "$a" | grep . || echo '(end of file)')"
            echo "   $label: $(sed -n "${line}p" "$b" | grep . || echo '(end of file)')"
            if [ -s "$b.err" ]; then sed "s/^/   $label stderr: /" "$b.err" | head -n 5; fi
        elif [ "$f" != math-bits ] && [ "$(tail -n 1 "$b")" != "exit 0" ]; then
            differing=$((differing + 1))
            echo "== $step: $f failed in $reflabel and $label alike ($(tail -n 1 "$b")):"
            sed 's/^/   /' "$b.err" | head -n 5
        fi
    done
}
