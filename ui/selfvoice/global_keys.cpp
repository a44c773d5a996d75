/*
 * Offers the program on the session bus as a media player and turns the calls it gets into key
 * messages for one window. InstallLowLevelKeyHook opens a named connection, registers a
 * MediaPlayerObject on it and then takes the bus name; from there a method call runs through
 * handleMessage, which posts a virtual-key code and replies. Play state comes the other way, from
 * the message router into PlaybackState, and decides whether Play or Pause needs a key at all. A
 * non-null g_object means installed, and UninstallLowLevelKeyHook undoes the steps before it
 * deletes the object.
 */
#include "ui/selfvoice/global_keys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <string>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "platform/win/user.h"

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Install opens the connection under this name and uninstall finds the same one by it, so no
// connection object has to be kept.
const QString kConnectionName = QStringLiteral("tomeglider-media-keys");

// Whether the book plays, as the book pane reports it. The bus may ask from a thread of its
// own.
class PlaybackState final : public CMessageTarget {
 public:
  // The router is given a bare pointer to this object, so the destructor has to take it back.
  PlaybackState() { CMessageRouter::GetRouter().AddTarget(this); }
  ~PlaybackState() override { CMessageRouter::GetRouter().RemoveTarget(this); }
  MessageSubscriptions GetSubscriptions() override {
    return {{ZEP_ON_BRIOWRAPPER_PLAY, DELIVERY_DIRECT}, {ZEP_ON_BRIOWRAPPER_PAUSE, DELIVERY_DIRECT}};
  }
  int OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) override {
    // Only two messages are subscribed, so whatever is not PLAY counts as a pause; a third
    // subscription would need a case of its own here.
    status.store(message == ZEP_ON_BRIOWRAPPER_PLAY ? kPlaying : kPaused);
    return 0;
  }
  // The values index kStatus in Properties(), so both lists must keep the same order. kStopped is
  // only the state before the first play or pause message.
  enum Status { kStopped, kPlaying, kPaused };
  std::atomic<int> status{kStopped};
};

class MediaPlayerObject final : public QDBusVirtualObject {
 public:
  explicit MediaPlayerObject(win::HWND target) : m_target(target) {}

  // This text is kept by hand: a method or property added here also needs its branch in
  // handleMessage or its entry in Properties().
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.mpris.MediaPlayer2\">"
        "<method name=\"Raise\"/><method name=\"Quit\"/>"
        "<property name=\"Identity\" type=\"s\" access=\"read\"/>"
        "<property name=\"CanQuit\" type=\"b\" access=\"read\"/>"
        "<property name=\"CanRaise\" type=\"b\" access=\"read\"/>"
        "<property name=\"HasTrackList\" type=\"b\" access=\"read\"/>"
        "</interface>"
        "<interface name=\"org.mpris.MediaPlayer2.Player\">"
        "<method name=\"PlayPause\"/><method name=\"Play\"/><method name=\"Pause\"/>"
        "<method name=\"Stop\"/><method name=\"Next\"/><method name=\"Previous\"/>"
        "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
        "<property name=\"CanPlay\" type=\"b\" access=\"read\"/>"
        "<property name=\"CanPause\" type=\"b\" access=\"read\"/>"
        "<property name=\"CanGoNext\" type=\"b\" access=\"read\"/>"
        "<property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>"
        "<property name=\"CanControl\" type=\"b\" access=\"read\"/>"
        "</interface>");
  }

  // True means the call has been answered, so each path that returns true sends its reply first;
  // false leaves the call unhandled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString iface = message.interface();
    const QString member = message.member();
    if (iface == kPlayer) {
      int vk = 0;
      // Read once, so that the tests below agree even if the state changes on another thread
      // meanwhile.
      const bool playing = m_state.status.load() == PlaybackState::kPlaying;
      // Play while playing and Pause while paused are already done: the reader's only key
      // for both would turn them into their opposite.
      if (member == QLatin1String("PlayPause") || (member == QLatin1String("Play") && !playing) ||
          (member == QLatin1String("Pause") && playing))
        vk = win::VK_MEDIA_PLAY_PAUSE;
      else if (member == QLatin1String("Play") || member == QLatin1String("Pause")) {
        // Answered without a key: with vk still 0 the test further down would otherwise report a
        // known method as unhandled.
        connection.send(message.createReply());
        return true;
      } else if (member == QLatin1String("Next"))
        vk = win::VK_MEDIA_NEXT_TRACK;
      else if (member == QLatin1String("Previous"))
        vk = win::VK_MEDIA_PREV_TRACK;
      else if (member == QLatin1String("Stop"))
        vk = win::VK_MEDIA_STOP;
      if (vk == 0) return false;
      // Posted, not sent, so the bus call does not wait for the window; the reply says that the
      // key was passed on, not that playback has changed.
      win::PostMessageW(m_target, WM_GLOBAL_KEY, 0, vk);
      connection.send(message.createReply());
      return true;
    }
    if (iface == kRoot && (member == QLatin1String("Raise") || member == QLatin1String("Quit"))) {
      // The reader is closed and raised by its own window, never from outside.
      connection.send(message.createReply());
      return true;
    }
    if (iface == kProperties) return AnswerProperties(message, connection);
    return false;
  }

 private:
  // An interface not known here gives an empty map: GetAll then answers with no entries and Get
  // with an error.
  QVariantMap Properties(const QString& iface) const {
    QVariantMap map;
    if (iface == kRoot) {
      map[QStringLiteral("Identity")] = QStringLiteral("Tomeglider");
      map[QStringLiteral("CanQuit")] = false;
      map[QStringLiteral("CanRaise")] = false;
      map[QStringLiteral("HasTrackList")] = false;
    } else if (iface == kPlayer) {
      static const char* const kStatus[] = {"Stopped", "Playing", "Paused"};
      map[QStringLiteral("PlaybackStatus")] = QString::fromLatin1(kStatus[m_state.status.load()]);
      for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanControl"})
        map[QString::fromLatin1(name)] = true;
    }
    return map;
  }

  bool AnswerProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    // value(i) gives an empty QVariant for a missing argument, so a call with too few arguments
    // ends in the empty map, not in an access out of range.
    const QList<QVariant> args = message.arguments();
    const QString iface = args.value(0).toString();
    if (message.member() == QLatin1String("GetAll")) {
      connection.send(message.createReply(QVariant::fromValue(Properties(iface))));
      return true;
    }
    if (message.member() == QLatin1String("Get")) {
      const QVariantMap map = Properties(iface);
      const QString name = args.value(1).toString();
      if (!map.contains(name)) {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
      } else {
        // The value is wrapped in QDBusVariant because Get is declared to return a variant;
        // unwrapped it would go out as a plain string or boolean.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(map.value(name)))));
      }
      return true;
    }
    // Whatever else is called on this interface, Set included, ends here.
    connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, message.member()));
    return true;
  }

  win::HWND m_target;
  PlaybackState m_state;
};

std::unique_ptr<MediaPlayerObject> g_object;
std::string g_busName;

}  // namespace

int InstallLowLevelKeyHook(win::HWND target) {
  if (g_object || !target || !QCoreApplication::instance()) return 0;
  // The address is read now: the bus library keeps the first session address it saw.
  const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
  // Without an address in the environment the library looks for the session bus itself.
  QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)
                                          : QDBusConnection::connectToBus(address, kConnectionName);
  if (!bus.isConnected()) {
    // A failed connection must be dropped too, or the next attempt would get it back under the
    // same name.
    QDBusConnection::disconnectFromBus(kConnectionName);
    return 0;
  }
  // For process 4711 the second reader's name ends in .instance4711.
  QString name = kRoot + QStringLiteral(".tomeglider");
  // A second reader of the same user takes a name of its own, as media players do.
  if (bus.interface() && bus.interface()->isServiceRegistered(name))
    name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
  auto object = std::make_unique<MediaPlayerObject>(target);
  // The object goes first, so that a caller who sees the name already finds something behind it.
  // On failure it is unregistered before the unique_ptr deletes it on return.
  if (!bus.registerVirtualObject(kPath, object.get()) || !bus.registerService(name)) {
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
    return 0;
  }
  g_object = std::move(object);
  g_busName = name.toStdString();
  return 1;
}

// Gives up the name, then the object, then the connection; the object is deleted only after the
// bus can no longer call into it. Does nothing when not installed.
void UninstallLowLevelKeyHook() {
  if (!g_object) return;
  QDBusConnection bus(kConnectionName);
  bus.unregisterService(QString::fromStdString(g_busName));
  bus.unregisterObject(kPath);
  QDBusConnection::disconnectFromBus(kConnectionName);
  g_object.reset();
  g_busName.clear();
}

// The pointer belongs to g_busName and holds only until the next install or uninstall changes that
// string.
const char* GlobalKeysBusName() { return g_busName.c_str(); }
