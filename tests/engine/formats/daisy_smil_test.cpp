#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/formats/book_info.h"
#include "engine/formats/daisy/format_daisy.h"
#include "engine/formats/daisy/text.h"
#include "platform/xml/utf8.h"
#include "tests/engine/formats/daisy_test_book.h"

namespace {

using daisytest::Ncc;
using daisytest::Par;
using daisytest::Smil;
using daisytest::TempFolder;
using daisytest::Wired;

// A book of one NCC heading and one SMIL file with the given body.
struct OneFileBook {
  explicit OneFileBook(const std::string& smilBody, const std::string& nccBody = "") {
    folder.Write("ncc.html",
                 Ncc("", nccBody.empty() ? "<h1 id=\"h1\"><a href=\"a.smil#nowhere\">One</a></h1>" : nccBody));
    folder.Write("a.smil", Smil(smilBody));
    opened = book.format.Open(folder.File("ncc.html"));
    host = book.manager.GetCurrentHost();
  }

  // The synchronisation items of a timeline, in order.
  std::vector<CSynchItem*> Timeline(int key) const {
    std::vector<CSynchItem*> items;
    if (host)
      for (const auto& timeline : host->GetTimelines())
        if (timeline->GetKey() == key)
          for (const auto& item : timeline->GetItems()) items.push_back(item.get());
    return items;
  }

  TempFolder folder;
  Wired<CFormatDAISY> book;
  int opened = -1;
  CSynchHost* host = nullptr;
};

std::vector<std::string> Classes(const CSynchItem* item) {
  std::vector<std::string> classes;
  for (const CSynchInfoItem* info : item->GetInfoItems()) classes.push_back(info->GetClassName());
  return classes;
}

CSynchInfoItem* WithId(const CSynchItem* item, const std::wstring& id) {
  for (CSynchInfoItem* info : item->GetInfoItems())
    if (info->GetId() == id) return info;
  return nullptr;
}

template <class T>
T* InfoOf(const CSynchItem* item) {
  for (CSynchInfoItem* info : item->GetInfoItems())
    if (auto* found = dynamic_cast<T*>(info); found && std::string(info->GetClassName()) == T().GetClassName())
      return found;
  return nullptr;
}

TEST(DaisySmilTest, AParOfTextAndAudioGivesThreeItems) {
  OneFileBook b(
      "<par id=\"PAR1\"><text src=\"Chap1.html#P1\" id=\"P1\"/>"
      "<audio src=\"A.mp3\" clip-begin=\"npt=1.5s\" clip-end=\"npt=3.25s\" id=\"a1\"/></par>");
  ASSERT_EQ(b.opened, 0);
  ASSERT_NE(b.host, nullptr);
  const auto text = b.Timeline(0);
  const auto audio = b.Timeline(1);
  ASSERT_EQ(text.size(), 2u);
  ASSERT_EQ(audio.size(), 1u);

  EXPECT_EQ(Classes(text[0]), (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CTTSInfoItem"}));
  EXPECT_EQ(text[0]->GetStartTime(), 0.0);
  EXPECT_EQ(InfoOf<CTTSInfoItem>(text[0])->GetIndex(), 0);
  const CTextInfoItem* textItem = InfoOf<CTextInfoItem>(text[0]);
  EXPECT_EQ(textItem->GetId(), L"p1");
  EXPECT_EQ(textItem->GetSrc(), L"0#p1");
  EXPECT_EQ(b.book.format.GetHostDocument(L"0", false), L"chap1.html");

  EXPECT_EQ(Classes(audio[0]), (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CAudioInfoItem"}));
  const CAudioInfoItem* clip = InfoOf<CAudioInfoItem>(audio[0]);
  EXPECT_DOUBLE_EQ(clip->GetClipBegin(), 1.5);
  EXPECT_DOUBLE_EQ(clip->GetDuration(), 1.75);
  // The conductor knows the clip by its synchronisation item.
  EXPECT_TRUE(clip->GetSrc().empty());
  EXPECT_EQ(text[0]->GetParallelStarts(), std::vector<CSynchItem*>{audio[0]});
  EXPECT_EQ(audio[0]->GetParallelStarts(), std::vector<CSynchItem*>{text[0]});
  EXPECT_EQ(audio[0]->GetParallelEnds(), std::vector<CSynchItem*>{text[0]});

  EXPECT_EQ(Classes(text[1]),
            (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CPauseSynchInfoItem"}));
  EXPECT_DOUBLE_EQ(text[1]->GetStartTime(), 1.75);
  EXPECT_TRUE(text[0]->IsStructureStart());
  EXPECT_EQ(text[0]->GetNumber(), 1);
  EXPECT_EQ(audio[0]->GetNumber(), 2);
  EXPECT_EQ(text[1]->GetNumber(), 3);

  ASSERT_EQ(b.book.owner.audio.size(), 1u);
  const auto& registered = b.book.owner.audio[0];
  EXPECT_EQ(registered.id, L"a1");
  EXPECT_DOUBLE_EQ(registered.begin, 1.5);
  EXPECT_DOUBLE_EQ(registered.end, 3.25);
  EXPECT_EQ(registered.timelineKey, 1);
  EXPECT_EQ(registered.item, audio[0]);
  EXPECT_EQ(registered.path, b.folder.File("a.mp3"));
  ASSERT_EQ(b.book.owner.tts.size(), 1u);
  EXPECT_TRUE(b.book.owner.tts[0].hasAudio);
}

TEST(DaisySmilTest, ElementNamesAreReadWithoutRegardToCase) {
  OneFileBook b(
      "<PAR id=\"PAR1\"><Text src=\"Chap1.html#P1\" id=\"P1\"/>"
      "<AUDIO src=\"A.mp3\" clip-begin=\"npt=1.5s\" clip-end=\"npt=3.25s\" id=\"a1\"/></PAR>");
  ASSERT_EQ(b.opened, 0);
  ASSERT_NE(b.host, nullptr);
  const auto text = b.Timeline(0);
  const auto audio = b.Timeline(1);
  ASSERT_EQ(text.size(), 2u);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(Classes(text[0]), (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CTTSInfoItem"}));
  EXPECT_EQ(Classes(audio[0]), (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CAudioInfoItem"}));
  EXPECT_EQ(InfoOf<CTextInfoItem>(text[0])->GetId(), L"p1");
  EXPECT_DOUBLE_EQ(InfoOf<CAudioInfoItem>(audio[0])->GetDuration(), 1.75);
  // The text is shown while its clip plays, not spoken.
  EXPECT_EQ(InfoOf<CTTSInfoItem>(text[0])->GetIndex(), 0);
  ASSERT_EQ(b.book.owner.tts.size(), 1u);
  EXPECT_TRUE(b.book.owner.tts[0].hasAudio);
}

// Values read in place from a document lower as the same values read as wide text.
TEST(DaisyTextTest, Utf8ValuesLowerAsWideOnes) {
  const char* const values[] = {"",
                                "text",
                                "TEXT",
                                "TeXt",
                                "p1",
                                "Chap1.html#P1",
                                "npt=1.5S",
                                "t\xC3\xAB"
                                "xt",
                                "\xC3\x9C"
                                "ber",
                                "\xE2\x84\xAA",
                                "te\xFFxt",
                                "audio",
                                "AUDIO\xC3\x89"};
  const char* const names[] = {"text", "audio", "k", "", "p1"};
  for (const char* value : values) {
    const std::wstring wide = DaisyLower(xml::WideFromUtf8(value));
    EXPECT_EQ(DaisyLowerUtf8(value), wide) << value;
    for (const char* name : names) {
      const std::string_view lower(name);
      EXPECT_EQ(DaisyLowerUtf8Is(value, name), wide == std::wstring(lower.begin(), lower.end()))
          << value << " " << name;
    }
  }
  for (const char* clip : {"npt=1.5s", "0:00:05", "npt=x=2s", "3min", ""}) {
    const std::wstring wide = xml::WideFromUtf8(clip);
    EXPECT_DOUBLE_EQ(DaisyClipSeconds(std::string_view(clip)), DaisyClipSeconds(wide)) << clip;
    EXPECT_DOUBLE_EQ(DaisyClipLength(std::string_view("npt=1s"), std::string_view(clip)),
                     DaisyClipLength(std::wstring(L"npt=1s"), wide))
        << clip;
  }
}

// Reading positions are written with the books' own number writer.
TEST(DaisyTextTest, NumbersAreAppendedAsNumberToStringWritesThem) {
  for (const int value : {0, 7, 10, 99, 2000, 76000, -1, -10, -305, INT_MAX, INT_MIN}) {
    std::wstring text = L"1##";
    AppendNumber(text, value);
    EXPECT_EQ(text, L"1##" + NumberToString(value)) << value;
  }
}

TEST(DaisySmilTest, ATextWithoutAudioIsSpoken) {
  OneFileBook b("<par id=\"p1\"><text src=\"c.html#x\" id=\"t1\"/></par><par id=\"p2\"><text src=\"c.html#y\"/></par>");
  const auto text = b.Timeline(0);
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(InfoOf<CTTSInfoItem>(text[0])->GetIndex(), 1);
  EXPECT_DOUBLE_EQ(text[2]->GetStartTime(), 0.00001);
  ASSERT_EQ(b.book.owner.tts.size(), 2u);
  EXPECT_FALSE(b.book.owner.tts[0].hasAudio);
  // The second text had no id: the first generated one.
  EXPECT_EQ(b.book.owner.tts[1].id, L"__brio2_unik_id__1");
}

TEST(DaisySmilTest, ClipValuesAreClockValues) {
  const struct {
    const char* begin;
    const char* end;
    double clipBegin;
    double duration;
  } cases[] = {
      {"npt=0:00:05", "npt=0:00:07.5", 5.0, 2.5},
      {"npt=12.345s", "npt=13.345s", 12.345, 1.0},
      {"1.5s", "", 1.5, 0.0},
      {"npt=4s", "npt=2s", 4.0, 0.0},
      {"junk", "npt=1s", 0.0, 1.0},
      // Read in lower case, as every value of the file.
      {"NPT=1S", "Npt=3.5S", 1.0, 2.5},
      {"npt=1s", "npt=2\xC3\xA9", 1.0, 0.0},
  };
  for (const auto& c : cases) {
    std::string audio = std::string("<audio src=\"a.mp3\" clip-begin=\"") + c.begin + "\"";
    if (*c.end) audio += std::string(" clip-end=\"") + c.end + "\"";
    OneFileBook b("<par id=\"p1\"><text src=\"c.html#x\"/>" + audio + "/></par>");
    const auto clips = b.Timeline(1);
    ASSERT_EQ(clips.size(), 1u) << c.begin;
    const CAudioInfoItem* clip = InfoOf<CAudioInfoItem>(clips[0]);
    EXPECT_DOUBLE_EQ(clip->GetClipBegin(), c.clipBegin) << c.begin;
    EXPECT_DOUBLE_EQ(clip->GetDuration(), c.duration) << c.begin;
    ASSERT_EQ(b.book.owner.audio.size(), 1u);
    EXPECT_DOUBLE_EQ(b.book.owner.audio[0].end - b.book.owner.audio[0].begin, c.duration) << c.begin;
    // The running time moves by the clip's length only.
    EXPECT_DOUBLE_EQ(b.Timeline(0).back()->GetStartTime(), c.duration) << c.begin;
  }
}

TEST(DaisySmilTest, ClipSourcesAreUnescapedInLowerCase) {
  const struct {
    const char* src;
    const char* file;
  } cases[] = {
      {"a.mp3", "a.mp3"}, {"My%20Clip.MP3", "my clip.mp3"}, {"sub/b%2Emp3", "sub/b.mp3"}, {"C.mp3#x", "c.mp3#x"}};
  for (const auto& c : cases) {
    OneFileBook b(std::string("<par id=\"p1\"><text src=\"c.html#x\"/><audio src=\"") + c.src +
                  "\" clip-begin=\"0s\" clip-end=\"1s\"/></par>");
    ASSERT_EQ(b.book.owner.audio.size(), 1u) << c.src;
    EXPECT_EQ(b.book.owner.audio[0].path, b.folder.File(c.file)) << c.src;
  }
}

TEST(DaisySmilTest, EndOfParAndStructureBits) {
  OneFileBook b(
      "<par id=\"p1\" end=\"x\"><text src=\"c.html#a\"/></par>"
      "<par id=\"p2\" system-required=\"prodnote-on\"><text src=\"c.html#b\"/>"
      "<seq><audio src=\"a.mp3\" clip-begin=\"0s\" clip-end=\"1s\"/>"
      "<audio src=\"a.mp3\" clip-begin=\"1s\" clip-end=\"2s\"/></seq></par>");
  const auto text = b.Timeline(0);
  ASSERT_EQ(text.size(), 4u);
  // A par with an end attribute ends in an unnamed custom item, not a pause.
  EXPECT_EQ(Classes(text[1]).back(), "CCustomSynchInfoItem");
  EXPECT_EQ(Classes(text[3]).back(), "CPauseSynchInfoItem");
  // Every item inside the producer's note carries its structure item.
  const auto clips = b.Timeline(1);
  ASSERT_EQ(clips.size(), 2u);
  for (const CSynchItem* item : {text[2], text[3], clips[0], clips[1]}) {
    const CSynchInfoItem* structure = WithId(item, L"p2");
    ASSERT_NE(structure, nullptr);
    EXPECT_TRUE(structure->GetStructureBits().IsSet(1));
  }
  // The first par's text is spoken, which takes a moment of the timeline.
  EXPECT_DOUBLE_EQ(clips[1]->GetStartTime(), 1.00001);
  EXPECT_DOUBLE_EQ(text[3]->GetStartTime(), 2.00001);
}

TEST(DaisySmilTest, AFootnoteIsLinkedFromThePrecedingPar) {
  OneFileBook b(
      "<par id=\"ref\"><text src=\"c.html#a\"/></par>"
      "<par id=\"note\" system-required=\"footnote-on\"><text src=\"c.html#n\"/></par>");
  const auto text = b.Timeline(0);
  ASSERT_EQ(text.size(), 4u);
  CSynchInfoItem* reference = WithId(text[0], L"ref");
  CSynchInfoItem* note = WithId(text[2], L"note");
  ASSERT_TRUE(reference && note);
  EXPECT_EQ(reference->GetLinkedItem(), note);
  EXPECT_TRUE(note->GetStructureBits().IsSet(2));
  // A text without an id is one text item, found again under its generated id.
  EXPECT_EQ(Classes(text[0]), (std::vector<std::string>{"CCustomSynchInfoItem", "CTextInfoItem", "CTTSInfoItem"}));
}

TEST(DaisySmilTest, ALinkInASeqIsWalkedAsTheSeq) {
  OneFileBook b("<a href=\"x\"><text src=\"c.html#a\" id=\"t\"/></a>");
  const auto text = b.Timeline(0);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(Classes(text[0]), (std::vector<std::string>{"CTextInfoItem", "CTTSInfoItem"}));
}

TEST(DaisySmilTest, NavigationMarkersFollowTheNcc) {
  OneFileBook b(Par("p1", "c.html#a", "0", "1") + Par("p2", "c.html#b", "1", "2") + Par("p3", "c.html#c", "2", "3"),
                "<span class=\"page-normal\" id=\"pg1\"><a href=\"a.smil#p1\">1</a></span>"
                "<span class=\"page-normal\" id=\"pg2\"><a href=\"a.smil#P3\">2</a></span>");
  const auto text = b.Timeline(0);
  ASSERT_EQ(text.size(), 6u);
  auto markerOf = [](const CSynchItem* item) {
    std::vector<std::wstring> markers;
    for (const CSynchInfoItem* info : item->GetInfoItems())
      if (auto* custom = dynamic_cast<const CCustomSynchInfoItem*>(info); custom && !custom->NameRef().empty())
        markers.push_back(custom->GetId() + L"@" + custom->GetSrc());
    return markers;
  };
  EXPECT_EQ(markerOf(text[0]), std::vector<std::wstring>{L"pg1@ncc.html#pg1"});
  EXPECT_EQ(markerOf(text[3]), std::vector<std::wstring>{L"pg1@ncc.html#pg1"});
  // The second marker replaces the first from its par on.
  EXPECT_EQ(markerOf(text[4]), std::vector<std::wstring>{L"pg2@ncc.html#pg2"});
}

// The sources of the navigation markers an item carries.
std::vector<std::wstring> MarkersOf(const CSynchItem* item) {
  std::vector<std::wstring> markers;
  for (const CSynchInfoItem* info : item->GetInfoItems())
    if (auto* custom = dynamic_cast<const CCustomSynchInfoItem*>(info); custom && !custom->NameRef().empty())
      markers.push_back(custom->GetSrc());
  return markers;
}

// The markers of the text items (one per par) of the current host's first timeline.
std::vector<std::vector<std::wstring>> MarkersOfCurrentHost(const CSynchManager& manager) {
  std::vector<std::vector<std::wstring>> markers;
  if (const CSynchHost* host = manager.GetCurrentHost())
    for (const auto& timeline : host->GetTimelines())
      if (timeline->GetKey() == 0)
        for (const auto& item : timeline->GetItems())
          if (!item->GetInfoItems().empty() &&
              std::string(item->GetInfoItems().back()->GetClassName()) == "CTTSInfoItem")
            markers.push_back(MarkersOf(item.get()));
  return markers;
}

TEST(DaisySmilTest, NavigationMarkersOfEachFileFollowEachListInItsOrder) {
  // A list is read in its order up to its first entry in a later file: an entry of an
  // earlier file listed after that is not marked in its own file, but is carried into
  // the later one from its start.
  TempFolder folder;
  folder.Write("ncc.html", Ncc("",
                               "<h1 id=\"h1\"><a href=\"a.smil#a1\">A</a></h1>"
                               "<span class=\"page-normal\" id=\"pg1\"><a href=\"b.smil#b1\">1</a></span>"
                               "<span class=\"page-normal\" id=\"pg2\"><a href=\"a.smil#a2\">2</a></span>"
                               "<span class=\"page-normal\" id=\"pg3\"><a href=\"b.smil#B2\">3</a></span>"
                               "<span class=\"page-normal\" id=\"pg4\"><a href=\"b.smil#b2\">4</a></span>"));
  folder.Write("a.smil", Smil(Par("a1", "c.html#a", "0", "1") + Par("a2", "c.html#b", "1", "2")));
  folder.Write("b.smil", Smil(Par("b1", "c.html#c", "0", "1") + Par("b2", "c.html#d", "1", "2") +
                              Par("b3", "c.html#e", "2", "3")));
  Wired<CFormatDAISY> book;
  ASSERT_EQ(book.format.Open(folder.File("ncc.html")), 0);
  using Markers = std::vector<std::vector<std::wstring>>;
  EXPECT_EQ(MarkersOfCurrentHost(book.manager), (Markers{{L"ncc.html#h1"}, {L"ncc.html#h1"}}));
  ASSERT_EQ(book.format.NextSection(), 0);
  // "B2" finds the par "b2" written in lower case; pg4 then follows pg3 onto it.
  EXPECT_EQ(MarkersOfCurrentHost(book.manager), (Markers{{L"ncc.html#h1", L"ncc.html#pg1"},
                                                         {L"ncc.html#h1", L"ncc.html#pg4"},
                                                         {L"ncc.html#h1", L"ncc.html#pg4"}}));
}

TEST(DaisySmilTest, ANavigationMarkerIsFoundByItsIdWhenItComesFirst) {
  // The heading's marker carries its NCC id "p3" and goes before p2: the page that
  // targets "p3" finds that marker first, before the par of that id, and goes before it.
  OneFileBook b(Par("p1", "c.html#a", "0", "1") + Par("p2", "c.html#b", "1", "2") + Par("p3", "c.html#c", "2", "3") +
                    Par("p4", "c.html#d", "3", "4"),
                "<h1 id=\"p3\"><a href=\"a.smil#p2\">One</a></h1>"
                "<span class=\"page-normal\" id=\"pg1\"><a href=\"a.smil#p3\">1</a></span>"
                "<span class=\"page-normal\" id=\"p1\"><a href=\"a.smil#p4\">2</a></span>"
                "<span class=\"page-normal\" id=\"pg3\"><a href=\"a.smil#p1\">3</a></span>");
  using Markers = std::vector<std::vector<std::wstring>>;
  // The marker with the id "p1" comes after the par p1: the search for "p1" finds the par.
  EXPECT_EQ(MarkersOfCurrentHost(b.book.manager), (Markers{{L"ncc.html#pg3"},
                                                           {L"ncc.html#pg1", L"ncc.html#p3"},
                                                           {L"ncc.html#pg1", L"ncc.html#p3"},
                                                           {L"ncc.html#p3", L"ncc.html#p1"}}));
}

TEST(DaisySmilTest, ANavigationMarkerFindsAnIdAsWrittenWhateverItsCharacters) {
  // The page targets the clip of the second par: only the id index finds a clip (the
  // fallback search looks at pars and texts), so a marker carried by any item shows
  // that the id was found there.
  struct Case {
    const char* written;  // the par's id in the SMIL file (its clip's id adds "_a")
    const char* target;   // the fragment the NCC points to
    bool found;
  };
  const Case cases[] = {
      {"p2", "p2", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},                        // non-ASCII, as UTF-8
      {"&#233;t&#xE9;", "\xC3\xA9t\xC3\xA9", true},                            // by character references
      {"\xE6\x97\xA5\xF0\x9F\x93\x96", "\xE6\x97\xA5\xF0\x9F\x93\x96", true},  // beyond the BMP
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8", false},                       // one letter apart
      {"p2", "p", false},                                                      // a prefix only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    OneFileBook b(
        Par("p1", "c.html#a", "0", "1") + Par(c.written, "c.html#b", "1", "2") + Par("p3", "c.html#c", "2", "3"),
        "<h1 id=\"h1\"><a href=\"a.smil#p1\">One</a></h1>"
        "<span class=\"page-normal\" id=\"pg1\"><a href=\"a.smil#" +
            std::string(c.target) + "_a\">1</a></span>");
    ASSERT_NE(b.host, nullptr);
    bool marked = false;
    for (const auto& timeline : b.host->GetTimelines())
      for (const auto& item : timeline->GetItems())
        for (const std::wstring& src : MarkersOf(item.get())) marked = marked || src == L"ncc.html#pg1";
    EXPECT_EQ(marked, c.found);
  }
}

TEST(DaisySmilTest, AFileThatDoesNotParseIsReportedAndMakesNoHost) {
  TempFolder folder;
  folder.Write("ncc.html", Ncc("", "<h1><a href=\"a.smil#x\">A</a></h1>"));
  folder.Write("a.smil", "<smil><body><seq><par></seq></body>");
  Wired<CFormatDAISY> book;
  book.format.Open(folder.File("ncc.html"));
  EXPECT_EQ(book.format.GetSmilFiles().front().hostId, -1);
  EXPECT_TRUE(book.manager.GetHosts().empty());
  ASSERT_EQ(book.owner.errors.size(), 1u);
  EXPECT_EQ(book.owner.errors[0].second, FORMAT_ERROR_BOOK_FILE);
  EXPECT_FALSE(book.owner.errors[0].first.empty());
  EXPECT_EQ(book.format.NextItem(), 1);
}

TEST(DaisySmilTest, OpensABookOfOneSmilFile) {
  TempFolder folder;
  folder.Write("sub/only.smil", Smil(Par("p1", "c.html#a", "0", "2") + Par("p2", "c.html#b", "2", "3.5")));
  Wired<CFormatDAISY> book;
  EXPECT_EQ(book.format.OpenSmilFile(folder.File("sub/only.smil")), 0);
  ASSERT_EQ(book.format.GetSmilFiles().size(), 1u);
  const CSmilFileEntry& entry = book.format.GetSmilFiles().front();
  EXPECT_EQ(entry.name, L"only.smil");
  EXPECT_EQ(entry.hostId, 1);
  EXPECT_DOUBLE_EQ(entry.duration, 3.5);
  EXPECT_EQ(book.CurrentTextId(), L"p1_t");
}

}  // namespace
