# SPDX-License-Identifier: MIT
# Warnings as an INTERFACE target, linked per target instead of set globally.
add_library(sorvelin_warnings INTERFACE)
target_compile_options(sorvelin_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow            # a local hiding a member is how form fields get lost
  -Wnon-virtual-dtor
  -Wold-style-cast
  -Wcast-align
  -Woverloaded-virtual
  -Wconversion -Wno-sign-conversion  # Qt's int sizes make sign warnings noise
  -Wdouble-promotion
  -Wformat=2
  -Wimplicit-fallthrough)
if(SORVELIN_WARNINGS_AS_ERRORS)
  target_compile_options(sorvelin_warnings INTERFACE -Werror)
endif()
