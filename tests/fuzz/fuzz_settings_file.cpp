// Settings files and every other XML document come from outside: any bytes must give a
// document or a parse error, and the settings reader must cope with any tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/settings.h"
#include "platform/xml/dom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xml::DOMDocument document;
  if (!document.loadBytes(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  CSettings list;
  for (const xml::Node& element : document.getElementsByTagName(L"group")) {
    CSettingGroup group;
    xml::NamedNodeMap attributes = element.attributes();
    if (attributes.length() > 0) group.SetName(attributes.item(0).nodeValue());
    group.ReadXml(element);
    for (const CSetting& setting : group.GetSettings()) {
      (void)setting.GetInt();
      (void)setting.GetDouble();
      (void)setting.GetRect();
      (void)setting.GetColor();
    }
  }
  (void)document.xml();
  (void)document.selectNodes(L"//setting[@type='Int']/@value");
  return 0;
}
