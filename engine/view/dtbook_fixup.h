#pragma once
// Repairs the head of a DTBook file before it is parsed: an XML declaration, the root's
// name, the document type declaration and the root's default namespace. Works on the
// file's bytes (UTF-16 files are held as UTF-8 and written back as UTF-16), knows
// enough XML to stay out of comments, CDATA sections, processing instructions and
// quoted attribute values, and always leaves a document as well-formed as it found it.

#include <cstdint>
#include <string>

class CXMLTextFixup {
 public:
  CXMLTextFixup() = default;
  CXMLTextFixup(const CXMLTextFixup&) = delete;
  CXMLTextFixup& operator=(const CXMLTextFixup&) = delete;

  // 0 when bytes were read; 1 for an empty path, a file that cannot be opened or is empty.
  int ReadFile(const std::wstring& path);
  // 0 when the whole text was written to the file (created anew), else 1.
  int WriteFile(const std::wstring& path) const;
  // Writes the text to a new file of ours in the temporary folder and names it in `path`;
  // 0 on success, else 1 with no file left behind.
  int WriteTemporaryFile(std::wstring& path) const;

  // An XML declaration at the start when there is none, naming the encoding a byte-order
  // mark or the bytes themselves make certain; only text that is not UTF-8 has its
  // encoding guessed. Always 0.
  int NormaliseXmlDeclaration();
  // The first element named `oldName` and its end tag get the new name; 0 when renamed or
  // an element named `newName` comes first, else 1.
  int RenameElement(const std::wstring& oldName, const std::wstring& newName);
  // Writes or replaces the document type declaration, keeping an internal subset; 0 when
  // it was written, 1 when there is no XML declaration or document type declaration to
  // put it after or in place of.
  int SetDoctype(const std::wstring& root, const std::wstring& systemId, const std::wstring& publicId);
  // Sets the default namespace of the first element named `root`; 0 when set, else 1.
  int SetDefaultNamespace(const std::wstring& root, const std::wstring& namespaceUri);

  // The text as held (UTF-8 for a UTF-16 file).
  const std::string& GetText() const { return text_; }
  // 0 for bytes taken as they are, 1200 for UTF-16 little-endian, 1201 for big-endian.
  uint32_t GetCodePage() const { return codePage_; }
  const std::wstring& GetPath() const { return path_; }

 private:
  bool Encode(std::string& bytes) const;

  std::wstring path_;
  std::string text_;
  uint32_t codePage_ = 0;
};

// The whole repair the DTBook opener makes, written to a temporary file of ours: 0 and
// the file's path when it was written, else 1 and no file.
int FixUpDtbookFile(const std::wstring& dtbookPath, std::wstring& fixedPath);
