#!/usr/bin/env bash
# scripts/setup-httplib against Debian publishing new revisions of cpp-httplib: two source
# packages made here from the one set-up fetched, each with a higher revision and a Debian
# patch of its own, served by a local file:/ deb-src repository (no network).
#  - the next revision: taken as it comes, Debian's patch and ours in the header;
#  - a later one whose Debian patch changes what ours rests on: the step fails naming that
#    revision, and the header installed before stays as it was.
# Usage: httplib-update.sh <deps folder of the build> (build/deps, where scripts/setup put
# the current source package).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$1
base_dsc=$(ls "$deps"/apt/src/cpp-httplib_*.dsc 2>/dev/null | head -n 1 || true)
[ -n "$base_dsc" ] || { echo "no cpp-httplib source package in $deps/apt/src: run scripts/setup" >&2; exit 1; }
base=$(sed -n 's/^Version: //p' "$base_dsc")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo" "$work/sources"
cp "$deps"/apt/src/cpp-httplib_*.orig.tar.* "$work/repo/"
dpkg-source -q -x --skip-patches "$base_dsc" "$work/base" >/dev/null 2>&1

fail() { echo "FAIL: $*" >&2; exit 1; }

# A source package of revision $1 whose own Debian patch $2 (a unified diff of httplib.h)
# joins the series; built into the repository, its index remade.
publish() {
  local revision=$1 diff=$2 name
  name="raz-test-${revision//[^0-9a-z]/-}.patch"
  rm -rf "$work/pkg"
  cp -a "$work/base" "$work/pkg"
  printf '%s\n' "$diff" >"$work/pkg/debian/patches/$name"
  echo "$name" >>"$work/pkg/debian/patches/series"
  { printf 'cpp-httplib (%s) bookworm-security; urgency=medium\n\n' "$revision"
    printf '  * A revision made by the tests of RAZ Edevuradov.\n\n'
    printf ' -- RAZ Edevuradov tests <tests@localhost>  Tue, 15 Dec 2026 12:00:00 +0000\n\n'
    cat "$work/base/debian/changelog"; } >"$work/pkg/debian/changelog"
  (cd "$work/repo" && dpkg-source -q -b "$work/pkg" >/dev/null 2>&1) || fail "dpkg-source -b $revision"
  (cd "$work/repo" && dpkg-scansources . /dev/null >Sources 2>/dev/null)
}
echo "deb-src [trusted=yes] file:$work/repo ./" >"$work/sources/local.list"
step() { RAZ_HTTPLIB_SOURCES="$work/sources" "$root/scripts/setup-httplib" "$work/deps"; }

# The next revision: a Debian patch that adds a line at the top of the header.
next="$base.1"
dpkg --compare-versions "$next" gt "$base" || fail "$next is not above $base"
publish "$next" '--- a/httplib.h
+++ b/httplib.h
@@ -1,3 +1,4 @@
+// Debian patch of revision '"$next"'
 //
 //  httplib.h
 //'
step >"$work/out.txt" 2>&1 || { cat "$work/out.txt" >&2; fail "the step refused $next"; }
header="$work/deps/httplib/httplib.h"
grep -qx "cpp-httplib $next" "$work/deps/httplib/source.txt" || fail "source.txt does not name $next"
grep -qx "// Debian patch of revision $next" "$header" || fail "Debian's patch of $next is not in the header"
grep -q '^#define CPPHTTPLIB_LINE_MAX_LENGTH 16384$' "$header" || fail "our patch is not in the header"
echo "ok: $next taken, Debian's patch and ours applied"

# A later revision whose Debian patch rewrites the lines our first hunk rests on.
later="$base.2"
publish "$later" '--- a/httplib.h
+++ b/httplib.h
@@ -65,3 +65,3 @@
 #ifndef CPPHTTPLIB_HEADER_MAX_LENGTH
-#define CPPHTTPLIB_HEADER_MAX_LENGTH 8192
+#define CPPHTTPLIB_HEADER_MAX_LENGTH 4096
 #endif'
before=$(sha256sum "$header")
rm "$work/deps/httplib/source.txt"  # as after a change of our patch: the step runs again
if step >"$work/out.txt" 2>&1; then fail "the step took $later, where our patch cannot apply"; fi
grep -q "httplib-limits.patch does not apply to cpp-httplib $later" "$work/out.txt" ||
  { cat "$work/out.txt" >&2; fail "the failure does not name $later"; }
[ "$(sha256sum "$header")" = "$before" ] || fail "the header of $next was touched"
echo "ok: $later refused by name, the header of $next kept"
