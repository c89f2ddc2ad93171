/*
 * Builds the number digit by digit and stops at the first other character or past 65535, leaving
 * zero for last.
 */
#include "launcher/ui/netplay/browser/lobby_port_rule.h"

namespace kelvarune::launcher {

bool np_valid_port(const char* text) {
    if (!text || !*text) return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > 65535) return false;
    }
    return value != 0;
}

}  // namespace kelvarune::launcher
