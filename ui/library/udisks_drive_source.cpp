/*
 * Asks the disk service for its objects in one call and turns the mounted removable or optical
 * volumes into RemovableDrive entries. The nested reply is first unpacked into maps, because a
 * volume and its drive are separate objects that have to be joined by object path. A failed call
 * gives an empty list. CreateRemovableDriveSource picks this source or the mount table once, when
 * it is called, and does not switch later.
 */
#include "ui/library/udisks_drive_source.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QVariant>
#include <algorithm>

namespace {

const char* const kService = "org.freedesktop.UDisks2";
using Properties = QMap<QString, QVariantMap>;  // interface -> (property -> value)

// a{oa{sa{sv}}} read by hand: no metatypes need registering for one call.
QMap<QString, Properties> ReadManagedObjects(const QDBusArgument& argument) {
  QMap<QString, Properties> objects;
  argument.beginMap();
  while (!argument.atEnd()) {
    QDBusObjectPath path;
    Properties interfaces;
    argument.beginMapEntry();
    argument >> path;
    // Each begin needs its matching end, and the key has to be read before the value; otherwise
    // the cursor stands in the wrong place for the next entry.
    argument.beginMap();
    while (!argument.atEnd()) {
      QString name;
      QVariantMap values;
      argument.beginMapEntry();
      argument >> name >> values;
      argument.endMapEntry();
      interfaces.insert(name, values);
    }
    argument.endMap();
    argument.endMapEntry();
    objects.insert(path.path(), interfaces);
  }
  argument.endMap();
  return objects;
}

// MountPoints is aay: zero-terminated byte strings.
QStringList MountPoints(const QVariant& value) {
  QStringList points;
  if (!value.canConvert<QDBusArgument>()) return points;
  // Const picks the reading overloads of QDBusArgument; some of these calls also have a non-const
  // form for writing.
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QByteArray bytes;
    argument >> bytes;
    // The zero after a path such as /media/usb would otherwise become part of the string.
    if (bytes.endsWith('\0')) bytes.chop(1);
    points << QString::fromUtf8(bytes);
  }
  argument.endArray();
  return points;
}

// The path comes either ready made or still packed in an argument; any other value, a missing
// property included, gives an empty string.
QString ObjectPathOf(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  if (value.canConvert<QDBusArgument>()) {
    QDBusObjectPath path;
    value.value<QDBusArgument>() >> path;
    return path.path();
  }
  return {};
}

}  // namespace

bool CUDisks2DriveSource::IsAvailable() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // interface() is null without a connection, so the order of these tests matters. A service that
  // is installed but not running counts as absent.
  return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

std::vector<RemovableDrive> CUDisks2DriveSource::ListRemovableDrives() {
  std::vector<RemovableDrive> drives;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, "/org/freedesktop/UDisks2",
                                                     "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
  // Blocks the calling thread for up to five seconds.
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return drives;
  const QMap<QString, Properties> objects = ReadManagedObjects(reply.arguments().first().value<QDBusArgument>());
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const Properties& object = it.value();
    if (!object.contains("org.freedesktop.UDisks2.Filesystem") || !object.contains("org.freedesktop.UDisks2.Block"))
      continue;
    const QStringList points = MountPoints(object["org.freedesktop.UDisks2.Filesystem"].value("MountPoints"));
    if (points.isEmpty()) continue;
    const QVariantMap block = object["org.freedesktop.UDisks2.Block"];
    // An unknown path gives empty maps, so the flags below read false and the volume is skipped.
    const Properties drive = objects.value(ObjectPathOf(block.value("Drive")));
    const QVariantMap driveProps = drive.value("org.freedesktop.UDisks2.Drive");
    const bool optical = driveProps.value("Optical").toBool();
    const bool removable = driveProps.value("Removable").toBool() || driveProps.value("MediaRemovable").toBool() ||
                           driveProps.value("Ejectable").toBool();
    if (!removable && !optical) continue;
    RemovableDrive entry;
    // A volume mounted in several places is listed once, under its first mount point.
    entry.root = points.first().toStdWString();
    entry.optical = optical;
    entry.label = block.value("IdLabel").toString().toStdWString();
    entry.fsType = block.value("IdType").toString().toStdWString();
    const QString uuid = block.value("IdUUID").toString();
    // A volume without a UUID is identified by its object path.
    entry.device = (uuid.isEmpty() ? it.key() : uuid).toStdWString();
    drives.push_back(entry);
  }
  std::sort(drives.begin(), drives.end(),
            [](const RemovableDrive& a, const RemovableDrive& b) { return a.root < b.root; });
  return drives;
}

std::unique_ptr<CRemovableDriveSource> CreateRemovableDriveSource(const std::string& mountsFile,
                                                                  const std::string& sysBlock) {
  if (CUDisks2DriveSource::IsAvailable()) return std::make_unique<CUDisks2DriveSource>();
  return std::make_unique<CMountTableDriveSource>(mountsFile, sysBlock);
}
