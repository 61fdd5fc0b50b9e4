#include "veltrane/os/machine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace veltrane::os;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A fake /sys/block entry with a device behind it.
void disk(const QString& sys, const QString& name, const QByteArray& dev, bool removable = false) {
    put(sys + "/block/" + name + "/dev", dev + "\n");
    put(sys + "/block/" + name + "/removable", removable ? "1\n" : "0\n");
    QDir().mkpath(sys + "/block/" + name + "/device");
}

}  // namespace

TEST(AtaIdentify, SwapsTheBytesOfEachWordAndTrims) {
    std::array<unsigned char, 512> id{};
    // "  WD-123" padded with spaces to 20 bytes, stored with the two bytes of each word swapped.
    const char serial[21] = "   WD-123           ";
    for (int i = 0; i < 20; i += 2) {
        id[20 + i] = static_cast<unsigned char>(serial[i + 1]);
        id[20 + i + 1] = static_cast<unsigned char>(serial[i]);
    }
    EXPECT_EQ(ataSerialFromIdentify(id.data(), id.size()), "WD-123");
    EXPECT_EQ(ataSerialFromIdentify(id.data(), 39), "");
    // A zero byte ends the text.
    id[20 + 7] = 0;  // the byte that holds serial[6] after the swap
    EXPECT_EQ(ataSerialFromIdentify(id.data(), id.size()), "WD-");
}

TEST(DiskSerial, FirstPhysicalDiskFromUdevOrSysfs) {
    QTemporaryDir tmp;
    QString sys = tmp.filePath("sys"), udev = tmp.filePath("udev");
    // Nothing at all: empty.
    EXPECT_EQ(diskSerial(sys, udev), "");

    // Loop and RAM devices and a removable stick do not count; sda is the first physical disk.
    disk(sys, "loop0", "7:0");
    QDir().mkpath(sys + "/block/zram0");
    disk(sys, "sda", "8:0");
    disk(sys, "sdb", "8:16", true);
    put(sys + "/block/sda/device/vpd_pg80", QByteArray("\x00\x80\x00\x0A  S3Z9NX0 ", 14));
    EXPECT_EQ(diskSerial(sys, udev), "S3Z9NX0");

    put(sys + "/block/sda/device/serial", " WD-WCC4N1234567 \n");
    EXPECT_EQ(diskSerial(sys, udev), "WD-WCC4N1234567");

    put(udev + "/data/b8:0",
        "S:disk/by-id/ata-X\nE:ID_SERIAL=WDC_WD10EZEX_WD-WCC4N1234567\n"
        "E:ID_SERIAL_SHORT=WD-WCC4N7654321\n");
    EXPECT_EQ(diskSerial(sys, udev), "WD-WCC4N7654321");

    // An NVMe disk sorts first; its serial lies in device/serial.
    disk(sys, "nvme0n1", "259:0");
    put(sys + "/block/nvme0n1/device/serial", "S4EWNX0N123456      \n");
    EXPECT_EQ(diskSerial(sys, udev), "S4EWNX0N123456");
}

TEST(DiskSerial, FirstDiskWithoutSerialGivesEmptyText) {
    QTemporaryDir tmp;
    QString sys = tmp.filePath("sys");
    disk(sys, "sda", "8:0");
    disk(sys, "sdb", "8:16");
    put(sys + "/block/sdb/device/serial", "OTHER\n");
    EXPECT_EQ(diskSerial(sys, tmp.filePath("udev")), "");
}

// As in sysfs, the entries of block/ are links to the devices' folders; a file or a dangling link there is no disk,
// nor is a hidden entry, even when its name sorts first.
TEST(DiskSerial, DisksBehindLinksAsInSysfs) {
    QTemporaryDir tmp;
    const QString sys = tmp.filePath("sys");
    put(sys + "/devices/virtio1/block/vda/dev", "254:0\n");
    put(sys + "/devices/virtio1/block/vda/removable", "0\n");
    put(sys + "/devices/virtio1/block/vda/serial", "overlayblk");
    QDir().mkpath(sys + "/devices/virtio1/block/vda/device");
    put(sys + "/devices/virtual/block/loop0/dev", "7:0\n");
    QDir().mkpath(sys + "/devices/virtual/block/loop0/device");
    put(sys + "/block/.aa/device/serial", "HIDDEN\n");
    put(sys + "/block/aaa", "not a disk\n");
    ASSERT_TRUE(QFile::link("../devices/virtio1/block/vda", sys + "/block/vda"));
    ASSERT_TRUE(QFile::link("../devices/virtual/block/loop0", sys + "/block/loop0"));
    ASSERT_TRUE(QFile::link("../devices/gone", sys + "/block/abc"));
    EXPECT_EQ(diskSerial(sys, tmp.filePath("udev")), "overlayblk");
}

TEST(MachineIdentity, NamesAndMachineId) {
    EXPECT_FALSE(computerName().isEmpty());
    EXPECT_FALSE(userName().isEmpty());
    QTemporaryDir tmp;
    EXPECT_EQ(machineId(tmp.path()), "");
    put(tmp.filePath("var/lib/dbus/machine-id"), "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(machineId(tmp.path()), "0123456789abcdef0123456789abcdef");
    put(tmp.filePath("etc/machine-id"), "fedcba9876543210fedcba9876543210\n");
    EXPECT_EQ(machineId(tmp.path()), "fedcba9876543210fedcba9876543210");
}
