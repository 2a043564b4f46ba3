// File-system classes of the lister.
#include <string>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// File-system names by class, where the class is not Hpfs; host type names
// ("vfat") and the names get_fsname reports ("FAT") alike.
struct FsName {
    const char* type;
    FsClass cls;
};
constexpr FsName kFsClasses[] = {
    {"fat", FsClass::Fat},   {"vfat", FsClass::Fat},    {"msdos", FsClass::Fat},
    {"cdfs", FsClass::Cdfs}, {"iso9660", FsClass::Cdfs}, {"udf", FsClass::Cdfs},
};

}  // namespace

FsClass fs_class_of(std::string_view fsname) {
    const std::string t = ascii_lower_copy(fsname);
    for (const auto& e : kFsClasses)
        if (t == e.type) return e.cls;
    // hpfs, ext*, btrfs, xfs, tmpfs, overlay, nfs, cifs, fuse.*, the pseudo
    // file systems (proc, sysfs...: long, case-preserving names too), and the unknown
    return FsClass::Hpfs;
}

}  // namespace qx
