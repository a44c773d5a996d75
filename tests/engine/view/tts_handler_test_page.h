// A page shown in a view with a sentence reader attached, and a window that records what
// the reader reports.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/view/html_viewer.h"
#include "engine/view/tts_handler.h"
#include "foundation/app_messages.h"
#include "platform/html/document.h"
#include "platform/html/txt_range.h"
#include "platform/win/win.h"

namespace ttstest {

// One recorded message. The text and the range are copies made while the message is being handled,
// so a test can read them after the send has returned.
struct Report {
  win::UINT message = 0;
  win::WPARAM wParam = 0;
  std::string first;
  std::string second;
  std::optional<html::TxtRange> range;
};

// Keeps a message when it is one of five reader reports and hands the rest to the default
// procedure. The installed procedure captures this, so the object must stay at one address;
// copying it would leave the window calling the wrong object.
class ReportWindow {
 public:
  ReportWindow() {
    win::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
      return win::DefWindowProcW(h, m, w, l);
    };
    windowClass.lpszClassName = L"TtsHandlerTestWindow";
    win::RegisterClassW(&windowClass);  // an earlier test may have registered it
    m_hwnd = win::CreateWindowExW(0, L"TtsHandlerTestWindow", L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    // Set only after creation, so messages sent while the window is being created go to the class
    // procedure and are not recorded.
    win::SetWindowProc(m_hwnd,
                       [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return Record(h, m, w, l); });
  }
  ~ReportWindow() { win::DestroyWindow(m_hwnd); }
  ReportWindow(const ReportWindow&) = delete;
  ReportWindow& operator=(const ReportWindow&) = delete;

  win::HWND hwnd() const { return m_hwnd; }
  std::vector<Report> reports;

  std::vector<std::string> Sentences() const {
    std::vector<std::string> out;
    for (const Report& r : reports)
      if (r.message == ZEP_TTSHANDLER_SENT) out.push_back(r.first);
    return out;
  }
  int Count(win::UINT message) const {
    int n = 0;
    for (const Report& r : reports) n += r.message == message;
    return n;
  }

 private:
  win::LRESULT Record(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    Report r;
    r.message = m;
    r.wParam = w;
    if (m == ZEP_TTSHANDLER_SENT) {
      r.first = reinterpret_cast<const char*>(w);
      r.range = *reinterpret_cast<const html::TxtRange*>(l);
    } else if (m == ZEP_TTSHANDLER_NAVITEM || m == ZEP_TTSHANDLER_WORDPOSCHANGE) {
      r.first = reinterpret_cast<const char*>(w);
      r.second = reinterpret_cast<const char*>(l);
    } else if (m != ZEP_TTSHANDLER_STOP && m != ZEP_TTSHANDLER_CHANGESENT) {
      // Returning here skips the push, so Count gives 0 for an unrelated message such as WM_PAINT.
      return win::DefWindowProcW(h, m, w, l);
    }
    reports.push_back(std::move(r));
    return 0;
  }

  win::HWND m_hwnd = nullptr;
};

// The handler gets its window before it is attached to the viewer, so anything reported while
// attaching is recorded too.
struct Page {
  explicit Page(const std::wstring& markup) : document(html::Document::Create()) {
    document->LoadFromString(markup);
    viewer.SetDocument(document, L"/books/page.html");
    handler.SetNotifyWindow(window.hwnd());
    handler.AttachBrowser(&viewer);
  }

  // A result of 0 means the handler moved, so the loop runs until the first nonzero one. Clearing
  // first leaves only the sentences of this run.
  std::vector<std::string> ReadForward() {
    window.reports.clear();
    if (handler.GoToFirstSentence() == 0)
      while (handler.GoToNextSentence() == 0) {
      }
    return window.Sentences();
  }
  // The same walk from the end, so the sentences come back last to first.
  std::vector<std::string> ReadBackward() {
    window.reports.clear();
    if (handler.GoToLastSentence() == 0)
      while (handler.GoToPreviousSentence() == 0) {
      }
    return window.Sentences();
  }
  html::Element* ById(const wchar_t* id) const { return document->getElementById(id); }

  // Members are destroyed in reverse order: the handler goes first, while the window and the
  // viewer it was given still exist.
  std::shared_ptr<html::Document> document;
  CHtmlViewer viewer;
  ReportWindow window;
  CTTSHandler handler;
};

}  // namespace ttstest
