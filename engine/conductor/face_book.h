#pragma once
// The open book: opening one (the view's side on the GUI thread, then the engine thread's
// command 0), the format, synchronisation manager and reader it is held in, its path and
// the temporary files it made, and the stylesheets that turn books into pages.
//
// The stylesheet and default-source setters only store their value: it is read the next
// time a book is turned into a page (a DTBook or EPUB book opening, a DAISY 3 content
// document shown, a distribution-information book opening); nothing shown is redone.

#include <memory>
#include <string>

#include "engine/conductor/conductor_records.h"

class CFormatBase;
class CSynchManager;
class CXMLReaderBase;

class CConductorBookFace {
 public:
  // Opening runs on the GUI thread (OpenBookSync, OpenClipboardSync), then on the engine
  // thread's command 0 (OpenBook and the openers the owner runs as commands 46 to 49).
  virtual CSynchManager* GetSynchManager() const = 0;
  virtual CXMLReaderBase* GetReader() const = 0;
  virtual CFormatBase* GetFormat() const = 0;
  // Takes the book: drops the book open before (a fresh manager with the same settings,
  // empty player and speech tables), gives it the manager, this conductor and the reader, and opens it
  // at the position (from its start when empty) under the synchronisation lock. The
  // open's result; CONDUCTOR_E_SYNCH_TIMEOUT when the lock was not to be had.
  virtual int OpenFormat(std::unique_ptr<CFormatBase> format, const std::wstring& path,
                         const std::wstring& position) = 0;

  virtual int OpenBookSync(const std::wstring& path, int viewIndex) = 0;
  virtual int OpenBook(const std::wstring& position, int start) = 0;
  virtual int OpenHtml(const std::wstring& position, int start) = 0;
  virtual int OpenEpub(const std::wstring& position, int start) = 0;
  // The EPUB's page, written meanwhile, into the view (command 55, the view's thread);
  // when there is none the engine's open goes on to fail.
  virtual void ShowWrittenEpubPage() = 0;
  virtual int OpenDtbook(const std::wstring& position, int start) = 0;
  virtual int OpenDtbookDocument(const std::wstring& position, int start, const std::wstring& unused) = 0;
  // The clipboard's text as a book: the view's side first (GUI thread; 1 when the
  // clipboard holds no text, and the open book stays), then command 46 reads it on the
  // engine thread. Success and failure end as for OpenBook.
  virtual int OpenClipboardSync(int viewIndex) = 0;
  virtual int OpenClipboardText(int start) = 0;
  virtual bool HasClipboardText() const = 0;
  virtual std::wstring GetFullBookPath() const = 0;
  virtual const std::wstring& GetBookPath() const = 0;
  // A temporary file of ours (a converted page); only such files are ever deleted.
  virtual void AdoptTemporaryFile(const std::wstring& path) = 0;
  virtual bool IsOwnTemporaryFile(const std::wstring& path) const = 0;

  // The announcement's conductor reads its file with a reader of the same kind as the
  // book's; null forgets it.
  virtual int CopyReaderKind(const CXMLReaderBase* reader) = 0;
  virtual CXMLReaderBase* GetBorrowedReader() const = 0;

  // Our own stylesheets and style definitions, by address ("res://..." or a file).
  virtual void SetXhtmlXslUrl(const std::wstring& url) = 0;
  virtual void SetDtbookXslUrl(const std::wstring& url) = 0;
  virtual void SetCssConversionUrl(const std::wstring& url) = 0;
  virtual void SetDefaultCssUrl(const std::wstring& url) = 0;
  virtual void SetDistInfoDefaultSource(const std::wstring& text) = 0;

 protected:
  ~CConductorBookFace() = default;
};
