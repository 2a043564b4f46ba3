// QXUPDATE: reads a configuration file of any earlier version and writes a
// complete one of the current layout.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace qx {

// Runs the updater; args[0] is the program name. Returns the exit status.
int qxupdate_main(System& sys, const std::vector<std::string>& args);

}  // namespace qx
