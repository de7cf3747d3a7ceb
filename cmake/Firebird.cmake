# SPDX-License-Identifier: MIT
# fbclient ships no pkg-config file: find the header and the library by hand. firebird-dev, which holds the
# header and the libfbclient.so link, has no multiarch form: a cross build takes the build machine's header
# (the same on every 64-bit Linux) and the target's libfbclient.so.2 itself.
find_path(FIREBIRD_INCLUDE_DIR firebird/Interface.h REQUIRED)
find_library(FIREBIRD_CLIENT_LIBRARY NAMES fbclient libfbclient.so.2 REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
  IMPORTED_LOCATION "${FIREBIRD_CLIENT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${FIREBIRD_INCLUDE_DIR}")
