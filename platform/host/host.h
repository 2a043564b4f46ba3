// The host back-end: the PC services provided from Linux.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace qx::host {

// Environment, program path, host files and standard streams of this process.
std::unique_ptr<System> make_system();
// Drives mapped to host directories (C: is "/", QXDRIVES adds letters), with
// a current directory per drive, starting from the process's own.
std::unique_ptr<FileSystem> make_filesystem(System& sys);
// The terminal on standard output (or plain standard output when it is not
// a terminal), keys from the terminal. Restores the terminal on every end of
// the process, signals included.
std::unique_ptr<Console> make_console(System& sys);

// Memory ran out before the program had its platform (or while it made
// it): `text` is written with no allocation, to standard output when it is
// a terminal or the message is `plain` (the DOS program's), else, as every
// message without a screen, to standard error.
void say_out_of_memory(std::string_view text, bool plain);

}  // namespace qx::host
