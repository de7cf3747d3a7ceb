// SPDX-License-Identifier: MIT
#include "core/Shop.h"

#include "moc_Shop.cpp"
