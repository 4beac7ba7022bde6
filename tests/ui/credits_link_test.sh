#!/usr/bin/env bash
# The Info page's credits name exactly what the program carries: every shared
# library the program file needs (beyond the C and C++ runtime and the system's
# OpenGL) has a credits row, and every row's library, statically linked code
# or embedded font is really in the program.
# Usage: credits_link_test.sh QUORVANT CREDITS_PROBES_TSV
set -uo pipefail
exe=$1
probes=$2
fail=0
complain() { echo "FAIL: $*" >&2; fail=1; }

[ -s "$probes" ] || { echo "FAIL: no credits table at $probes" >&2; exit 1; }
needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf found no needed libraries in $exe" >&2; exit 1; }
symbols=$(nm -C "$exe" 2>/dev/null)
# Read once into a variable: `ldconfig -p | grep -q` under pipefail fails
# whenever grep stops reading before ldconfig has written everything.
cache=$(ldconfig -p)

# Runtime and driver libraries that every program here needs; they are part
# of the system, not of what Quorvant brings along.
system_lib() {
  case $1 in
    libc.so.*|libm.so.*|libstdc++.so.*|libgcc_s.so.*|ld-linux*|libdl.so.*|libpthread.so.*|librt.so.*) return 0 ;;
    libGL.so.*|libOpenGL.so.*|libGLX.so.*|libEGL.so.*) return 0 ;;
    libasan.so.*|libubsan.so.*) return 0 ;;  # sanitizer builds
  esac
  return 1
}

claimed=""
while IFS=$'\t' read -r name list; do
  [ -n "$name" ] || continue
  [ -n "$list" ] || complain "credits row $name names nothing the program carries"
  for probe in $list; do
    kind=${probe%%:*}
    what=${probe#*:}
    case $kind in
      needed)
        grep -q "^${what}" <<<"$needed" || complain "$name is credited, but the program does not need $what*"
        claimed="$claimed $what"
        ;;
      symbol)
        grep -qF "$what" <<<"$symbols" || complain "$name is credited, but $what is not linked in"
        ;;
      resource)
        grep -qaF "$what" "$exe" || complain "$name is credited, but the resource $what is not embedded"
        ;;
      loads)
        # A library opened when first used: its full soname is in the program
        # and the system has it.
        grep -qaF "$what" "$exe" || complain "$name is credited, but the program never opens $what"
        grep -qF "$what " <<<"$cache" || complain "$name is credited, but the system has no $what"
        ;;
      *) complain "credits row $name has an unknown probe $probe" ;;
    esac
  done
done <"$probes"

for lib in $needed; do
  system_lib "$lib" && continue
  found=0
  for c in $claimed; do
    case $lib in "$c"*) found=1 ;; esac
  done
  [ "$found" -eq 1 ] || complain "the program needs $lib, but no credits row names it"
done
[ "$fail" -eq 0 ] && echo "credits match the $(wc -w <<<"$needed") needed libraries"
exit "$fail"
