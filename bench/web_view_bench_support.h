// What the two web view benchmarks share: a Qt application with the web engine prepared,
// a shown view of a given size, a viewer that counts finished loads, and waiting with the
// event loop running.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/view/html_viewer.h"
#include "foundation/app_messages.h"
#include "platform/html/view/web_page_view.h"

namespace bench_view {

class LoadCountingViewer : public CHtmlViewer {
 public:
  int loads = 0;
  win::LRESULT NotifyOwner(win::UINT message, win::WPARAM, win::LPARAM, bool) override {
    if (message == ZEP_HTMLVIEWER_DOCCOMPLETE) ++loads;
    return 0;
  }
};

// Runs the event loop until done() or the time is up; false on time-out.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  // Sleeps in the event loop between checks, as the program's own loop does, rather than
  // spinning on the GUI thread.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// True when the view's picture shows the highlight colour (red) along the first line of
// the place. Taking the picture costs time of its own.
inline bool Painted(QWidget* widget, const html::RangeGeometry& where) {
  const QImage frame = widget->grab().toImage();
  const double scale = frame.width() / static_cast<double>(widget->width());
  const int y = static_cast<int>((where.firstLine.top + where.firstLine.bottom) / 2.0 * scale);
  int coloured = 0;
  for (long x = where.firstLine.left + 1; x < where.firstLine.right - 1; x += 2) {
    const QColor c = frame.pixelColor(static_cast<int>(x * scale), y);
    if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++coloured;
  }
  return coloured > (where.firstLine.right - where.firstLine.left) / 6;
}

struct ShownView {
  std::unique_ptr<html::WebPageView> page = html::CreateWebPageView();
  LoadCountingViewer viewer;
  ShownView() {
    page->Widget()->resize(800, 600);
    page->Widget()->show();
    viewer.SetPageView(page.get());
  }
  ~ShownView() { viewer.SetPageView(nullptr); }
};

inline int RunBenchmarks(int argc, char** argv) {
  html::PrepareWebEngine();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_view
