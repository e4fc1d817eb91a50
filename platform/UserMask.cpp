/*
 * Reads the process's umask as octal from the "Umask:" line of /proc/self/status, falling back to
 * 077 when the file cannot be opened or has no such line.
 */
#include "UserMask.h"

#include <cstdio>
#include <cstring>

namespace UserMask {

mode_t current()
{
    constexpr mode_t kSafe = 077;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return kSafe;
    mode_t mask = kSafe;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned int value = 0;
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
            mask = mode_t(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace UserMask
