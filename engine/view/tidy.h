#pragma once
// Cleans a file that the XML parser refuses into a well-formed copy, through HTML Tidy.

#include <cstdint>
#include <memory>
#include <string>

class CMLangCodePages;

class CTidy {
 public:
  CTidy();
  virtual ~CTidy();
  CTidy(const CTidy&) = delete;
  CTidy& operator=(const CTidy&) = delete;

  // Each reads the input in its declared or detected encoding, repairs it and writes the
  // result to the output path: 0 when the output was written, 1 when a path is empty or
  // Tidy could not read, repair or write the file.
  int CleanXml(const std::wstring& input, const std::wstring& output);
  int CleanHtmlToXml(const std::wstring& input, const std::wstring& output);
  int CleanHtmlToXhtml(const std::wstring& input, const std::wstring& output);

  // The charset that a byte-order mark at the start of the file names ("utf-8", "utf-16",
  // "utf-16be"), else empty.
  static std::string GetBomCharset(const std::wstring& path);
  // The lower-cased charset parameter of a content-type value, empty when there is none.
  static std::string GetCharsetParameter(const std::wstring& contentType);

  // What Tidy said about the last file, for diagnostics.
  const std::string& Messages() const { return messages_; }

 private:
  struct TidyState;

  int Clean(const std::wstring& input, const std::wstring& output, bool utf8OutputForUtf8Input);
  void SetHtmlToXhtmlOptions();
  void SetXmlOptions();
  void SetHtmlToXmlOptions();
  std::string FindCharset(const std::wstring& input);
  std::string DetectCharset(const std::wstring& input);

  std::unique_ptr<TidyState> tidy_;
  std::string messages_;
  std::unique_ptr<CMLangCodePages> codePages_;
};

// Makes HTML Tidy the clean-up service of the XML document reader.
void InstallTidyCleaner();
