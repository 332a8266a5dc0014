#!/usr/bin/env bash
# The test build's publisher: a throwaway root and a code-signing certificate under it, made
# once per build folder (never in the repository). The test build pins this certificate's
# public key (raz.spki, its SubjectPublicKeyInfo in DER as hexadecimal); the update tests sign
# with it (tests/e2e/lib/updateserver.mjs).
# Usage: make-test-signer.sh <folder>
set -euo pipefail
dir="$1"
mkdir -p "$dir"
[ -s "$dir/raz.spki" ] && exit 0
work=$(mktemp -d "$dir/.make.XXXXXX")
trap 'rm -rf "$work"' EXIT
f() { echo "$work/$1"; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$(f root.key)" -out "$(f root.crt)" \
  -days 3650 -subj '/CN=RAZ Teste Raiz' -addext 'basicConstraints=critical,CA:TRUE' \
  -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$(f raz.key)" -out "$(f raz.csr)" \
  -subj '/O=RAZ Teste Editora/CN=RAZ Teste Editora' 2>/dev/null
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$(f leaf.ext)"
openssl x509 -req -in "$(f raz.csr)" -CA "$(f root.crt)" -CAkey "$(f root.key)" -CAcreateserial \
  -out "$(f raz.crt)" -days 3650 -extfile "$(f leaf.ext)" 2>/dev/null
openssl x509 -in "$(f raz.crt)" -pubkey -noout | openssl pkey -pubin -outform DER |
  od -An -v -tx1 | tr -d ' \n' >"$(f raz.spki)"
for n in root.key root.crt raz.key raz.crt; do mv "$(f $n)" "$dir/$n"; done
mv "$(f raz.spki)" "$dir/raz.spki"
