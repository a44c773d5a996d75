// The page widget over the web engine. Only the factory and the start-up preparation are
// public; the widget is reached through html::PageView.
#pragma once

#include <memory>

#include "platform/html/page_view.h"

class QWidget;

namespace html {

// Must run before the application object is created: registers our URL scheme and
// switches on the engine features the view needs (custom highlights, MathML).
void PrepareWebEngine();

class WebPageView : public PageView {
 public:
  // The widget, for the window that hosts it.
  virtual QWidget* Widget() = 0;
  // Addresses the view refused to fetch (network and outside files), oldest first.
  virtual std::vector<std::wstring> RefusedRequests() const = 0;
  // Questions to the page that went unanswered within the time limit, in all.
  virtual int UnansweredQuestions() const = 0;
};

std::unique_ptr<WebPageView> CreateWebPageView(QWidget* parent = nullptr);

}  // namespace html
