#pragma once

#include <fstream>
#include <string>

namespace tavrin::bench {

// The machine's load averages over 1, 5 and 15 minutes, as uptime gives them: the figures of a shared machine
// are read beside it.
inline std::string MachineLoad()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

}  // namespace tavrin::bench
