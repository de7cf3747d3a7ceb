// SPDX-License-Identifier: MIT
// The forms keep their Windows font names; DejaVu Sans draws them here.
#pragma once

// Registers DejaVu Sans as the substitute of Verdana, Tahoma, MS Sans Serif and Segoe UI. Idempotent.
void RegisterFontSubstitutes();
