#include "platform/speech/speech_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace speech {
namespace {

TEST(SpeechService, NoRunningServiceMeansNoConnection) {
  // Point the client at a socket that cannot exist, so that whatever runs on the machine
  // the answer is "no service", and nothing is started on our behalf.
  ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tomeglider-test/speechd.sock", 1);
  EXPECT_EQ(ConnectSpeechService(), nullptr);
}

TEST(SpeechService, WordsAreMarkedByCharacterPosition) {
  struct Case {
    std::wstring text;
    std::string marked;
  };
  const Case cases[] = {
      {L"A quick fox", "<speak><mark name=\"0\"/>A <mark name=\"2\"/>quick <mark name=\"8\"/>fox</speak>"},
      {L"  a<b & \"c\"",
       "<speak>  <mark name=\"2\"/>a&lt;b <mark name=\"6\"/>&amp; <mark name=\"8\"/>&quot;c&quot;</speak>"},
      {L"мир\u00a0да", "<speak><mark name=\"0\"/>мир\u00a0<mark name=\"4\"/>да</speak>"},
      {L"", "<speak></speak>"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkWords(c.text), c.marked);
}

}  // namespace
}  // namespace speech
