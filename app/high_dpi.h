#pragma once

// Lets Qt scale the whole interface by the screen's scaling factor (125 %, 150 %, 200 % on most
// new laptops) instead of drawing it at 96 DPI sizes, with crisp icons at every factor; on Windows
// fractional factors are kept as they are. Call it before the application object is created; Qt
// reads these settings only then.
void enable_high_dpi_scaling();
