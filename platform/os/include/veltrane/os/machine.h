#pragma once
// The identity of this machine: its first physical disk's serial number, its name, the user's
// name and the system's machine id.

#include <QString>

#include <cstddef>

namespace veltrane::os {

// Serial number of the first physical disk (in name order: nvme0n1 before sda before vda;
// loop, RAM, device-mapper and removable devices left out), from the udev database
// (ID_SERIAL_SHORT) or sysfs (device/serial, serial, device/vpd_pg80); spaces and control
// characters at both ends removed. Empty text when there is none or it cannot be read.
// The roots are for tests.
QString diskSerial(const QString& sysRoot = QStringLiteral("/sys"), const QString& udevRoot = QStringLiteral("/run/udev"));

// The serial field of ATA IDENTIFY DEVICE data (bytes 20 to 39, each 16-bit word's two bytes
// swapped), read up to the first zero byte, with spaces and control characters trimmed at
// both ends. Empty when the data is shorter than 40 bytes.
QString ataSerialFromIdentify(const unsigned char* data, size_t size);

// The machine's host name; empty when it cannot be read.
QString computerName();
// The name of the user running the program; empty when it cannot be read.
QString userName();
// The system's machine id (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed; empty
// when neither can be read.
QString machineId(const QString& root = QStringLiteral("/"));

}  // namespace veltrane::os
