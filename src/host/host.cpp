// The host in use: the native one, or another put in its place (tests).
#include "host/host.h"

namespace varkon {

break_write_out blocks_at_break;

namespace {

host_services& current_host() {
    static host_services current = native_host();
    return current;
}

}  // namespace

const host_services& host() { return current_host(); }

void set_host(const host_services& services) { current_host() = services; }

}  // namespace varkon
