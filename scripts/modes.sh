#!/usr/bin/env bash
# Prints the visual modes, one a line in id order as "id|category|name" (the
# German name), read from the catalogue's rows in src/render/ModeCatalogue.h,
# so that scripts and tests that go through every mode follow the catalogue.
# A unit test checks that this reading gives the catalogue itself.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sed -nE 's/^ *\{([0-9]+), ([0-9]+), "([^"]*)",.*/\1|\2|\3/p' "$here/src/render/ModeCatalogue.h" | sort -t'|' -k1,1n
