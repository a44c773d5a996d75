// The Qt pieces of the page widget: the URL scheme handler, the request guard, the page,
// the web channel's bridge object and the key filter on the view's focus proxy.
#pragma once

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/html/xhtml_page.h"

namespace html {

class Document;

inline constexpr char kBookScheme[] = "tgbook";

// The engine's switches with those the program adds where they fit what the engine was
// already told: `sandboxOff` when its environment turns the sandbox off.
std::string WithEngineSwitches(std::string flags, bool sandboxOff);

// What the scheme serves: the page of the current document and the files inside the
// allowed folders.
struct ServedBook {
  std::string pagePath;                    // the file path the page stands for
  std::string pageBytes;                   // its XHTML
  std::shared_ptr<const PageParts> parts;  // a long page's later parts, if it was cut
  QString partQuery;                       // the query the page asks for a part with, before its number
  int generation = 0;                      // the number in the query of the page's own address
  std::vector<std::filesystem::path> folders;
  bool pending = false;  // the page's text is still being written
};

// The text of a page handed to the engine before it is written: nothing to read until
// Finish gives it all.
class PendingDevice : public QIODevice {
  Q_OBJECT
 public:
  explicit PendingDevice(QObject* parent);
  void Finish(QByteArray bytes);
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;
  bool atEnd() const override;

 protected:
  qint64 readData(char* out, qint64 most) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 read_ = 0;
  bool finished_ = false;
};

class BookSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  explicit BookSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
  // What to serve from now on; a page still pending is answered when SetPage gives it.
  void SetBook(ServedBook book);
  void SetPage(std::string bytes, std::shared_ptr<const PageParts> parts);
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // True for an existing file inside the allowed folders (a canonical path).
  bool Serves(const std::filesystem::path& file) const;
  // Whether the file lies inside the allowed folders, whether or not it exists.
  bool Inside(const std::filesystem::path& file) const;
  // Whether a query is that of a page's own address, shown before the present one.
  bool IsEarlierPage(const QString& query) const;
  std::function<void(const QString&)> onRefused;
  // A file asked for outside the allowed folders, by its path.
  std::function<void(const QString&)> onOutside;
  // After the page itself is handed to the engine.
  std::function<void()> onPageServed;

 private:
  void AnswerWaiting();
  ServedBook book_;
  std::vector<QPointer<PendingDevice>> waiting_;  // requests for the pending page
};

class NetworkGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  explicit NetworkGuard(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  std::vector<std::wstring> Refused() const;
  void Refuse(const QString& url);
  // A file: address the page asked for, by its path.
  std::function<void(const QString&)> onFileRefused;

 private:
  mutable std::mutex lock_;
  std::vector<std::wstring> refused_;
};

class BookPage : public QWebEnginePage {
  Q_OBJECT
 public:
  BookPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // Only our own scripts run in the page: an error there is a fault of ours, and told.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
};

class PageBridge : public QObject {
  Q_OBJECT
 public:
  explicit PageBridge(QObject* parent) : QObject(parent) {}
  std::function<void(const QString&, const QVariantMap&)> onPushed;
  std::function<void(int, const QVariantMap&)> onClicked;
  std::function<void(int, const QVariantList&)> onHidden;
  std::function<void(int, const QVariantMap&)> onPointer;

 public slots:
  void pushed(const QString& kind, const QVariantMap& metrics) {
    if (onPushed) onPushed(kind, metrics);
  }
  void clicked(int generation, const QVariantMap& info) {
    if (onClicked) onClicked(generation, info);
  }
  void hidden(int generation, const QVariantList& uids) {
    if (onHidden) onHidden(generation, uids);
  }
  void pointer(int generation, const QVariantMap& info) {
    if (onPointer) onPointer(generation, info);
  }
};

class KeyFilter : public QObject {
  Q_OBJECT
 public:
  explicit KeyFilter(QObject* parent) : QObject(parent) {}
  std::function<bool(int, int)> onKey;
  std::function<void()> onFocusOut;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace html
