#!/usr/bin/env bash
# Writes the lazy imports of one system DLL as assembly: for every function
# the toolchain's import library names, the import pointer a call goes
# through (__imp_Name) starts out at a stub that loads the DLL, looks the
# function up (ResolveLazyImport, lazy_imports.cpp), stores its address
# there and jumps to it. Each function sits in sections of its own, so the
# linker keeps only those the program calls.
#   make_lazy_imports.sh NM IMPORT-LIBRARY DLL-NAME i386|x86_64 OUTPUT.s
#
# The stubs keep the argument registers and the stack as the call left them,
# so they suit any function of the DLL that takes no floating-point
# arguments (none of the user interface, drawing and registry functions).
set -euo pipefail
nm=$1 import_library=$2 dll=$3 machine=$4 output=$5

# For each function the import library names, its name, the import pointer
# symbol and the symbol of the code:
#   i386:   CreateWindowExW  __imp__CreateWindowExW@48  _CreateWindowExW@48
#   x86_64: CreateWindowExW  __imp_CreateWindowExW      CreateWindowExW
"$nm" "$import_library" 2>/dev/null | awk '$2 == "I" && $3 ~ /^__imp_/ { print $3 }' | sort -u |
  awk -v machine="$machine" -v dll="$dll" '
    BEGIN { print "# Lazy imports of " dll ", written by shell/dll_loading/make_lazy_imports.sh." }
    {
      imp = $1
      code = substr(imp, 7)
      name = code
      if (machine == "i386") { sub(/^_/, "", name); sub(/@[0-9]+$/, "", name) }
      n = NR
      printf "\t.section .rdata$lazy_%d,\"dr\"\n__lazy_name_%d: .asciz \"@lazy:%s:%s\"\n", n, n, dll, name
      if (machine == "i386") {
        printf "\t.section .data$lazy_%d,\"dw\"\n\t.balign 4\n\t.globl %s\n%s: .long __lazy_stub_%d\n", n, imp, imp, n
        printf "\t.section .text$lazy_%d,\"xr\"\n\t.globl %s\n%s: jmp *%s\n", n, code, code, imp
        printf "__lazy_stub_%d:\n\tpushl $__lazy_name_%d\n\tpushl $%s\n", n, n, imp
        printf "\tcall _ResolveLazyImport\n\taddl $8, %%esp\n\tjmp *%%eax\n"
      } else {
        printf "\t.section .data$lazy_%d,\"dw\"\n\t.balign 8\n\t.globl %s\n%s: .quad __lazy_stub_%d\n", n, imp, imp, n
        printf "\t.section .text$lazy_%d,\"xr\"\n\t.globl %s\n%s: jmp *%s(%%rip)\n", n, code, code, imp
        # The argument registers are kept; 40 bytes keep the stack aligned
        # and give the resolver its shadow space.
        printf "__lazy_stub_%d:\n\tpush %%rcx\n\tpush %%rdx\n\tpush %%r8\n\tpush %%r9\n\tsub $40, %%rsp\n", n
        printf "\tlea %s(%%rip), %%rcx\n\tlea __lazy_name_%d(%%rip), %%rdx\n\tcall ResolveLazyImport\n", imp, n
        printf "\tadd $40, %%rsp\n\tpop %%r9\n\tpop %%r8\n\tpop %%rdx\n\tpop %%rcx\n\tjmp *%%rax\n"
      }
    }' >"$output.tmp"
mv "$output.tmp" "$output"
