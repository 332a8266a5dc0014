#!/usr/bin/env bash
# The release step "sign the executable" (scripts/sign), proved with a throwaway certificate
# made here with openssl: a copy of the release executable comes out signed by that
# certificate, its signature verifies, and a certificate inside the repository is refused.
# No time-stamping server is asked (nothing leaves the machine).
# Usage: sign.sh <release build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe="$1/RAZ Edevuradov.exe"
if [ ! -f "$exe" ]; then
  [ -n "${RAZ_REQUIRE_RELEASE:-}" ] && { echo "no release executable at $exe" >&2; exit 1; }
  echo "no release build at $exe: skipped"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:3072 -nodes -days 1 -subj "/CN=RAZ Edevuradov throwaway signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
cp "$exe" "$work/app.exe"
osslsigncode verify -in "$work/app.exe" >/dev/null 2>&1 && fail "the release executable is signed already"

RAZ_SIGN_TIMESTAMP="" "$root/scripts/sign" "$work/cert.pem" "$work/key.pem" "$work/app.exe" >/dev/null
osslsigncode verify -in "$work/app.exe" -CAfile "$work/cert.pem" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt" >&2; fail "the signature does not verify"; }
grep -q "CN=RAZ Edevuradov throwaway signer" "$work/verify.txt" || fail "the signer is not the throwaway certificate"
echo "ok: signed and verified"

# A key inside the repository is refused before anything is signed.
inside=$(mktemp -d "$root/build/sign-test.XXXXXX")
trap 'rm -rf "$work" "$inside"' EXIT
cp "$work/key.pem" "$inside/key.pem"
cp "$exe" "$work/again.exe"
if "$root/scripts/sign" "$work/cert.pem" "$inside/key.pem" "$work/again.exe" 2>"$work/err.txt"; then
  fail "a key inside the repository was used"
fi
grep -q "inside the repository" "$work/err.txt" || fail "the refusal does not say why"
cmp -s "$exe" "$work/again.exe" || fail "the executable was touched"
echo "ok: a key inside the repository refused"
