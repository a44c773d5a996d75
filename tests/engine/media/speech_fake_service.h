/*
 * One FakeServiceState is shared between the test and each service the factory makes. A test sets
 * the voices and results in it beforehand, and reads the recorded calls from it after the engine
 * has taken its own FakeService. Events go the other way: Raise hands them to whatever handler the
 * engine registered through SetEventHandler.
 */
#pragma once
// A desktop speech service of the test's own: its voices, what it was asked to do, and
// reports raised on a thread of its own as the real service raises them.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/speech_service.h"

struct FakeServiceState {
  std::vector<speech::ServiceVoice> voices;
  bool selectWorks = true;
  std::vector<std::wstring> spoken;
  int cancels = 0;
  int lastMessage = 0;
  int rate = 0, pitch = 0, volume = 0;
  std::function<void(const speech::ServiceEvent&)> handler;

  // The join makes this synchronous: handler calls run on another thread, but all have returned
  // when Raise does. A handler that waits for the calling thread would therefore deadlock.
  void Raise(std::vector<speech::ServiceEvent> events) {
    std::thread([this, events] {
      for (const auto& e : events) {
        if (handler) handler(e);
      }
    }).join();
  }
};

class FakeService final : public speech::SpeechService {
 public:
  explicit FakeService(std::shared_ptr<FakeServiceState> state) : state_(std::move(state)) {}
  std::vector<speech::ServiceVoice> ListVoices() override { return state_->voices; }
  bool SelectVoice(const speech::ServiceVoice&) override { return state_->selectWorks; }
  bool SetRate(int v) override {
    state_->rate = v;
    return true;
  }
  bool SetPitch(int v) override {
    state_->pitch = v;
    return true;
  }
  bool SetVolume(int v) override {
    state_->volume = v;
    return true;
  }
  bool Speak(const std::wstring& text) override {
    state_->spoken.push_back(text);
    // Numbers start at 1, so LastMessage() returns 0 until something is spoken.
    ++state_->lastMessage;
    return true;
  }
  int LastMessage() const override { return state_->lastMessage; }
  bool Cancel() override {
    ++state_->cancels;
    return true;
  }
  void SetEventHandler(std::function<void(const speech::ServiceEvent&)> handler) override {
    state_->handler = std::move(handler);
  }

 private:
  std::shared_ptr<FakeServiceState> state_;
};

inline std::function<std::unique_ptr<speech::SpeechService>()> FakeServiceFactory(
    std::shared_ptr<FakeServiceState> state) {
  // Each call makes a new service on the same state, so counts and handler carry over.
  return [state] { return std::make_unique<FakeService>(state); };
}

inline speech::ServiceEvent Report(speech::ServiceEventKind kind, int position = 0, int message = 0) {
  speech::ServiceEvent e;
  e.kind = kind;
  e.position = position;
  e.message = message;
  return e;
}
