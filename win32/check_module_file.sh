#!/usr/bin/env bash
# One check of a Windows build's module file, read from objdump's listing of
# its headers and tables (a CTest test of the Windows builds, tests/windows/):
#   check_module_file.sh format  OBJDUMP MODULE PE_FORMAT PE_MAGIC FILE_MACHINE
#   check_module_file.sh exports OBJDUMP MODULE
#   check_module_file.sh imports OBJDUMP MODULE
#   check_module_file.sh startup OBJDUMP MODULE
# format:  a DLL of the build's image format and optional header (and of its
#          machine, as file(1) says where it is installed);
# exports: mexFunction and nothing else;
# imports: the host's services from the stand-in host's DLLs;
# startup: an entry point, and DisableThreadLibraryCalls from KERNEL32.dll,
#          which turns off the loader's per-thread calls.
set -uo pipefail

check="${1:-}" objdump="${2:-}" module="${3:-}"
[ $# -ge 3 ] || { echo "usage: check_module_file.sh format|exports|imports|startup OBJDUMP MODULE ..." >&2; exit 2; }
name="${module##*/}"
fail() { printf 'FAIL: %s\n' "$*"; exit 1; }
pass() { printf 'ok:   %s\n' "$*"; }

[ -f "$module" ] || fail "no module file $module"
dump="$("$objdump" -p "$module")" || fail "$objdump -p could not read $module"

# One line per imported function: "dll function", the DLL's name in lower case.
imports() {
  awk '/^\tDLL Name: / {dll = tolower($3); next}
       /^$/ {dll = ""}
       dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print dll, $3}' <<<"$dump"
}

case "$check" in
  format)
    pe_format="$4" pe_magic="$5" file_machine="$6"
    # objdump names the image format; the characteristics list DLL.
    if grep -Eq "file format $pe_format\$" <<<"$dump" && grep -q $'^\tDLL$' <<<"$dump" &&
       grep -Fq "$pe_magic" <<<"$(grep '^Magic' <<<"$dump")"; then
      pass "$name is a $pe_magic DLL ($pe_format)"
    else
      fail "$name is not a $pe_magic $pe_format DLL"
    fi
    if command -v file >/dev/null; then
      file -b "$module" | grep -q "^$file_machine" || fail "$name: file(1) says: $(file -b "$module")"
      pass "file(1): $(file -b "$module")"
    fi
    ;;
  exports)
    exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
                    table && NF == 0 {table = 0}
                    table {print $NF}' <<<"$dump")"
    [ "$exports" = "mexFunction" ] || fail "export table: $name exports: ${exports:-nothing}"
    pass "export table: mexFunction alone"
    ;;
  imports)
    listed="$(imports)"
    for dll in libmx.dll libmex.dll libfixedpoint.dll; do
      grep -q "^$dll " <<<"$listed" || fail "$name does not import from $dll"
      pass "imports from $dll"
    done
    ;;
  startup)
    listed="$(imports)"
    if grep -q '^kernel32.dll DisableThreadLibraryCalls$' <<<"$listed" &&
       grep -Eq '^AddressOfEntryPoint[[:space:]]+0*[1-9a-f]' <<<"$dump"; then
      pass "start-up: an entry point, and DisableThreadLibraryCalls imported from KERNEL32.dll"
    else
      fail "start-up: $name has no entry point calling DisableThreadLibraryCalls (KERNEL32.dll imports:" \
           "$(grep '^kernel32.dll ' <<<"$listed" | cut -d' ' -f2 | tr '\n' ' '))"
    fi
    ;;
  *) echo "check_module_file.sh: unknown check '$check' (format, exports, imports or startup)" >&2; exit 2 ;;
esac
