#!/usr/bin/env bash
# The Info page's credits name exactly what the program carries: every shared
# library the program file needs (beyond the C and C++ runtime and the system's
# OpenGL) has a credits row, and every row's library, statically linked code
# or embedded font is really in the program.
# THIRD_PARTY_NOTICES.txt lies beside the program and holds, for every row,
# the copyright file of each Debian package the row names, those packages
# are the ones the program's libraries come from, and every licence text the
# copyright files refer to is there in full.
# Usage: credits_link_test.sh QUORVANT CREDITS_PROBES_TSV CREDITS_NOTICES_TSV
set -uo pipefail
exe=$1
probes=$2
notice_rows=$3
notices=$(dirname "$exe")/THIRD_PARTY_NOTICES.txt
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
    libasan.so.*|libubsan.so.*|libtsan.so.*) return 0 ;;  # sanitizer builds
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
# The notices: each row's section and the copyright files in it, the licence
# texts at the end.
[ -s "$notices" ] || complain "no THIRD_PARTY_NOTICES.txt beside the program"
[ -s "$notice_rows" ] || complain "no notices table at $notice_rows"
if [ -s "$notices" ] && [ -s "$notice_rows" ]; then
  /usr/bin/python3 - "$notices" "$notice_rows" <<'PY' || fail=1
import os, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[2], encoding="utf-8") if l.strip()]
rule = "=" * 78
bad = []
heads = re.findall(rule + r"\n(.+)\n(.+)\nDebian: (.+)\n" + rule + r"\n", text)
if [h[0] for h in heads] != [r[0] for r in rows]:
    bad.append("sections %s, credits rows %s" % ([h[0] for h in heads], [r[0] for r in rows]))
for name, url, packages in rows:
    head = "%s\n%s\n%s\nDebian: %s\n%s\n" % (rule, name, url, ", ".join(packages.split()), rule)
    at = text.find(head)
    if at < 0:
        bad.append("no section for " + name)
        continue
    end = text.find("\n" + rule + "\n", at + len(head))
    section = text[at:end if end >= 0 else len(text)]
    for package in packages.split():
        copyright = open("/usr/share/doc/%s/copyright" % package, encoding="utf-8", errors="surrogateescape").read()
        if copyright not in section:
            bad.append("the section of %s lacks the copyright of %s" % (name, package))
appendix = text.find(rule + "\nLicence texts referred to above\n" + rule)
for ref in sorted(set(r.rstrip(".") for r in re.findall(r"/usr/share/common-licenses/[A-Za-z0-9._+-]+", text))):
    if not os.path.isfile(ref):
        continue
    body = open(ref, encoding="utf-8", errors="surrogateescape").read()
    if appendix < 0 or text.find("\n%s\n" % ref, appendix) < 0 or body not in text[appendix:]:
        bad.append("the licence text %s is referred to but not there" % ref)
for b in bad:
    print("FAIL: " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
fi

# The packages named are those the program's libraries come from (same
# Debian source package).
source_of() { dpkg-query -W -f='${source:Package}' "$1" 2>/dev/null; }
libraries=$(ldd "$exe" 2>/dev/null)
while IFS=$'\t' read -r name _url packages; do
  [ -n "$name" ] || continue
  sources=""
  for p in $packages; do sources="$sources $(source_of "$p")"; done
  list=$(awk -F'\t' -v n="$name" '$1 == n {print $2}' "$probes")
  for probe in $list; do
    kind=${probe%%:*}
    what=${probe#*:}
    file=""
    case $kind in
      needed) file=$(awk -v w="$what" 'index($1, w) == 1 && $3 ~ /^\// {print $3; exit}' <<<"$libraries") ;;
      loads) file=$(awk -v w="$what" '$1 == w {print $NF; exit}' <<<"$cache") ;;
      *) continue ;;
    esac
    [ -n "$file" ] || { complain "$name: no file found for $probe"; continue; }
    # With the merged /usr, dpkg may know the file under /lib or /usr/lib.
    real=$(readlink -f "$file")
    owner=$({ dpkg -S "$real" || dpkg -S "${real#/usr}"; } 2>/dev/null | head -n1 | cut -d: -f1)
    [ -n "$owner" ] || { complain "$name: no Debian package owns $file"; continue; }
    case " $sources " in
      *" $(source_of "$owner") "*) ;;
      *) complain "$name names the packages $packages, but $file comes from $owner" ;;
    esac
  done
done <"$notice_rows"

[ "$fail" -eq 0 ] && echo "credits match the $(wc -w <<<"$needed") needed libraries, with their notices"
exit "$fail"
