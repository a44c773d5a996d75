#include "ui/library/xml_store.h"

#include <cstdio>
#include <filesystem>

#include "foundation/settings.h"
#include "foundation/text_functions.h"

void ConfigureStoreDocument(xml::DOMDocument& document) {
  document.setAsync(false);
  document.setResolveExternals(false);
  document.setValidateOnParse(false);
  document.setProperty(L"NewParser", L"True");
}

int SaveStoreDocument(const xml::DOMDocument& document, const std::wstring& path) {
  const std::string target = ToNarrow(path);
  std::error_code ignored;
  if (std::filesystem::exists(target, ignored)) {
    xml::DOMDocument existing;
    ConfigureStoreDocument(existing);
    if (!existing.load(path) &&
        std::rename(target.c_str(), ToNarrow(SetAsidePath(path)).c_str()) != 0)
      return kStoreSaveFailed;
  }
  return document.save(path) ? 0 : kStoreSaveFailed;
}
