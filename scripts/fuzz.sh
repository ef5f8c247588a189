#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time. Fails on any
# crash, hang, out-of-memory or sanitizer report; the input that caused it is
# left in <build>/artifacts/<target>/.
#
#   scripts/fuzz.sh [SECONDS]                    every target, SECONDS each (60)
#   scripts/fuzz.sh --target NAME [--seconds N]  one target
#
# HALVECOR_FUZZ_BUILD_DIR chooses the build directory (build-fuzz/ at the top
# of the tree by default). The committed seeds in fuzz/corpus/<target>/ are
# read, never written; what a run finds is kept in <build>/corpus/<target>/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

targets=(soap_response soap_request rtf_reader settings_format)
seconds=60
only=
while [ $# -gt 0 ]; do
  case $1 in
    --target) only=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *[!0-9]*|'') echo "fuzz.sh: unknown argument: $1" >&2; exit 2 ;;
    *) seconds=$1; shift ;;
  esac
done
if [ -n "$only" ]; then
  case " ${targets[*]} " in
    *" $only "*) targets=("$only") ;;
    *) echo "fuzz.sh: no fuzz target named $only (${targets[*]})" >&2; exit 2 ;;
  esac
fi

build=${HALVECOR_FUZZ_BUILD_DIR:-$top/build-fuzz}
mkdir -p "$build"

# Several runs may share the build directory (CTest runs one per target).
exec 9>"$build/.build.lock"
flock 9
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} \
    cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "${HALVECOR_FUZZ_JOBS:-2}" \
  --target "${targets[@]/#/fuzz_}"
flock -u 9

# The readers use Qt; none of them needs a display.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The SOAP readers take up to 1 MiB (the service's body cap; the client's cap
# is larger, but every hostile shape fits in less): let inputs grow that far.
max_len() {
  case $1 in
    soap_response|soap_request) echo 1048576 ;;
    *) echo 0 ;; # libFuzzer's own choice, from the seeds
  esac
}

# Seeds too large to keep in the tree: the hostile shapes at full size.
big_seeds() {
  local target=$1 dir=$2
  mkdir -p "$dir"
  case $target in
    soap_response) prefix=$'200\ntext/xml\n' ;;
    soap_request) prefix= ;;
    *) return 0 ;;
  esac
  PREFIX=$prefix python3 - "$dir" <<'PY'
import os, sys
d, prefix = sys.argv[1], os.environ["PREFIX"].encode()
env = (b'<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
       b'<s:Body><m:Op xmlns:m="urn:m">%s</m:Op></s:Body></s:Envelope>')
shapes = {
    "deep": b"<return>" + b"<a>" * 60000 + b"v" + b"</a>" * 60000 + b"</return>",
    "attributes": b"<return" + b"".join(b' a%d=""' % i for i in range(60000)) + b">v</return>",
    "long_text": b"<return>1\r\n" + b"x" * 900000 + b"</return>",
}
for name, inner in shapes.items():
    with open(os.path.join(d, name), "wb") as f:
        f.write(prefix + env % inner)
PY
}

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  if [ -f "$top/fuzz/dict/$target.dict" ]; then
    dict=("-dict=$top/fuzz/dict/$target.dict")
  fi
  seeds="$build/seeds/$target"
  big_seeds "$target" "$seeds"
  echo "== fuzz_$target for ${seconds}s"
  # What libpng says about the broken pictures in broken input would drown
  # the fuzzer's own report; the target's exit status still decides.
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$artifacts" \
      "${dict[@]}" "$corpus" "$top/fuzz/corpus/$target" "$seeds" 2>&1 | sed -u '/^libpng \(error\|warning\)/d'; then
    echo "fuzz_$target FAILED: see $artifacts" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: no crash, hang or sanitizer report in ${targets[*]}"
