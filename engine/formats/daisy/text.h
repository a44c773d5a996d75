#pragma once
// Small text helpers of the DAISY 2.02 reader.

#include <initializer_list>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/daisy/smil_file_entry.h"
#include "platform/xml/dom.h"

class CFormatOwner;

// A document of the book loaded as the reader loads them all: nothing read from outside.
void DaisyPrepareDocument(xml::DOMDocument& document);
// Every letter in lower case; DAISY 2.02 ids and references compare in lower case.
std::wstring DaisyLower(std::wstring text);
// DaisyLower of UTF-8 text (a value read in place from a document).
std::wstring DaisyLowerUtf8(std::string_view text);
// Whether the UTF-8 text is plain ASCII, as nearly every name, id and src of a book is.
bool DaisyIsAscii(std::string_view text);
// The UTF-8 text as wide text, into a string kept from use to use: ASCII is copied as it is
// into the room the string has.
void DaisyAssignWide(std::wstring& target, std::string_view text);
// Whether DaisyLower of the UTF-8 text equals the lower-case ASCII name, without a copy.
bool DaisyLowerUtf8Is(std::string_view text, std::string_view lowerAscii);
// DaisyLower(text) == lower, without making the lowered copy.
bool DaisyLowerEquals(const std::wstring& text, const std::wstring& lower);
// The leading decimal integer of the text (after leading blanks); 0 without one.
int DaisyLeadingNumber(const std::wstring& text);
// Seconds of a SMIL clock value or timecount ("0:00:05", "12.5s", "npt=3s"); 0 when it
// does not read.
double DaisyClockSeconds(const std::wstring& text);
// Seconds of a clip-begin or clip-end value, with or without its "npt=" kind.
double DaisyClipSeconds(const std::wstring& value);
// What a clip plays, in seconds: none when its end is missing or before its beginning.
double DaisyClipLength(const std::wstring& clipBegin, const std::wstring& clipEnd);
// The same two of values in UTF-8.
double DaisyClipSeconds(std::string_view value);
double DaisyClipLength(std::string_view clipBegin, std::string_view clipEnd);
// The text before and after the first "#"; a "#" in first place counts as none when
// hashFirstIsNone is set (the whole text is then the file part).
void DaisySplitReference(const std::wstring& reference, std::wstring& file, std::wstring& fragment,
                         bool hashFirstIsNone);
// The path as it exists on disk: the book's references are compared in lower case, while
// file systems here tell case apart. Each missing component is looked up without regard
// to case; the path is returned unchanged when that finds nothing.
std::wstring DaisyExistingPath(const std::wstring& path);
// The SMIL files' paths below the base folder, as the book names them: the disk is not
// looked at, so that thousands of files cost nothing on the thread that asks (whoever
// opens one finds it on disk with DaisyExistingPath).
std::vector<std::wstring> SmilPathsInFolder(const std::wstring& baseFolder, const std::list<CSmilFileEntry>& files);
// Whether a reference of the book (already unescaped) names a file inside the book's
// folder: relative, without a scheme, and no ".." leading above where it starts.
bool DaisyStaysInBook(const std::wstring& reference);
// A media file the book names (a clip, a picture) as it exists on disk. One leading out of
// the book's folder is never opened: it comes back empty, to be passed over as a missing
// file is, and the owner is told of it once (refused keeps the ones told).
std::wstring DaisyMediaInBook(const std::wstring& path, const std::wstring& bookFolder, std::set<std::wstring>& refused,
                              CFormatOwner* owner);
// The file a reference of the book names, resolved against the folder of the file that
// holds it, as DaisyMediaInBook gives it. An absolute path or an address with a scheme
// is taken as it stands: it names a file outside unless it points back into the book.
std::wstring DaisyFileInBook(const std::wstring& folder, const std::wstring& reference, const std::wstring& bookFolder,
                             std::set<std::wstring>& refused, CFormatOwner* owner);

// The first element from the top one down, in document order, for which found() holds;
// walked without recursion (a book's nesting has no bound).
template <class Found>
xml::Node DaisyFindElement(const xml::Node& top, Found&& found) {
  xml::Node node = top;
  while (node) {
    if (node.nodeType() == xml::NODE_ELEMENT && found(node)) return node;
    xml::Node next = node.firstChild();
    while (!next && node && node != top) {
      next = node.nextSibling();
      if (!next) node = node.parentNode();
    }
    node = next;
  }
  return {};
}

// Every element from the top one down, in document order.
template <class Visit>
void DaisyForEachElement(const xml::Node& top, Visit&& visit) {
  DaisyFindElement(top, [&](const xml::Node& element) {
    visit(element);
    return false;
  });
}

// The first element whose name as written is one of the names: "//name" in the default
// query mode, without a query's walk through the whole file.
xml::Node DaisyFirstNamed(const xml::Node& top, std::initializer_list<const wchar_t*> names);
