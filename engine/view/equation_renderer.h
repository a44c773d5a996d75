#pragma once
// Equations as pictures with a spoken text: each MathML math element of a document gives
// way to an img of the equation whose alt is the equation read as text. The pictures come
// from an equation composer (MathML in; the text and PNG bytes out) that the program
// installs where it can draw; without one the renderer is not ready and documents keep
// their MathML. The working files go into a folder of the renderer's own.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace html {
class Element;
}
namespace xml {
class DOMDocument;
}

class CEquationComposer {
 public:
  virtual ~CEquationComposer() = default;
  virtual void SetMathML(const std::wstring& markup) = 0;
  virtual std::wstring GetAltText() = 0;
  // PNG file bytes; empty when the equation cannot be drawn.
  virtual std::vector<unsigned char> GetImage() = 0;
};

using EquationComposerFactory = std::function<std::unique_ptr<CEquationComposer>()>;
// Installed once by the program (a composer over the web engine); none by default.
void SetEquationComposerFactory(EquationComposerFactory factory);

// The equation as it is read aloud: its alttext when it has one, else its parts in
// reading order ("a over b", "x to the power 2", "square root of y").
std::wstring MathMLToText(const std::wstring& markup);
// The same, read from the math element of a page in place.
std::wstring MathMLToText(const html::Element& math);

class CEquationRenderer {
 public:
  CEquationRenderer() = default;
  ~CEquationRenderer() { Release(); }
  CEquationRenderer(const CEquationRenderer&) = delete;
  CEquationRenderer& operator=(const CEquationRenderer&) = delete;

  // 0 and ready when a composer could be made and the working folder exists.
  int Create();
  // Lets the composer go and deletes the working folder with all it holds.
  void Release();
  bool IsReady() const { return m_ready; }
  const std::wstring& GetWorkingFolder() const { return m_folder; }

  // Replaces each math element that has children by an img of it (inside an imggroup
  // when `wrap` is 1); 0 when at least one was replaced. A base folder not empty gets
  // the document a head base element pointing there, unless it has one.
  int ReplaceMath(xml::DOMDocument& document, int wrap, std::wstring baseFolder);
  // The next "tmp_N.html" in the working folder; 1 when there is none.
  int MakeTempHtmlPath(std::wstring* path);

  void SetMathML(const std::wstring& markup);
  std::wstring GetAltText();
  // Writes the current equation's picture to the next "img_N.png"; its path, or empty.
  std::wstring SaveImage();

  // The first id in the equation's markup (its own or a descendant's).
  static std::wstring GetMathId(const std::wstring& markup);
  // The MathML prefix a document's internal subset declares ("MATHML.prefix"), or empty.
  static std::wstring GetMathPrefix(const xml::DOMDocument& document);

 private:
  std::unique_ptr<CEquationComposer> m_composer;
  std::wstring m_folder;  // ends with "/"
  int m_imageCounter = 0;
  int m_pageCounter = 0;
  bool m_ready = false;
};

// A composer that reads the equation with MathMLToText and draws it with `paint` (MathML
// in, PNG bytes out), for the program to install over its drawing layer.
std::unique_ptr<CEquationComposer> MakeEquationComposer(
    std::function<std::vector<unsigned char>(const std::wstring& mathml)> paint);
