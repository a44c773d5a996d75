#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstring>

#include "platform/win/qt/qt_internal.h"

namespace win::qt {

namespace {

using Content = std::vector<std::pair<UINT, std::vector<unsigned char>>>;

std::vector<unsigned char> Utf16Block(const QString& text) {
  std::vector<unsigned char> block((static_cast<std::size_t>(text.size()) + 1) * 2, 0);
  std::memcpy(block.data(), text.utf16(), static_cast<std::size_t>(text.size()) * 2);
  return block;
}

std::vector<unsigned char> Utf8Block(const QString& text) {
  QByteArray bytes = text.toUtf8();
  std::vector<unsigned char> block(bytes.begin(), bytes.end());
  block.push_back(0);
  return block;
}

QString TextOf(const std::vector<unsigned char>& block, bool utf16) {
  if (utf16) {
    QString text(reinterpret_cast<const QChar*>(block.data()), static_cast<qsizetype>(block.size() / 2));
    return text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
  }
  QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  return QString::fromUtf8(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
}

// The desktop's clipboard. QClipboard lives on the GUI thread; other threads reach it there.
class QtClipboard : public ClipboardBackend {
public:
  Content Read() override {
    Content content;
    RunOnGuiThread([&] {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      if (!data) return;
      if (data->hasHtml()) {
        UINT html = RegisterClipboardFormatW(L"HTML Format");
        content.emplace_back(html, Utf8Block(data->html()));
      }
      if (data->hasText()) {
        content.emplace_back(CF_UNICODETEXT, Utf16Block(data->text()));
        content.emplace_back(CF_TEXT, Utf8Block(data->text()));
      }
    });
    return content;
  }

  void Write(const Content& content) override {
    RunOnGuiThread([&] {
      auto* data = new QMimeData;
      bool haveUnicode = false;
      UINT html = RegisterClipboardFormatW(L"HTML Format");
      for (const auto& [format, block] : content) {
        if (format == CF_UNICODETEXT) {
          data->setText(TextOf(block, true));
          haveUnicode = true;
        } else if ((format == CF_TEXT || format == CF_OEMTEXT) && !haveUnicode) {
          data->setText(TextOf(block, false));
        } else if (format == html) {
          data->setHtml(TextOf(block, false));
        }
      }
      // The viewers hear of it through the clipboard's own change notice.
      QGuiApplication::clipboard()->setMimeData(data);
    });
  }
};

}  // namespace

void InstallClipboardBackend() {
  SetClipboardBackend(std::make_shared<QtClipboard>());
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QGuiApplication::clipboard(),
                   [] { NotifyClipboardChanged(); });
}

}  // namespace win::qt
