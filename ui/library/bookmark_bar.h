#pragma once
// The narrow bar beside the book's text that shows a pin for each bookmark at the height
// of its text. The book pane's wrapper drives it with messages by bookmark id; the bar
// reports clicks on pins through the message router. Pins at one spot are stacked: one
// is shown, an active pin first.

#include <memory>
#include <string>
#include <vector>

#include "foundation/message_target.h"
#include "foundation/prompts.h"
#include "platform/mfc/wnd.h"

// The records of the bar's messages (lParam by address).
struct BookmarkPinDescription {
  int id = 0;
  std::wstring title;
  std::wstring note;
};
struct BookmarkPinMove {
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// One pin: an icon that can take the focus (Space or Enter acts as a click).
class CBookmarkIconButton : public mfc::CWnd {
 public:
  CBookmarkIconButton();
  ~CBookmarkIconButton() override;
  void SetBackgroundColor(gdi::COLORREF color) { m_background = color; }

 protected:
  void OnPaint() override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnLButtonDown(mfc::UINT flags, mfc::CPoint point) override;
  void OnLButtonDblClk(mfc::UINT flags, mfc::CPoint point) override;
  void OnKeyDown(mfc::UINT vk, mfc::UINT repeat, mfc::UINT flags) override;

 private:
  void Notify(mfc::UINT code);
  gdi::HICON m_icon = nullptr;
  int m_iconX = 0, m_iconY = 0, m_iconWidth = 24, m_iconHeight = 24;
  gdi::COLORREF m_background = gdi::RGB(255, 255, 255);
};

class CBookmarkBarWnd : public mfc::CWnd, public CMessageTarget, public CPromptAccessEntry {
 public:
  struct Pin {
    std::unique_ptr<CBookmarkIconButton> button;
    int id = 0;
    bool active = false;
    bool shown = false;
    mfc::RECT rect{2, 0, 1, 1};
    std::wstring title;
  };

  CBookmarkBarWnd();
  ~CBookmarkBarWnd() override;

  MessageSubscriptions GetSubscriptions() override;
  const std::vector<Pin>& GetPins() const { return m_pins; }
  bool IsDirty() const { return m_dirty; }
  gdi::COLORREF GetBackgroundColor() const { return m_backgroundColor; }

 protected:
  int OnCreate(mfc::CREATESTRUCTW* cs) override;
  void OnDestroy() override;
  mfc::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnPaint() override;
  mfc::BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  void OnContextMenu(mfc::CWnd* wnd, mfc::CPoint point) override;

 private:
  void MapMessages();
  Pin* FindPin(int id);
  mfc::LRESULT CreatePin(const BookmarkPinDescription* description);
  mfc::LRESULT RemovePin(int id);
  void RemoveAllPins();
  void Layout();
  void RouteClick(int id, int value);

  std::vector<Pin> m_pins;
  gdi::COLORREF m_backgroundColor;
  bool m_dirty = false;
  bool m_joinedRouter = false;
};
