// SPDX-License-Identifier: MIT
#include "core/ScanService.h"

#include "moc_ScanService.cpp"
