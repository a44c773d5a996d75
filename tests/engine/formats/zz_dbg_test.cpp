/*
 * Prints how many milliseconds the steps of opening a DAISY book take, from a book expected at a
 * fixed place under /tmp. It reports figures and sets no expectations.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <iostream>
#include "engine/formats/format_daisy.h"
#include "tests/engine/formats/daisy_test_book.h"
using namespace daisytest;
template <class F> double Ms(F f){ auto t=std::chrono::steady_clock::now(); f(); return std::chrono::duration<double,std::milli>(std::chrono::steady_clock::now()-t).count(); }
TEST(Dbg, X){
  { Wired<CFormatDAISY> b; std::cout << "bookinfo " << Ms([&]{ b.format.ReadBookInfo(L"/tmp/daisy_big/ncc.html"); }) << "\n"; }
  { Wired<CFormatDAISY> b; xml::DOMDocument d; std::cout << "loadhtml " << Ms([&]{ b.reader.LoadHtmlDocument(d, L"/tmp/daisy_big/ncc.html"); }) << "\n";
    // Works on the document parsed by the loadhtml step, so that must come first; parsing is not
    // in this figure.
    std::cout << "meta " << Ms([&]{ b.format.ReadMetadata(d, b.format.GetMetadata()); }) << "\n";
    std::cout << "smillist " << Ms([&]{ b.format.ReadSmilList(d, b.format.GetSmilFiles()); }) << "\n";
  }
  { Wired<CFormatDAISY> b; std::cout << "openfile " << Ms([&]{ b.format.OpenFile(L"/tmp/daisy_big/ncc.html"); }) << "\n";
    // Needs the book opened just above, in the same Wired object.
    std::cout << "top " << Ms([&]{ b.format.GoToTop(1); }) << "\n"; }
}
