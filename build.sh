#!/bin/sh
# ./build.sh run [ARGS...]  builds and starts duskwing (arguments go to the engine)
# ./build.sh test           builds and runs every test
# ./build.sh test-sanitize  the same with AddressSanitizer and UndefinedBehaviorSanitizer
# ./build.sh test-tsan      the same with ThreadSanitizer (the search threads)
# ./build.sh package        builds duskwing_VERSION_ARCH.deb (installs into /usr) in this directory
# ./build.sh fuzz [SECONDS] builds the fuzz targets with clang and runs each for SECONDS (60)
# ./build.sh pgo            profile-guided build in build-pgo, trained on the search benchmark,
#                           the speed test and perft
set -e
root="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
mode="${1:-run}"
[ $# -gt 0 ] && shift

"$root/scripts/install-deps"

configure_and_build() { # DIR EXTRA-CMAKE-ARGS...
  dir="$1"; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    configure_and_build "$root/build" >&2
    exec "$root/build/engine/duskwing" "$@"
    ;;
  test)
    configure_and_build "$root/build"
    ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
    ;;
  test-sanitize)
    configure_and_build "$root/build-sanitize" -DDW_SANITIZE=ON -DDW_BENCH=OFF
    # Failed allocations must reach the programs, which report them and exit.
    # A leak in a test or in a program a test runs fails that test.
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
    ;;
  package)
    # Only the installed programs are built, hardened as Debian builds its
    # packages; cpack installs them with the prefix /usr and asks
    # dpkg-shlibdeps for the package's dependencies.
    hardening="-D_FORTIFY_SOURCE=2"
    cmake -S "$root" -B "$root/build-package" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" \
      -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
      -DDW_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    cmake --build "$root/build-package" -j "$jobs" --target duskwing parlex duskwing-perft duskwing-tbgen install_files
    (cd "$root/build-package" && rm -f duskwing_*.deb && cpack -G DEB >/dev/null)
    cp "$root"/build-package/duskwing_*.deb "$root/"
    ls "$root"/duskwing_*.deb
    ;;
  fuzz)
    configure_and_build "$root/build-fuzz" -DDW_FUZZ=ON -DDW_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    exec "$root/fuzz/run.sh" "$root/build-fuzz" "${1:-60}"
    ;;
  test-tsan)
    configure_and_build "$root/build-tsan" -DDW_TSAN=ON -DDW_BENCH=OFF
    # Any report fails the test that caused it.
    TSAN_OPTIONS=halt_on_error=1:exitcode=66:allocator_may_return_null=1:second_deadlock_stack=1 \
      ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs"
    ;;
  pgo)
    # Instrumented programs record where the time goes, then everything is
    # rebuilt from that record, with link-time optimisation.
    dir="$root/build-pgo"
    [ -d "$dir" ] && find "$dir" -name '*.gcda' -delete
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDW_PGO=generate -DDW_LTO=ON -DDW_BENCH=ON >/dev/null
    cmake --build "$dir" -j "$jobs" --target duskwing bench-search duskwing-perft
    games="$root/tests/engine/data/peer-games.pgn"
    train="$(mktemp -d)"
    "$dir/bench/bench-search" >/dev/null 2>&1
    (cd "$train" && "$dir/engine/duskwing" speedtest "$games" >/dev/null &&
      "$dir/engine/duskwing" speedtest "$games" 6 >/dev/null)
    "$dir/tools/duskwing-perft" startpos 5 >/dev/null
    "$dir/tools/duskwing-perft" startpos 5 --bulk >/dev/null
    rm -rf "$train"
    configure_and_build "$dir" -DDW_PGO=use -DDW_LTO=ON
    ;;
  *)
    echo "usage: $0 run [ARGS...] | test | test-sanitize | test-tsan | package | fuzz [SECONDS] | pgo" >&2
    exit 2
    ;;
esac
