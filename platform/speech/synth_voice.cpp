#include "platform/speech/synth_voice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/speech/speech_markup.h"

namespace speech {

namespace {

constexpr int kOk = 0;
constexpr int kInvalidArg = static_cast<int>(0x80070057u);
constexpr int kFail = static_cast<int>(0x80004005u);

// The sample clock is looked at when the next word is due to be heard, but no sooner than
// this after the last look. A clock that moved is trusted to go on at the sample rate up
// to the longest wait (a word of a slow voice is heard later than that); one that stood
// still (an output held) is looked at less and less often, up to the longest still wait.
constexpr auto kClockPoll = std::chrono::milliseconds(4);
constexpr auto kLongestClockWait = std::chrono::milliseconds(250);
constexpr auto kLongestStillWait = std::chrono::milliseconds(50);

struct Job {
  unsigned long stream = 0;
  uint64_t generation = 0;
  MarkedText text;
  SynthSettings settings;
};

struct Mark {
  uint64_t sample = 0;
  SpeechEvent event;
};

}  // namespace

struct SynthVoice::Impl final : SynthSink {
  std::unique_ptr<AudioSink> sink;
  SinkFactory sinks;
  int sampleRate = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::deque<Mark> marks;
  std::deque<SpeechEvent> events;
  uint64_t generation = 0;
  unsigned long lastStream = 0;
  unsigned long doneStream = 0;
  bool synthesizing = false;
  uint64_t synthesisGeneration = 0;
  bool quit = false;
  std::function<void()> notify;

  std::string voiceId;
  long rate = 0;
  unsigned volume = 100;
  VoiceStatus status;

  // The sample clock when last looked at, and the wait while it stands still.
  uint64_t lastPlayed = UINT64_MAX;
  std::chrono::milliseconds stillWait = kClockPoll;

  // The text being synthesised: written by the worker under the lock.
  const Job* current = nullptr;
  uint64_t currentBase = 0;

  std::thread worker;

  ~Impl() override {
    {
      std::lock_guard lock(mutex);
      quit = true;
      ++generation;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  // Moves the marks whose audio was reached into the event queue.
  bool DeliverDue() {
    if (marks.empty()) return false;
    const uint64_t played = sink ? sink->Played() : UINT64_MAX;
    bool raised = false;
    while (!marks.empty() && marks.front().sample <= played) {
      const Mark& m = marks.front();
      if (m.event.kind == SpeechEventKind::EndInputStream) doneStream = m.event.stream;
      events.push_back(m.event);
      marks.pop_front();
      raised = true;
    }
    if (raised) changed.notify_all();
    return raised;
  }

  // How long until the next mark's audio is heard, by the sample clock.
  std::chrono::milliseconds UntilNextMark() {
    const uint64_t played = sink ? sink->Played() : UINT64_MAX;
    if (played == lastPlayed) {
      stillWait = std::min(stillWait * 2, kLongestStillWait);
      return stillWait;
    }
    lastPlayed = played;
    stillWait = kClockPoll;
    const uint64_t ahead = marks.front().sample > played ? marks.front().sample - played : 0;
    const auto due = std::chrono::milliseconds(sampleRate > 0 ? ahead * 1000 / static_cast<uint64_t>(sampleRate) : 0);
    return std::clamp(due, kClockPoll, kLongestClockWait);
  }

  void Notify(std::unique_lock<std::mutex>& lock) {
    std::function<void()> callback = notify;
    lock.unlock();
    if (callback) callback();
    lock.lock();
  }

  void Purge(std::unique_lock<std::mutex>& lock) {
    ++generation;
    jobs.clear();
    marks.clear();
    events.clear();
    if (sink) sink->Drop();
    doneStream = lastStream;
    // No wait for the worker: a synthesis of the purged text may still be queued for
    // the synthesiser, which another voice can hold for a long text. Every sample it
    // hands over is checked against the generation under this lock, so nothing of the
    // purged texts reaches the output once this returns.
    changed.notify_all();
  }

  // A synthesis still running for a purged text is not speech.
  bool Idle() const { return jobs.empty() && marks.empty() && !(synthesizing && synthesisGeneration == generation); }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (quit) return;
      if (DeliverDue()) {
        Notify(lock);
        continue;
      }
      if (!jobs.empty()) {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        synthesizing = true;
        synthesisGeneration = job.generation;
        current = &job;
        currentBase = sink ? sink->Written() : 0;
        lock.unlock();
        if (!job.text.plain.empty()) EspeakLibrary::Instance().Synthesize(job.text.plain, job.settings, *this);
        lock.lock();
        synthesizing = false;
        current = nullptr;
        // A text that failed still ends, so that nobody waits for it forever.
        if (generation == job.generation) {
          Mark end;
          end.sample = sink ? sink->Written() : 0;
          end.event.kind = SpeechEventKind::EndInputStream;
          end.event.stream = job.stream;
          marks.push_back(end);
        }
        changed.notify_all();
        continue;
      }
      if (marks.empty()) {
        changed.wait(lock);
      } else {
        changed.wait_for(lock, UntilNextMark());
      }
    }
  }

  bool Wanted() override {
    std::lock_guard lock(mutex);
    return current && current->generation == generation;
  }

  bool OnAudio(const int16_t* samples, size_t count) override {
    std::unique_lock lock(mutex);
    if (!current || current->generation != generation) return false;
    if (sink) sink->Write(samples, count);
    if (DeliverDue()) Notify(lock);
    return current && current->generation == generation;
  }

  void OnWord(uint64_t sample, int position, int length) override {
    std::lock_guard lock(mutex);
    if (!current || current->generation != generation) return;
    const auto [start, len] = current->text.ToSource(position, length);
    Mark m;
    m.sample = currentBase + sample;
    m.event.kind = SpeechEventKind::WordBoundary;
    m.event.stream = current->stream;
    m.event.inputWordPos = start;
    m.event.inputWordLen = len;
    marks.push_back(m);
  }
};

SynthVoice::SynthVoice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SynthVoice::~SynthVoice() = default;

std::unique_ptr<SynthVoice> SynthVoice::Create(SinkFactory sinks) {
  EspeakLibrary& library = EspeakLibrary::Instance();
  if (!library.Ready()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->sampleRate = library.SampleRate();
  impl->sinks = sinks ? std::move(sinks) : SinkFactory(OpenDeviceSink);
  impl->sink = impl->sinks(impl->sampleRate);
  if (!impl->sink) return nullptr;
  Impl* raw = impl.get();
  impl->worker = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<SynthVoice>(new SynthVoice(std::move(impl)));
}

std::vector<VoiceToken> SynthVoice::EnumerateTokens() { return EspeakLibrary::Instance().Voices(); }

int SynthVoice::SetVoice(size_t tokenIndex) {
  const auto& tokens = EspeakLibrary::Instance().Voices();
  if (tokenIndex >= tokens.size()) return kInvalidArg;
  std::lock_guard lock(impl_->mutex);
  impl_->voiceId = tokens[tokenIndex].identifier;
  return kOk;
}

void SynthVoice::SetRate(long rate) {
  std::lock_guard lock(impl_->mutex);
  impl_->rate = rate;
}

void SynthVoice::SetVolume(unsigned volume) {
  std::lock_guard lock(impl_->mutex);
  impl_->volume = volume;
}

int SynthVoice::SetOutput() {
  std::unique_lock lock(impl_->mutex);
  if (impl_->sink) return kOk;
  impl_->sink = impl_->sinks(impl_->sampleRate);
  return impl_->sink ? kOk : kFail;
}

int SynthVoice::Speak(const std::wstring& text, unsigned flags, unsigned long* stream) {
  MarkedText marked = ParseSpeechMarkup(text, (flags & SPF_IS_XML) != 0);
  std::unique_lock lock(impl_->mutex);
  if (flags & SPF_PURGEBEFORESPEAK) {
    impl_->Purge(lock);
    if (text.empty()) return kOk;
  }
  if (!impl_->sink) return kFail;
  Job job;
  job.stream = ++impl_->lastStream;
  job.generation = impl_->generation;
  job.settings.voice = impl_->voiceId;
  job.settings.wordsPerMinute = WordsPerMinuteFromRate(impl_->rate);
  job.settings.volume = SynthVolumeFromVolume(impl_->volume);
  job.settings.pitch = SynthPitchFromPitch(marked.pitch.value_or(0));
  job.text = std::move(marked);
  const unsigned long id = job.stream;
  const uint64_t generation = job.generation;
  impl_->jobs.push_back(std::move(job));
  impl_->changed.notify_all();
  if (stream) *stream = id;
  if (!(flags & SPF_ASYNC)) {
    impl_->changed.wait(lock, [&] { return impl_->doneStream >= id || impl_->generation != generation; });
  }
  return kOk;
}

bool SynthVoice::GetEvent(SpeechEvent& event) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->events.empty()) return false;
  event = impl_->events.front();
  impl_->events.pop_front();
  impl_->status.currentStream = event.stream;
  if (event.kind == SpeechEventKind::WordBoundary) {
    impl_->status.inputWordPos = event.inputWordPos;
    impl_->status.inputWordLen = event.inputWordLen;
  }
  return true;
}

VoiceStatus SynthVoice::GetStatus() {
  std::lock_guard lock(impl_->mutex);
  VoiceStatus s = impl_->status;
  s.speaking = !impl_->Idle();
  return s;
}

void SynthVoice::SetNotify(std::function<void()> notify) {
  std::lock_guard lock(impl_->mutex);
  impl_->notify = std::move(notify);
}

bool SynthVoice::WaitUntilDone(unsigned milliseconds) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return impl_->Idle(); });
}

}  // namespace speech
