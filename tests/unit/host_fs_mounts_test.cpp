// The host file-system back-end on real directories under /tmp: file
// systems, their names, labels and disk figures.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/fs_mounts.h"
#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// --- file systems, labels, disks -----------------------------------------------------

TEST(HostFsMounts, NameTable) {
    const std::pair<const char*, const char*> names[] = {
        {"vfat", "FAT"}, {"msdos", "FAT"}, {"iso9660", "CDFS"}, {"udf", "CDFS"}, {"hpfs", "HPFS"},
        {"ext4", "EXT4"}, {"overlay", "OVERLAY"}, {"tmpfs", "TMPFS"}, {"fuse.sshfs", "FUSE.SSHFS"},
    };
    for (const auto& [type, shown] : names) EXPECT_EQ(fs::fs_display_name(type), shown) << type;
}

// File servers and FUSE wait; file systems at hand work.
TEST(HostFsMounts, KindsWhoseCallsWait) {
    const std::pair<long, bool> kinds[] = {
        {0x6969, true},       // NFS
        {0xFF534D42, true},   // CIFS
        {0xFE534D42, true},   // SMB2
        {0x517B, true},       // SMB
        {0x01021997, true},   // 9P
        {0x00C36400, true},   // Ceph
        {0x5346414F, true},   // AFS
        {0x73757245, true},   // Coda
        {0x65735546, true},   // FUSE
        {0xEF53, false},      // ext4
        {0x9123683E, false},  // btrfs
        {0x01021994, false},  // tmpfs
        {0x4D44, false},      // FAT
        {0x794C7630, false},  // overlay
    };
    for (const auto& [magic, waits] : kinds) EXPECT_EQ(fs::waits_by_kind(magic), waits) << std::hex << magic;
}

// The kind or the time of the first calls decides: calls that wait are
// read by the waiting count of threads from 16 entries on, calls that work
// by the working count from 2,048 on.
TEST(HostFsMounts, ReadPlanFollowsWhatTheCallsCost) {
    const struct {
        bool kind_waits;
        long call_ns;
        unsigned working, waiting;
        unsigned threads;
        size_t from;
        bool waits;
    } cases[] = {
        {false, 3000, 4, 32, 4, 2048, false},    // a local disk
        {false, 50000, 4, 32, 4, 2048, false},   // at the bound: still work
        {false, 50001, 4, 32, 32, 16, true},     // slower: a server behind it
        {false, 400000, 4, 32, 32, 16, true},
        {true, 2000, 4, 32, 32, 16, true},       // a share that answered from its cache: its kind tells
        {true, 2000, 1, 1, 1, 16, true},         // QXTHREADS=1: one thread everywhere
        {false, 900000, 1, 1, 1, 16, true},
        {false, 1000, 8, 8, 8, 2048, false},     // QXTHREADS=8
        {false, 1000, 0, 0, 1, 2048, false},     // never fewer than one
    };
    for (const auto& c : cases) {
        const fs::ReadPlan p = fs::read_plan(c.kind_waits, c.call_ns, c.working, c.waiting);
        EXPECT_EQ(p.threads, c.threads) << c.kind_waits << " " << c.call_ns;
        EXPECT_EQ(p.parallel_from, c.from) << c.kind_waits << " " << c.call_ns;
        EXPECT_EQ(p.waits, c.waits) << c.kind_waits << " " << c.call_ns;
    }
}

TEST(HostFsMounts, MountinfoLinesAndTheMountOfADirectory) {
    auto m = fs::parse_mountinfo_line("36 35 98:0 /mnt1 /mnt/My\\040Disk rw,noatime master:1 - ext3 /dev/root rw");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 36u);
    EXPECT_EQ(m->major, 98u);
    EXPECT_EQ(m->minor, 0u);
    EXPECT_EQ(m->mount_point, "/mnt/My Disk");
    EXPECT_EQ(m->fstype, "ext3");
    EXPECT_EQ(m->source, "/dev/root");
    EXPECT_FALSE(fs::parse_mountinfo_line("36 35 98:0 / /mnt rw"));
    EXPECT_FALSE(fs::parse_mountinfo_line(""));

    const std::string info =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "3 1 8:2 / /data rw - xfs /dev/sda2 rw\n"
        "4 1 8:2 /sub /srv rw shared:7 - xfs /dev/sda2 rw\n"
        "5 1 0:40 / /mnt/btr rw - btrfs /dev/sdb rw\n";
    const struct {
        dev_t dev;
        const char* real;
        const char* mount_point;
    } cases[] = {
        {makedev(8, 1), "/home/me", "/"},
        {makedev(0, 30), "/tmp/x", "/tmp"},
        {makedev(8, 2), "/srv/www", "/srv"},      // the mount of the device that holds the path
        {makedev(8, 2), "/data/a", "/data"},
        {makedev(8, 2), "/elsewhere", "/srv"},    // none holds it: the latest
        {makedev(0, 77), "/mnt/btr/sub", "/mnt/btr"},  // no mount of that device: by path
    };
    for (const auto& c : cases) {
        auto found = fs::find_mount(info, c.dev, c.real);
        ASSERT_TRUE(found) << c.real;
        EXPECT_EQ(found->mount_point, c.mount_point) << c.real;
    }
    auto by_id = fs::find_mount_by_id(info, 4);
    ASSERT_TRUE(by_id);
    EXPECT_EQ(by_id->mount_point, "/srv");
    EXPECT_FALSE(fs::find_mount_by_id(info, 6));

    // On this machine: /proc is the proc file system however it is found.
    auto proc = fs::mount_of("/proc/self");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->fstype, "proc");
}

TEST_F(HostFs, LabelsFromByLabelLinks) {
    EXPECT_EQ(fs::decode_label_name("MY\\x20DISK"), "MY DISK");
    EXPECT_EQ(fs::decode_label_name("A\\x2fB\\x5c"), "A/B\\");
    EXPECT_EQ(fs::decode_label_name("odd\\x2"), "odd\\x2");
    EXPECT_EQ(fs::decode_label_name("plain"), "plain");

    mkdir("by-label");
    if (::mknod(at("blk").c_str(), S_IFBLK | 0600, makedev(7, 123)) != 0) GTEST_SKIP() << "cannot make a device node";
    ASSERT_EQ(::mknod(at("other").c_str(), S_IFBLK | 0600, makedev(7, 124)), 0);
    symlink("../other", "by-label/OTHER");
    symlink("../blk", "by-label/MY\\x20DISK");
    EXPECT_EQ(fs::label_by_links(at("by-label"), makedev(7, 123)), "MY DISK");
    EXPECT_EQ(fs::label_by_links(at("by-label"), makedev(7, 125)), std::nullopt);
}

TEST_F(HostFs, MountedFileSystemsAreNamedAndNotEntered) {
    mkdir("mnt");
    mkdir("a");
    mkdir("a/b");
    if (!mount("none", "mnt", "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
    mkdir("mnt/inner");
    mkdir("a/loop");
    ASSERT_TRUE(mount(root.c_str(), "a/loop", nullptr, MS_BIND)) << "bind mount";
    auto fs = make_fs();

    EXPECT_EQ(fs->get_fsname("T:\\MNT\\*.*"), "TMPFS");
    auto own = fs::mount_of(root);
    ASSERT_TRUE(own);
    EXPECT_EQ(fs->get_fsname("T:\\*.*"), fs::fs_display_name(own->fstype));
    ASSERT_EQ(fs->change_dir("T:\\MNT"), 0);
    EXPECT_EQ(fs->get_fsname("T:"), "TMPFS");  // the drive's current directory
    EXPECT_EQ(fs->get_fsname("Q:"), "");
    EXPECT_EQ(fs->get_volume("T:\\MNT\\*.*"), "");  // a tmpfs has no label
    EXPECT_EQ(fs->get_volume("T:\\NOPE\\*.*"), std::nullopt);
    // A directory named whole is measured itself, a mount point as the
    // file system mounted there.
    struct statvfs sv;
    ASSERT_EQ(::statvfs(at("mnt").c_str(), &sv), 0);
    DiskInfo info;
    ASSERT_TRUE(fs->get_dinfo("T:\\MNT", info));
    EXPECT_EQ(info.total_units, sv.f_blocks);
    EXPECT_EQ(info.fs_id, sv.f_fsid);
    EXPECT_EQ(fs->get_fsname("T:\\MNT"), "TMPFS");
    EXPECT_EQ(fs->get_fsname("T:\\mnt\\INNER"), "TMPFS");
    EXPECT_EQ(fs->get_fsname("T:\\A"), fs::fs_display_name(own->fstype));

    // The mount point and the bind mount of the root are listed, never read.
    auto tree = fs->read_dirtree("T:\\");
    std::map<std::string, const DirNode*> top;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) top[n->name] = n;
    ASSERT_EQ(top.size(), 2u) << shape(tree.get());
    ASSERT_TRUE(top.count("mnt"));
    EXPECT_EQ(top["mnt"]->child, nullptr);
    ASSERT_TRUE(top.count("a"));
    std::map<std::string, const DirNode*> below_a;
    for (const DirNode* n = top["a"]->child.get(); n; n = n->next.get()) below_a[n->name] = n;
    ASSERT_EQ(below_a.size(), 2u);
    EXPECT_EQ(below_a["loop"]->child, nullptr);
    EXPECT_EQ(below_a["b"]->child, nullptr);
}

TEST_F(HostFs, LabelOfALabelledFileSystem) {
    mkdir("disk");
    std::string image = at("disk.img");
    std::string make = "truncate -s 4M '" + image + "' && mkfs.ext4 -q -L 'MY DISK' '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no mkfs.ext4";
    std::string attach = "mount -o loop '" + image + "' '" + at("disk") + "' >/dev/null 2>&1";
    if (std::system(attach.c_str()) != 0) GTEST_SKIP() << "cannot mount an image here";
    mounts.push_back(at("disk"));
    auto fs = make_fs();
    EXPECT_EQ(fs->get_fsname("T:\\DISK\\*.*"), "EXT4");
    EXPECT_EQ(fs->get_volume("T:\\DISK\\*.*"), "MY DISK");
}

// The header's label lookup opens the directory, and the listing or the
// tree that follows reads it through that same descriptor: what is listed
// is the directory the header named, even where another has taken its
// name since. A lookup of another directory in between leaves nothing to
// be taken for it.
TEST_F(HostFs, TheDirectoryTheHeaderNamedIsTheOneRead) {
    // D is looked up, maybe E after it, then D is renamed and a new D made.
    auto replace_d = [&](const std::string& top, const char* old_name, const char* new_entry) {
        ASSERT_EQ(::rename(at(top + "/d").c_str(), at(top + "/" + old_name).c_str()), 0);
        mkdir(top + "/d");
        mkdir(top + "/d/" + new_entry);
    };
    struct Case {
        const char* top;
        bool between;         // whether E is looked up after D
        const char* listed;   // what the listing of D then holds
        const char* in_tree;  // and its tree, in the second round
    };
    const Case cases[] = {{"one", false, "FIRST", "SECOND"}, {"two", true, "SECOND", "THIRD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const std::string top = c.top, pc = "T:\\" + top + "\\";
        for (const char* d : {"", "/d", "/d/FIRST", "/e", "/e/OTHER"}) mkdir(top + d);
        auto fs = make_fs();
        ASSERT_TRUE(fs->get_volume(pc + "D\\*.*"));
        if (c.between) {
            ASSERT_TRUE(fs->get_volume(pc + "E\\*.*"));
        }
        replace_d(top, "old", "SECOND");
        auto found = names(find_all(*fs, pc + "D\\*.*", 0x10));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{".", "..", c.listed}));

        auto again = make_fs();
        ASSERT_TRUE(again->get_volume(pc + "D"));
        if (c.between) {
            ASSERT_TRUE(again->get_volume(pc + "E"));
        }
        replace_d(top, "older", "THIRD");
        EXPECT_EQ(shape(again->read_dirtree(pc + "D").get()), c.in_tree);
    }
}

TEST_F(HostFs, DiskFiguresAreStatvfsIn64Bits) {
    auto fs = make_fs();
    DiskInfo info;
    // Other programs may write meanwhile: the free figure must lie between
    // the readings taken before and after.
    struct statvfs before, sv;
    ASSERT_EQ(::statvfs(root.c_str(), &before), 0);
    ASSERT_TRUE(fs->get_dinfo("T:\\*.*", info));
    ASSERT_EQ(::statvfs(root.c_str(), &sv), 0);
    EXPECT_EQ(info.sectors_per_unit, 1u);
    EXPECT_EQ(info.bytes_per_sector, sv.f_frsize);
    EXPECT_EQ(info.total_units, sv.f_blocks);
    EXPECT_GE(info.free_units, std::min(before.f_bavail, sv.f_bavail));
    EXPECT_LE(info.free_units, std::max(before.f_bavail, sv.f_bavail));
    EXPECT_FALSE(fs->get_dinfo("Q:", info));
    ASSERT_TRUE(fs->get_dinfo("C:", info));
    ASSERT_EQ(::statvfs("/", &sv), 0);
    uint64_t total = info.total_units * info.sectors_per_unit * info.bytes_per_sector;
    EXPECT_EQ(total, uint64_t{sv.f_blocks} * sv.f_frsize);
    if (total <= (uint64_t{1} << 32)) GTEST_SKIP() << "the root file system is not above 4 GB here";
    EXPECT_GT(total, uint64_t{1} << 32);
}

}  // namespace
}  // namespace qx::host
