#pragma once

#include <list>
#include <string>

// An element name met in a SMIL file with the key of the channel holding its items.
struct CSmilElementType {
  std::wstring name;
  int channelKey = -1;
};

// One SMIL file of a book, in reading order.
struct CSmilFileEntry {
  std::wstring name;
  std::wstring folder;
  int hostId = -1;
  int index = 0;
  double start = 0.0;
  double duration = 0.0;
  std::wstring volumeMark;
  // The file could not be read (missing, not well-formed, no body): reported once,
  // passed over by moves from then on.
  bool damaged = false;
  std::list<CSmilElementType> elementTypes;
};

// Where the SMIL file of the host starts in the book's reading time; 0 for a host of
// no listed file.
inline double SmilFileStart(const std::list<CSmilFileEntry>& files, int hostId) {
  for (const CSmilFileEntry& entry : files)
    if (entry.hostId == hostId) return entry.start;
  return 0.0;
}
