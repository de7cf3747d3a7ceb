# SPDX-License-Identifier: MIT
# ASan + LSan + UBSan as an INTERFACE target; the test script builds a second tree with it on.
add_library(sorvelin_sanitizers INTERFACE)
if(SORVELIN_SANITIZE)
  target_compile_options(sorvelin_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  target_link_options(sorvelin_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
