#pragma once
// The small floating windows beside the book view that show a book's picture or video
// clip. The book window creates them modeless, shows and hides them as the engine reports
// picture and video items, and hands them the file to show. GUI thread only.

#include <functional>
#include <memory>
#include <string>

#include "foundation/prompts.h"
#include "ui/widgets/graphical_dialog.h"

class CDlgMediaPopup : public CGraphicalDialog, public CPromptAccessEntry {
 public:
  static constexpr win::UINT kTemplateId = 396;
  // Where the content starts, below the title band.
  static constexpr int kContentX = 3, kContentY = 30;

  CDlgMediaPopup();
  ~CDlgMediaPopup() override;

  // Shows the file (or address); the base shows nothing.
  virtual int ShowMedia(const std::wstring& file) { return 0; }
  // "Media Window - <file name>".
  void SetPopupTitle(const std::wstring& file);
  const std::wstring& GetPopupTitle() const { return m_popupTitle; }

 protected:
  win::BOOL OnInitDialog() override;
  // The book window keeps its pop-ups: closing one hides it, so it can be shown again.
  void OnCancel() override;
  void OnOK() override { OnCancel(); }

 private:
  std::wstring m_popupTitle;
};

// What the picture pop-up needs of its browser view: the page shown inside a host window,
// and the size of the page's first picture once it has loaded.
class CImagePopupView {
 public:
  virtual ~CImagePopupView() = default;
  // Puts the view into the host; its document-complete goes to the owner as
  // zep.htmlviewer.doccomplete. False when there is no browser.
  virtual bool Attach(mfc::CWnd* host, win::HWND owner) = 0;
  virtual void Disconnect() = 0;
  // Starts the navigation; its result.
  virtual int Navigate(const std::wstring& url) = 0;
  // With body margins set to 0 and scrolling off: the first IMG's size; false when the
  // page or its body is missing (no picture: 0 by 0).
  virtual bool FitPage(int* width, int* height) = 0;
};

class CDlgImagePopup : public CDlgMediaPopup {
 public:
  static constexpr int kBrowserId = 0xE900;
  // The longest a page may take to load before ShowMedia gives up.
  static constexpr win::DWORD kLoadWaitMs = 10000;

  explicit CDlgImagePopup(std::unique_ptr<CImagePopupView> view);
  ~CDlgImagePopup() override;

  int ShowMedia(const std::wstring& file) override;
  bool DrawBackground(gdi::CDC* dc) override;
  int GetPictureWidth() const { return m_pictureWidth; }
  int GetPictureHeight() const { return m_pictureHeight; }
  mfc::CWnd& GetBrowserHost() { return m_browserHost; }

 protected:
  int OnCreate(win::CREATESTRUCTW* cs) override;
  void OnDestroy() override;

 private:
  win::LRESULT OnDocumentComplete();
  int NavigateAndWait(const std::wstring& url);
  void WakeLoadWait();

  mfc::CWnd m_browserHost;
  std::unique_ptr<CImagePopupView> m_view;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  // Set when the page is complete (or the wait timed out).
  win::HANDLE m_loadEvent = nullptr;
};

class CDlgVideoPopup : public CDlgMediaPopup {
 public:
  static constexpr int kVideoId = 2500;
  CDlgVideoPopup();
  ~CDlgVideoPopup() override;

  // The window the video player draws in, handed to the conductor as its video host.
  mfc::CWnd& GetVideoWindow() { return m_video; }
  void SetVideoSize(int width, int height);
  bool DrawBackground(gdi::CDC* dc) override;

 protected:
  int OnCreate(win::CREATESTRUCTW* cs) override;
  void OnSize(win::UINT type, int cx, int cy) override;
  win::BOOL OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT* result) override;
  void OnCancel() override;

 private:
  mfc::CWnd m_video;
};
