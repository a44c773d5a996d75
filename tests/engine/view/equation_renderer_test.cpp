// Equations replaced by pictures with their spoken text, over a composer that draws a
// fixed picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/view/equation_renderer.h"
#include "foundation/text_functions.h"
#include "platform/html/document.h"
#include "platform/xml/dom.h"

namespace {

// Answers for the markup it was given last, so SetMathML has to come before the two getters. Its
// alt text is the real wording of the equation, which lets the tests expect exact alt attributes.
// The image is only the first four bytes of a PNG signature; that is enough, as the tests check
// that the file exists and do not decode it.
struct FixedComposer : CEquationComposer {
  std::wstring markup;
  void SetMathML(const std::wstring& m) override { markup = m; }
  std::wstring GetAltText() override {
    return markup.find(L"<m:none/>") != std::wstring::npos ? L"" : MathMLToText(markup);
  }
  std::vector<unsigned char> GetImage() override { return {0x89, 'P', 'N', 'G'}; }
};

// The factory is shared by the whole test program. Resetting it in the destructor, which also runs
// when an ASSERT leaves the test early, keeps the test without a composer independent of the test
// order.
struct Installed {
  Installed() {
    SetEquationComposerFactory([] { return std::make_unique<FixedComposer>(); });
  }
  ~Installed() { SetEquationComposerFactory({}); }
};

TEST(EquationText, AlttextFirstThenThePartsInReadingOrder) {
  // An alttext attribute wins over the content, runs of spaces shrink to one, and an annotation is
  // left out. mroot holds its index second but reads it first: z and 3 give "root 3 of z". Markup
  // that does not parse gives an empty text.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {LR"(<math alttext="E equals m c squared"><mi>E</mi></math>)", L"E equals m c squared"},
      {LR"(<math><mfrac><mi>a</mi><mn>2</mn></mfrac></math>)", L"a over 2"},
      {LR"(<m:math xmlns:m="http://www.w3.org/1998/Math/MathML"><m:msup><m:mi>x</m:mi><m:mn>2</m:mn></m:msup><m:mo>+</m:mo><m:msqrt><m:mi>y</m:mi></m:msqrt></m:math>)",
       L"x to the power 2 + square root of y"},
      {LR"(<math><mroot><mi>z</mi><mn>3</mn></mroot><mtext>  and   so   on </mtext></math>)", L"root 3 of z and so on"},
      {LR"(<math><semantics><mi>π</mi><annotation>pi</annotation></semantics></math>)", L"π"},
      {L"<math><mi>broken", L""},
  };
  for (const auto& [markup, text] : cases) EXPECT_EQ(MathMLToText(markup), text) << ToNarrow(markup);
}

// The sentence reader words the equations of the page it reads in place, as it would
// their markup.
TEST(EquationText, AnEquationOfAPageReadsAsItsMarkup) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {LR"(<math alttext="E equals m c squared"><mi>E</mi></math>)", L"E equals m c squared"},
      {LR"(<math><mfrac><mi>a</mi><mn>2</mn></mfrac></math>)", L"a over 2"},
      {LR"(<math><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><msqrt><mi>y</mi></msqrt></math>)",
       L"x to the power 2 + square root of y"},
      {LR"(<math><mroot><mi>z</mi><mn>3</mn></mroot><mtext>  and   so   on </mtext></math>)", L"root 3 of z and so on"},
      {LR"(<math><semantics><mi>π</mi><annotation>pi</annotation></semantics></math>)", L"π"},
  };
  for (const auto& [markup, text] : cases) {
    // The elements found below are plain pointers into this document, so it has to live until they
    // have been read.
    auto document = html::Document::Create();
    document->LoadFromString(std::wstring(L"<html><body><p>") + markup + L"</p></body></html>");
    const std::vector<html::Element*> found = document->body()->getElementsByTagName(L"math");
    // Must stop here when nothing was found, since front() on an empty vector is undefined.
    ASSERT_EQ(found.size(), 1u) << ToNarrow(markup);
    EXPECT_EQ(MathMLToText(*found.front()), text) << ToNarrow(markup);
  }
}

// Converters of real books nest rows far deeper than they need; each level is read once,
// so that an equation 60 levels deep is worded as soon as a flat one. Fractions with a
// stray third part read their parts in order.
TEST(EquationText, DeepNestingIsReadOncePerLevel) {
  // Each level holds an "a" and the next level; the innermost holds "a", "x" and "y".
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"mrow", L"a "}, {L"mstyle", L"a "}, {L"mfrac", L"a over "}};
  // The first 59 levels have two parts, "a" and the next level, so each adds its reading once. The
  // innermost has three, which even mfrac reads in order as "a x y". Reading each level twice
  // would double the work 60 times over, and the test would not finish.
  for (const auto& [level, reads] : cases) {
    std::wstring markup = L"<math>";
    for (int i = 0; i < 60; ++i) markup += std::wstring(L"<") + level + L"><mi>a</mi>";
    markup += L"<mi>x</mi><mi>y</mi>";
    for (int i = 0; i < 60; ++i) markup += std::wstring(L"</") + level + L">";
    markup += L"</math>";
    std::wstring expected;
    for (int i = 0; i < 59; ++i) expected += reads;
    EXPECT_EQ(MathMLToText(markup), expected + L"a x y") << ToNarrow(level);
  }
}

TEST(EquationRenderer, WithoutAComposerNothingChanges) {
  // With no factory installed, Create fails, and ReplaceMath must then report 1 and leave the
  // equation in the document.
  CEquationRenderer renderer;
  EXPECT_EQ(renderer.Create(), 1);
  xml::DOMDocument document;
  ASSERT_TRUE(document.loadXML(L"<p><math><mi>x</mi></math></p>"));
  EXPECT_EQ(renderer.ReplaceMath(document, 0, L""), 1);
  EXPECT_EQ(document.selectNodes(L"//math").length(), 1);
}

TEST(EquationRenderer, EquationsBecomePicturesInAFolderOfTheirOwn) {
  // Has to come before Create, which fails without a factory.
  Installed installed;
  CEquationRenderer renderer;
  ASSERT_EQ(renderer.Create(), 0);
  // Copied now, because the path is needed after Release to see that the folder is gone.
  const std::filesystem::path folder(ToNarrow(renderer.GetWorkingFolder()));
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  struct Case {
    const wchar_t* markup;
    int wrap;
    const wchar_t* expected;  // the body afterwards
  };
  // Both documents go through one renderer, and picture numbers run on: img_0 in the first, img_1
  // and img_2 in the second. The empty equation stays as it was and uses up no number. With wrap
  // set to 1 the picture is put inside an imggroup; with 0 it stands alone.
  const Case cases[] = {
      // A declared prefix is found; an equation without an id of its own takes a descendant's.
      {LR"(<!DOCTYPE dtbook [<!ENTITY % MATHML.prefix "mml">]><dtbook xmlns:mml="http://www.w3.org/1998/Math/MathML"><p><mml:math><mml:mi id="v1">x</mml:mi></mml:math><mml:math/></p></dtbook>)",
       1, LR"(<p><imggroup><img src="FOLDERimg_0.png" alt="x" id="v1"/></imggroup><mml:math/></p>)"},
      {LR"(<html><head><title>t</title></head><body><math id="e1"><mi>a</mi></math><m:math xmlns:m="http://www.w3.org/1998/Math/MathML"><m:mi>b</m:mi></m:math><math><m:none xmlns:m="x"/></math></body></html>)",
       0,
       LR"(<body><img src="FOLDERimg_1.png" alt="a" id="e1"/><img src="FOLDERimg_2.png" alt="b"/><math><m:none xmlns:m="x"/></math></body>)"},
  };
  for (const Case& c : cases) {
    xml::DOMDocument document;
    ASSERT_TRUE(document.loadXML(c.markup)) << ToNarrow(c.markup);
    EXPECT_EQ(renderer.ReplaceMath(document, c.wrap, L"/books/one"), 0);
    // Matching on local-name() finds the element whatever its namespace; the first p or body in
    // the document is taken.
    const xml::Node body = document.selectSingleNode(L"//*[local-name() = 'p' or local-name() = 'body']");
    std::wstring expected = c.expected;
    // Puts the real folder in place of the six letters of FOLDER until none is left, as its name
    // differs on each run.
    for (std::size_t at; (at = expected.find(L"FOLDER")) != std::wstring::npos;)
      expected.replace(at, 6, renderer.GetWorkingFolder());
    EXPECT_EQ(body.xml(), expected);
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "img_2.png"));

  xml::DOMDocument page;
  // A page without equations still gets its base element.
  ASSERT_TRUE(page.loadXML(L"<html><head><title>t</title></head><body/></html>"));
  renderer.ReplaceMath(page, 0, L"/books/one");
  renderer.ReplaceMath(page, 0, L"/books/one");
  ASSERT_EQ(page.selectNodes(L"//base").length(), 1);  // never a second one
  // The base must be the first child of head, before the title. The added slash matters: without
  // it, relative addresses would resolve against /books/ instead of /books/one/.
  EXPECT_EQ(page.selectSingleNode(L"//head/*[1]").getAttribute(L"href"), L"/books/one/");

  std::wstring first, second;
  EXPECT_EQ(renderer.MakeTempHtmlPath(&first), 0);
  EXPECT_EQ(renderer.MakeTempHtmlPath(&second), 0);
  // Pages have a count of their own, starting at 0 although three pictures were already numbered.
  EXPECT_EQ(first, renderer.GetWorkingFolder() + L"tmp_0.html");
  EXPECT_EQ(second, renderer.GetWorkingFolder() + L"tmp_1.html");
  // Release deletes the folder together with the pictures in it; after that there is no place for
  // a page, so asking for a path fails.
  renderer.Release();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(renderer.MakeTempHtmlPath(&first), 1);
}

}  // namespace
