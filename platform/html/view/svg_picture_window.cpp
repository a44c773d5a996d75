/*
 * Shows one SVG file in a top-level window that deletes itself on closing. The constructor loads
 * the picture and picks a size from it, OpenSvgPictureWindow drops the window unshown if the load
 * failed, and each repaint fits the picture to the current size.
 */
#include "platform/html/view/svg_picture_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

namespace html {

namespace {

class PictureWindow : public QWidget {
 public:
  PictureWindow(const QString& path, const QString& title, QWidget* owner) : QWidget(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    renderer_.load(path);
    setWindowTitle(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    QSize size = renderer_.defaultSize();
    if (size.isEmpty()) size = QSize(400, 300);
    // Width and height are capped separately, so the window may lose the picture's proportions;
    // paintEvent keeps them and leaves white margins.
    if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize() * 0.8);
    resize(size.expandedTo(QSize(200, 150)));
  }
  bool IsValid() const { return renderer_.isValid(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QSizeF picture = renderer_.viewBoxF().size();
    if (picture.isEmpty()) picture = renderer_.defaultSize();
    // A 100 by 50 picture in a 400 by 400 window becomes 400 by 200, then is centred with 100 of
    // white above and below.
    picture.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), picture);
    target.moveCenter(QRectF(rect()).center());
    renderer_.render(&painter, target);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape)
      close();
    else
      QWidget::keyPressEvent(event);
  }

 private:
  QSvgRenderer renderer_;
};

}  // namespace

bool OpenSvgPictureWindow(const std::string& path, const std::wstring& title, QWidget* owner) {
  const QString file = QString::fromStdString(path);
  auto* window = new PictureWindow(
      file, title.empty() ? file.section(QLatin1Char('/'), -1) : QString::fromStdWString(title), owner);
  if (!window->IsValid()) {
    delete window;
    return false;
  }
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace html
