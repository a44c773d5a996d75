#pragma once

#include <string>

// One report of the conductor to its owner window, sent with zep.conductor.report.
struct CConductorReport {
  int kind = 0;
  std::wstring text1;
  std::wstring text2;
  std::wstring text3;
  std::wstring text4;
};

// Report kinds the formats' reports become.
enum ConductorReportKind {
  CRK_BOOK_LIMIT = 4,
  CRK_NAV_POSITION = 5,
  CRK_OTHER_VOLUME = 6,
  CRK_ERROR = 11,
  CRK_EXTERNAL_LINK = 13,
  // Reading reached a link or picture: text2 "navitem", text3 "svg" for a picture.
  CRK_NAV_ITEM_REACHED = 17,
};
