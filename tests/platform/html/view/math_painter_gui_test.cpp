// Equations drawn by the web engine off the screen, read and pictured through the
// renderer as the program installs it.
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/view/equation_renderer.h"
#include "foundation/text_functions.h"
#include "platform/html/view/math_painter.h"
#include "platform/html/view/web_page_view.h"
#include "platform/xml/dom.h"

namespace {

// Has two equations of a small book drawn as pictures and checks their alternative texts and
// sizes. The factory hands the renderer a composer that paints through the web engine; ReplaceMath
// then puts an img in place of each equation, and the files named by src are read back. An alttext
// is taken as it stands, otherwise the text is made from the equation's structure. The factory is
// cleared at the end, so it no longer holds the painter.
TEST(MathPainter, EquationsBecomePicturesOfTheirOwnSize) {
  std::shared_ptr<html::MathPainter> painter = html::CreateMathPainter();
  SetEquationComposerFactory([painter] {
    return MakeEquationComposer([painter](const std::wstring& mathml) { return painter->PaintPng(mathml); });
  });
  CEquationRenderer renderer;
  ASSERT_EQ(renderer.Create(), 0);
  xml::DOMDocument document;
  // The namespace is declared above the equations, as in a book.
  ASSERT_TRUE(
      document.loadXML(LR"(<dtbook xmlns:m="http://www.w3.org/1998/Math/MathML"><p>
<m:math id="wide"><m:mi>x</m:mi><m:mo>=</m:mo><m:mfrac><m:mrow><m:mi>a</m:mi><m:mo>+</m:mo><m:mi>b</m:mi><m:mo>+</m:mo><m:mi>c</m:mi></m:mrow><m:mn>2</m:mn></m:mfrac></m:math>
<m:math id="small" alttext="one"><m:mn>1</m:mn></m:math></p></dtbook>)"));
  ASSERT_EQ(renderer.ReplaceMath(document, 0, L""), 0);
  const xml::NodeList images = document.selectNodes(L"//img");
  ASSERT_EQ(images.length(), 2);
  EXPECT_EQ(images.item(0).getAttribute(L"alt"), L"x = a + b + c over 2");
  EXPECT_EQ(images.item(1).getAttribute(L"alt"), L"one");
  QImage wide(QString::fromStdString(ToNarrow(images.item(0).getAttribute(L"src"))));
  QImage small(QString::fromStdString(ToNarrow(images.item(1).getAttribute(L"src"))));
  ASSERT_FALSE(wide.isNull());
  ASSERT_FALSE(small.isNull());
  EXPECT_GT(wide.width(), small.width() * 2);
  EXPECT_GT(wide.height(), small.height());  // the fraction stands on two lines
  SetEquationComposerFactory({});
}

}  // namespace

int main(int argc, char** argv) {
  html::PrepareWebEngine();
  // Set before the application object, which picks its platform when constructed; a platform
  // chosen by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
