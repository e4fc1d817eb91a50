#pragma once

#include <sys/types.h>

// The file-mode mask new files get, read without setting it: setting it to read it would change
// it, for a moment, for every thread of the program.
namespace UserMask {

// The mask as the system keeps it; 077 (nothing for others) when it cannot be read.
[[nodiscard]] mode_t current();

} // namespace UserMask
