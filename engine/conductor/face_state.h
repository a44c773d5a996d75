#pragma once
// Where the reading is and what is kept across a book change: the position, the elapsed
// time, where each clip stopped, the location and speech records, and the previous book
// held aside while another opens.
//
// GetPosition and GetElapsedTime answer on any thread without waiting for the engine:
// while it holds the book they answer with what was last kept.

#include <string>
#include <utility>
#include <vector>

#include "engine/conductor/conductor_records.h"

class CConductorStateFace {
 public:
  // After a successful open: frees the previous book.
  virtual int CloseMediaPlayers() = 0;
  // After a failed open: frees the new book and shows the previous one again.
  virtual int RestorePreviousBook() = 0;
  // Whether a book waits aside while another opens.
  virtual bool HoldsPreviousBook() const = 0;

  // Seconds from the start of the book to the reading place; DAISY 2.02, DAISY 3 and
  // distribution-information books only (0 for others). Any thread, without waiting:
  // while the book or its players are busy, the figure kept when they were last free.
  virtual double GetElapsedTime() = 0;
  // Where each channel's clip stopped (host, channel), kept until the next move.
  virtual std::vector<std::pair<std::pair<int, CConductorChannelKey>, double>> GetPlayedPositions() const = 0;
  // The reading position. While the engine holds the book (a drain waiting for a player,
  // a move under way) the last position the book reported answers at once.
  virtual std::wstring GetPosition() = 0;

  virtual const CConductorLocation& GetLocation() const = 0;
  virtual const CConductorSpeechRecord& GetCurrentSpeech() const = 0;

 protected:
  ~CConductorStateFace() = default;
};
