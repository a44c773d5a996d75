#pragma once
// What the side panel's pages need of the open book and of the self-voicing voice. The
// book pane's wrapper and the self-voice hook live elsewhere; the application connects
// them here through adapters, and the tests through fakes.
//
// The handshake stays the book pane's: a page routes zep.briownd.getwrapper with its own
// window, and the book window answers with zep.briownd.sendwrapper carrying its wrapper.
// The resolver turns that answer into the page's view of the book.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/setting.h"

// One entry of a navigation list.
struct SidePanelNavItem {
  std::wstring label;
  std::wstring id;
  int level = 0;
  std::wstring rel;
};

struct SidePanelNavList {
  std::wstring name;
  std::vector<SidePanelNavItem> items;
};

// One bookmark as the bookmarks page shows it.
struct SidePanelBookmark {
  int id = 0;
  std::wstring title;
  std::wstring note;
  std::wstring chapter;
  double audioNoteLength = 0.0;
};

// The open book's bookmark list, and the bookmark records that travel with routed messages.
class ISidePanelBookmarks {
 public:
  virtual ~ISidePanelBookmarks() = default;
  // In list order.
  virtual std::vector<SidePanelBookmark> GetBookmarks() = 0;
  // The bookmark a routed message carries by pointer (zep.on.briowrapper.addbookmark,
  // zep.on.briowrapper.bookmarkupdated); none for a null record.
  virtual std::optional<SidePanelBookmark> ReadRecord(win::LPARAM record) = 0;
  // The record of the list's bookmark with the id, as zep.do.briowrapper.editbookmark
  // expects it in lParam; 0 when the list has no such bookmark.
  virtual win::LPARAM FindRecord(int id) = 0;
};

class ISidePanelBook {
 public:
  virtual ~ISidePanelBook() = default;

  // The navigation list of the name (compared without regard to case); an empty list
  // when there is no book or no such list.
  virtual SidePanelNavList FindNavList(const std::wstring& name) = 0;
  // Every navigation list of the loaded book, in the book's order.
  virtual std::vector<SidePanelNavList> GetNavLists() = 0;
  virtual std::wstring GetBookTitle() = 0;
  // 0 none or other, 1 DAISY 2.02, 2 DAISY 3, 3 text, 4 HTML, 5 DTBook, 6 EPUB,
  // 7 media information, 8 disc information page.
  virtual int GetFormatKind() = 0;
  virtual std::wstring GetBookPath() = 0;
  virtual std::wstring GetStartPagePath() = 0;
  // The selected text, else the current sentence up to its first space, at most 50
  // characters.
  virtual std::wstring GetDefaultFindText() = 0;

  // Starts a full-text search on the engine thread; true when it was handed over. The
  // result arrives later with zep.on.briowrapper.searchcompleted.
  virtual bool SearchText(const std::wstring& text) = 0;
  virtual void AbortSearch() = 0;

  // The reading voice speaks the text (nothing while muted).
  virtual void SpeakTestText(const std::wstring& text) = 0;
  virtual bool IsMuted() = 0;
  // The reading engine's voices; a list index is a voice index.
  virtual std::vector<std::wstring> GetVoiceNames() = 0;

  virtual ISidePanelBookmarks* GetBookmarkList() = 0;
};

// Turns the wrapper of zep.briownd.sendwrapper (its lParam) into the pages' view of the
// book; null leaves a page without a book. Until one is installed every answer is null.
using SidePanelBookResolver = std::function<ISidePanelBook*(win::LPARAM wrapper)>;
SidePanelBookResolver SetSidePanelBookResolver(SidePanelBookResolver resolver);
ISidePanelBook* ResolveSidePanelBook(win::LPARAM wrapper);

// The self-voicing voice that the self-voice page drives.
class ISelfVoiceSynth {
 public:
  virtual ~ISelfVoiceSynth() = default;
  // Switches self-voicing on or off without a word.
  virtual void SetOn(bool on) = 0;
  // Switch with the spoken confirmation ("Self voicing is now on." / "... off.").
  virtual void AnnounceOn() = 0;
  virtual void AnnounceOff() = 0;
  // The synthesiser's own voices; the page lists these, so that the index it stores is an
  // index into the very list the synthesiser selects from.
  virtual std::vector<std::wstring> GetVoiceNames() = 0;
  virtual void SelectVoice(int index) = 0;
  virtual void SetRate(int rate) = 0;
  virtual void SetPitch(int pitch) = 0;
  virtual void SetVolume(int volume) = 0;
  virtual void Stop() = 0;
  virtual void Speak(const std::wstring& text) = 0;
};

// Finds the installed self-voice hook's voice; null while there is none.
using SelfVoiceSynthLookup = std::function<ISelfVoiceSynth*()>;
SelfVoiceSynthLookup SetSelfVoiceSynthLookup(SelfVoiceSynthLookup lookup);
ISelfVoiceSynth* FindSelfVoiceSynth();

// Picks a colour with the desktop's colour dialog, starting at color; false on Cancel.
using ColorChooser = std::function<bool(win::HWND parent, win::COLORREF* color)>;
ColorChooser SetColorChooser(ColorChooser chooser);
bool ChooseColorDialog(win::HWND parent, win::COLORREF* color);
