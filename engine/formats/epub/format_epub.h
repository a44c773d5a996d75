#pragma once
// An EPUB publication, shown as the one HTML page its preparation joined from the spine
// (see book_page.h) and read as an HTML book. It adds the publication's book
// information, read from the package document and, where that lacks a title or an
// author, from the navigation control file; and its text search reads the page the view
// shows.

#include <functional>
#include <string>

#include "engine/formats/html/format_html.h"

namespace xml {
class DOMDocument;
class Node;
}  // namespace xml

class CFormatEpub : public CFormatHTML {
 public:
  CFormatEpub();
  ~CFormatEpub() override;

  // The unpacked package document of the open publication; it must stay readable while
  // the book is open.
  // The book reads the page it is shown as; its key and information come from the
  // publication and its unpacked package.
  void Prepare(const CFormatSurroundings& surroundings) override;
  void SetOpfPath(std::wstring path) { m_opfPath = std::move(path); }
  const std::wstring& GetOpfPath() const { return m_opfPath; }
  // The EPUB file of the open publication. A book without identifier and title is
  // known by this file's name, open or closed; the page shown has a name of our own.
  void SetPublicationPath(std::wstring path) { m_publicationPath = std::move(path); }

  // The text of the node's "text" child; `text` is left as it is when there is none.
  void GetNodeText(const xml::Node& node, std::wstring& text) const;
  std::wstring GetAttribute(const xml::Node& node, const std::wstring& name, bool deep, bool lower) const;

  // Positions name the EPUB file: the page shown is unpacked afresh, under a new
  // temporary name, at every open, so a position naming it would never lead back.
  std::wstring GetPosition() override;
  int GoToPosition(std::wstring position) override;

  BookInfoList* ReadBookInfo(std::wstring path) override;
  BookInfoList* GetBookInfo() override;

 protected:
  std::wstring GetSearchDocumentPath() const override;

 private:
  // Loads the document an href of the package names (the navigation control file).
  using HrefLoader = std::function<bool(const std::wstring& href, xml::DOMDocument& document)>;
  void ReadPackageInfo(xml::DOMDocument& package, const HrefLoader& load, CBookInfo& info);
  // A closed publication: the package and the navigation control file are read
  // straight from the archive; nothing is unpacked.
  void ReadArchiveInfo(const std::wstring& archivePath, CBookInfo& info);
  void ReadOpenPackageInfo(CBookInfo& info);

  std::wstring m_opfPath;
  std::wstring m_publicationPath;
};
