#!/usr/bin/env bash
# Runs fuzz targets built by `make fuzz`: each for SECONDS, seeded with its committed corpus under
# tests/fuzz/<target>/ (statements shares sql's), with a working corpus and any crashing inputs kept in BUILD/fuzz-work/.
# Stops at the first target that finds something (the input is named in its output).
# Usage: fuzz/run.sh BUILD SECONDS [TARGET...]   (all six targets when none is named)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(sql statements volume storage schema cursor)

# The largest input each target is given: SQL and cursor operations stay short, containers and
# storage files need room for a few blocks and records.
max_len() {
  case "$1" in
    sql | statements) echo 4096 ;;
    cursor) echo 512 ;;
    volume) echo 65536 ;;
    storage | schema) echo 16384 ;;
  esac
}

# The committed corpus a target is seeded with.
corpus_of() {
  case "$1" in
    statements) echo sql ;;
    *) echo "$1" ;;
  esac
}

for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== fuzz_$target for ${seconds}s"
  # The cursor target writes a database file per input: memory-backed storage keeps that quick.
  if [ "$target" = cursor ] && [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
  fi
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$root/tests/fuzz/$(corpus_of "$target")"
done
