# Shared by scripts/fuzz.sh and scripts/fuzz-site.sh (sourced, not run): building a libFuzzer
# target with clang and the sanitizers, seeding its corpus, and reading libFuzzer's figures.

# fuzz_build TREE TARGET SEED_DIR CORPUS_DIR ARTIFACTS_DIR
fuzz_build() {
  local tree=$1 target=$2 seed=$3 corpus=$4 artifacts=$5
  scripts/install-deps.sh
  if ! command -v clang++ >/dev/null; then
    echo "clang++ is needed (with libFuzzer: the Debian packages clang and libclang-rt-14-dev)" >&2
    exit 1
  fi
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_CXX_COMPILER=clang++ -DQEX_FUZZ=ON -DQEX_WITH_AD_PANE=OFF -DQEX_SANITIZE=ON \
    -DBUILD_TESTING=OFF -DQEX_BUILD_BENCHMARKS=OFF -DQEX_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$tree" --target "$target"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$seed"/* "$corpus/"
}

# fuzz_figures LOG: sets execs, rate, cov, ft and corpus from libFuzzer's last status line and
# its final statistics.
fuzz_figures() {
  local log=$1 last
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
}
