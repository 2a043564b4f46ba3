// File-system classes of the lister.
#include <string>

#include "platform/platform.h"

namespace qx {

namespace {

// File-system names by class, where the class is not 1; host type names
// ("vfat") and the names get_fsname reports ("FAT") alike.
struct FsClass {
    const char* type;
    int cls;
};
constexpr FsClass kFsClasses[] = {
    {"fat", 0},         {"vfat", 0},        {"msdos", 0},       {"cdfs", 2},       {"iso9660", 2},
    {"udf", 2},         {"proc", 3},        {"sysfs", 3},       {"devpts", 3},     {"cgroup", 3},
    {"cgroup2", 3},     {"debugfs", 3},     {"securityfs", 3},  {"pstore", 3},     {"bpf", 3},
    {"tracefs", 3},     {"configfs", 3},    {"fusectl", 3},     {"mqueue", 3},     {"hugetlbfs", 3},
    {"autofs", 3},      {"binfmt_misc", 3}, {"efivarfs", 3},    {"rpc_pipefs", 3}, {"nfsd", 3},
    {"selinuxfs", 3},   {"nsfs", 3},        {"pipefs", 3},      {"sockfs", 3},     {"anon_inodefs", 3},
    {"cpuset", 3},      {"smackfs", 3},     {"apparmorfs", 3},
};

}  // namespace

int fs_class_of(std::string_view fsname) {
    std::string t(fsname);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const auto& e : kFsClasses)
        if (t == e.type) return e.cls;
    return 1;  // hpfs, ext*, btrfs, xfs, tmpfs, overlay, nfs, cifs, fuse.*, and the unknown
}

}  // namespace qx
