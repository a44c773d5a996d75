#pragma once
// XSLT 1.0 over the DOM: a compiled stylesheet (template) and processors that run it
// with parameters. Stylesheets may come from books: they can read local files through
// document(), but never write files, make folders or use the network.

#include <map>
#include <memory>
#include <string>

#include "platform/xml/dom.h"

namespace xml {

class MemoryStream;
struct CompiledStylesheet;

class XSLProcessor {
 public:
  XSLProcessor() = default;
  explicit XSLProcessor(std::shared_ptr<CompiledStylesheet> stylesheet) : stylesheet_(std::move(stylesheet)) {}

  void setInput(const Node& input) { input_ = input; }
  // A top-level xsl:param, passed as a string (quoted safely, whatever it holds).
  void addParameter(const std::wstring& name, const std::wstring& value) { parameters_[name] = value; }
  // Files the stylesheet reads with document() must lie inside this folder (after links
  // and ".." are resolved); an empty folder lifts the limit.
  void restrictReadingTo(const std::wstring& folder) { readFolder_ = folder; }

  // The output document's content is replaced by the result tree; text marked with
  // disable-output-escaping stays marked and is written raw when the document is saved.
  bool transform(DOMDocument& output);
  // The serialised result (xsl:output method and encoding; UTF-8 by default).
  bool transform(MemoryStream& output);
  // The serialised result as text.
  bool transform(std::wstring& output);

  std::wstring error() const { return error_; }

 private:
  struct Result;
  bool Run(Result& result);

  std::shared_ptr<CompiledStylesheet> stylesheet_;
  Node input_;
  std::map<std::wstring, std::wstring> parameters_;
  std::wstring readFolder_;
  std::wstring error_;
};

class XSLTemplate {
 public:
  // Compiles the stylesheet (a document or its root element); false when it is not
  // a valid stylesheet.
  bool setStylesheet(const Node& stylesheet);
  XSLProcessor createProcessor() const { return XSLProcessor(compiled_); }
  std::wstring error() const { return error_; }

 private:
  std::shared_ptr<CompiledStylesheet> compiled_;
  std::wstring error_;
};

}  // namespace xml
