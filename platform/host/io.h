// Whole reads and writes on file descriptors.
//
// read and write may move fewer bytes than asked, and a signal may interrupt
// them (EINTR) before they move any. These loops carry on until everything
// is moved, the input ends or a real error stops them; every host file,
// pipe and terminal of the programs goes through them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qx::host {

// Writes all of `data` to `fd`; a full non-blocking descriptor is waited
// out. Returns 0, or the errno of the failure (EIO when the descriptor
// takes nothing).
int write_all(int fd, std::string_view data);

// Reads `fd` to its end through `buf` (`size` bytes), handing every piece
// read to `take`, which returns false to stop early. Returns 0 at the end of
// the input or when `take` stopped, else the errno of the failed read.
int read_pieces(int fd, char* buf, size_t size, const std::function<bool(std::string_view)>& take);

// Appends what is left to read of `fd` to `out`. Returns 0 at its end, else
// the errno of the failed read (what came before it stays in `out`).
int read_all(int fd, std::string& out);

}  // namespace qx::host
