# SPDX-License-Identifier: MIT
# The hardening Debian's dpkg-buildflags gives a package (hardening-check and lintian look for it), as an
# INTERFACE target linked per target like the warnings. The same values as dpkg-buildflags, so a build
# outside dpkg (cmake + cpack) ships the same binary.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
# PIE for executables, PIC for the static libraries linked into them.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(sorvelin_hardening INTERFACE)
target_compile_options(sorvelin_hardening INTERFACE
  -fstack-protector-strong
  -Wformat -Werror=format-security)
# What newer dpkg-buildflags adds and hardening-check looks for: stack clash protection, and control-flow
# protection in the form the target has (x86: CET, arm64: branch protection). Each only where the compiler
# takes it, so a cross build for another architecture still configures. (Debian 12's own start files carry no
# CET marks yet, so the linker leaves the mark off the program; the instructions are in place for when they do.)
include(CheckCXXCompilerFlag)
foreach(_flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "SORVELIN_HAS${_flag}" _var)
  check_cxx_compiler_flag(${_flag} ${_var})
  if(${_var})
    target_compile_options(sorvelin_hardening INTERFACE ${_flag})
  endif()
endforeach()
# The linker marks a program as CET-ready (the property note hardening-check reads) only when every object
# in it is marked, and Debian 12's start files are not; the program's own code carries the instructions, so
# the mark is asked for outright. Only where the compiler made them, and the linker takes it.
if(SORVELIN_HAS_fcf_protection)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,ibt" SORVELIN_LINKER_HAS_IBT)
  check_linker_flag(CXX "LINKER:-z,shstk" SORVELIN_LINKER_HAS_SHSTK)
  if(SORVELIN_LINKER_HAS_IBT AND SORVELIN_LINKER_HAS_SHSTK)
    # For the program that ships; the tests link with lld, which spells it otherwise.
    add_library(sorvelin_cet_mark INTERFACE)
    target_link_options(sorvelin_cet_mark INTERFACE LINKER:-z,ibt LINKER:-z,shstk)
  endif()
endif()
# _FORTIFY_SOURCE needs the optimiser: at -O0 glibc warns and checks nothing.
target_compile_definitions(sorvelin_hardening INTERFACE
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
# Full RELRO: the relocations are resolved at start and their table made read-only.
target_link_options(sorvelin_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
