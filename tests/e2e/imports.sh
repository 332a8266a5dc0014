#!/usr/bin/env bash
# The executable is self-contained: it may import only DLLs that every Windows has.
set -euo pipefail
exe=$1
allowed='^(ADVAPI32|bcrypt|KERNEL32|msvcrt|SHELL32|USER32|WS2_32|ntdll|WINTRUST|WINHTTP|CRYPT32|ole32|OLEAUT32|IPHLPAPI|PSAPI|VERSION|GDI32)\.dll$'
bad=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | grep -viE "$allowed" || true)
if [ -n "$bad" ]; then echo "unexpected DLL imports: $bad"; exit 1; fi
x86_64-w64-mingw32-objdump -p "$exe" | grep "Subsystem" | grep -q "Windows GUI" || { echo "not a GUI program"; exit 1; }
echo "imports ok"
