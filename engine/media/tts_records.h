#pragma once
// The records the speech engines share: one voice of an engine's list (also one entry of
// the voice exclude list) and the word-progress record sent with zep.tts.done.

#include <string>

#include "platform/speech/guid.h"

using GUID = speech::Guid;

// Engine kinds; also the bits of CTTS::EnumVoices's flags.
constexpr int TTS_ENGINE_SAPI4 = 1;
constexpr int TTS_ENGINE_SAPI5 = 2;
constexpr int TTS_ENGINE_VOX = 4;

struct CTTSVoiceInfo {
  std::wstring m_name;
  int m_engineKind = 0;
  GUID m_modeGuid;
  GUID m_engineGuid;
  int m_tokenIndex = 0;
  int m_languageId = 0;
  std::wstring m_languageName;
  std::wstring m_vendor;
};

struct CTTSWordInfo {
  std::wstring m_word;
  int m_start = 0;
  int m_length = 0;
  int m_tag = 0;

  // The form that tells the receiver the speech has ended.
  void SetEnd(int tag) {
    m_word.clear();
    m_start = -1;
    m_length = -1;
    m_tag = tag;
  }
};

// Every no-break space becomes a space: the synthesisers read it as part of a word, and a
// one-for-one replacement keeps every position.
std::wstring ReplaceNoBreakSpaces(std::wstring text);
