// File-system classes of the lister.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/platform.h"

namespace qx {

namespace {

// Kernel and virtual file systems that hold no user files.
constexpr std::array<std::string_view, 20> PSEUDO = {
    "PROC",    "SYSFS",    "DEVPTS",  "CGROUP",    "CGROUP2", "DEBUGFS",     "SECURITYFS",
    "PSTORE",  "BPF",      "TRACEFS", "CONFIGFS",  "FUSECTL", "MQUEUE",      "HUGETLBFS",
    "AUTOFS",  "BINFMT_MISC", "RPC_PIPEFS", "NSFS", "EFIVARFS", "SELINUXFS"};

}  // namespace

int fs_class_of(std::string_view fsname) {
    std::string up(fsname);
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char ch) { return std::toupper(ch); });
    if (up == "FAT") return 0;
    if (up == "HPFS") return 1;
    if (up == "CDFS") return 2;
    if (std::find(PSEUDO.begin(), PSEUDO.end(), up) != PSEUDO.end()) return 3;
    return 1;
}

}  // namespace qx
