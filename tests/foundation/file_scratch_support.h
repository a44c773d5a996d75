#pragma once
// The scratch folder of the tests, with wide paths as the helpers under test take them.

#include <string>

#include "platform/xml/utf8.h"
#include "platform/xml/xml_test_support.h"

class ScratchFolder : public xmltest::ScratchFolder {
 public:
  std::wstring wpath() const { return xml::WideFromUtf8(path().string()); }
  std::wstring wpath(const std::string& relative) const { return xml::WideFromUtf8((path() / relative).string()); }
};
