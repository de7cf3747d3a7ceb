# SPDX-License-Identifier: MIT
# ASan + LSan + UBSan as an INTERFACE target; the test script builds a second tree with it on.
add_library(sorvelin_sanitizers INTERFACE)
if(SORVELIN_SANITIZE)
  # -g1 after the build type's -g: line tables give a report its files and lines, and the tree compiles
  # faster than with the full debug information (Qt's headers alone a quarter, a library a tenth).
  target_compile_options(sorvelin_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  target_link_options(sorvelin_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
