// Replacing a host file whole or not at all (the configuration updater's
// writes).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qx::host {

// What a name stands for, a symbolic link followed to its end.
System::FileKind file_kind(const std::string& path);

// Whether a new file could be made now in the directory that holds `path`.
bool can_create_beside(const std::string& path);

// Waits for an exclusive lock (flock) on the directory `dir`: the open
// directory that holds it, which lets it go when closed; -1, with errno set,
// when the directory cannot be opened or locked. The directory is locked,
// not the file changed in it: a file replaced by a rename is a new file, and
// a lock on the old one would no longer keep the next writer out; a
// directory stays while the files in it come and go, new ones included.
int lock_dir(const std::string& dir);

// How long the ending signals stay held once the names have moved.
enum class AfterMove {
    Release,        // as they were before the call
    HoldUntilExit,  // the run that moved the names completes
};

// Replaces the regular file `path` (or the regular file a link at `path`
// leads to) by one holding `data`, keeping the old file under `backup` when
// that is not empty; System::replace_host_file tells the rules.
System::Replaced replace_file(const std::string& path, std::string_view data, const std::string& backup,
                              AfterMove after);

}  // namespace qx::host
