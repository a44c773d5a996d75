// The video surface over Qt Multimedia. Frames are painted by a plain widget from a
// video sink, so the picture shows on any platform plugin (no GL window to embed) and a
// grab of the host shows what the user sees.

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/media/video_surface.h"
#include "platform/win/qt/gui_loop.h"

namespace media {
namespace {

constexpr qint64 kSeekTolerance = 300;  // ms
constexpr int kSeekRetries = 3;

class FramePainter : public QWidget {
 public:
  // The sink outlives the painter: a host window that goes takes the painter with it,
  // never the player's output.
  explicit FramePainter(QVideoSink* sink) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Video"));
    QObject::connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      // Until a seek has landed the backend may still hand out frames from before it: the
      // clip's first picture is the one at its start, never a flash of another place.
      if (m_holdBeforeUs >= 0 && frame.startTime() >= 0 && frame.startTime() + kSeekTolerance * 1000 < m_holdBeforeUs)
        return;
      m_holdBeforeUs = -1;
      m_frame = frame.toImage();
      update();
    });
  }

  // Frames before the time (ms) are not shown; -1 shows every frame again.
  void HoldFramesBefore(qint64 ms) { m_holdBeforeUs = ms < 0 ? -1 : ms * 1000; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull()) return;
    const QSize size = m_frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, m_frame);
  }

 private:
  QImage m_frame;
  qint64 m_holdBeforeUs = -1;
};

// Everything the GUI thread works on; shared with the queued calls so that a surface
// dropped on another thread never leaves a call with a dangling object.
struct State {
  std::mutex listenerMutex;
  VideoSurface::Listener listener;
  std::atomic<bool> fullScreen{false};

  // GUI thread only.
  QPointer<FramePainter> painter;
  QVideoSink* sink = nullptr;
  QMediaPlayer* player = nullptr;
  QAudioOutput* audio = nullptr;
  QString loaded;
  double pendingBegin = -1;  // a position to take once the duration is known
  bool playWhenReady = false;
  bool awaitingStart = false;
  // A seek asked for right after loading can be lost by the backend; it is asked again
  // until the position agrees.
  qint64 seekTarget = -1;
  int seekRetries = 0;

  void Notify(VideoEvent event, const std::string& text) {
    VideoSurface::Listener copy;
    {
      std::lock_guard lock(listenerMutex);
      copy = listener;
    }
    if (copy) copy(event, text);
  }

  void EnsurePlayer() {
    if (!sink) sink = new QVideoSink;
    if (!painter) painter = new FramePainter(sink);
    if (player) return;
    player = new QMediaPlayer;
    // Tests and machines without a sound card run with the null audio device; the
    // picture plays without sound there.
    if (!std::getenv("TG_NULL_AUDIO")) {
      audio = new QAudioOutput;
      player->setAudioOutput(audio);
    }
    player->setVideoSink(sink);
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [this](qint64 position) { CheckSeek(position); });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        TakePending();
      else if (status == QMediaPlayer::EndOfMedia)
        Notify(VideoEvent::kEnded, {});
      else if (status == QMediaPlayer::InvalidMedia)
        Fail(player->errorString());
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [this](QMediaPlayer::Error, const QString& text) { Fail(text); });
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player, [this](QMediaPlayer::PlaybackState s) {
      if (s == QMediaPlayer::PlayingState && awaitingStart) {
        awaitingStart = false;
        Notify(VideoEvent::kStarted, {});
      }
    });
  }

  void Fail(const QString& text) {
    // The file is dropped so that a later clip of it is tried afresh.
    awaitingStart = false;
    pendingBegin = -1;
    loaded.clear();
    Notify(VideoEvent::kFailed, text.isEmpty() ? std::string("the video cannot be played") : text.toStdString());
  }

  void TakePending() {
    if (pendingBegin < 0 || !player || player->duration() <= 0) return;
    seekTarget = static_cast<qint64>(pendingBegin * 1000);
    seekRetries = 0;
    if (painter) painter->HoldFramesBefore(seekTarget);
    player->setPosition(seekTarget);
    pendingBegin = -1;
    if (playWhenReady)
      player->play();
    else
      player->pause();
  }

  void CheckSeek(qint64 position) {
    if (seekTarget < 0) return;
    if (std::abs(position - seekTarget) <= kSeekTolerance || ++seekRetries > kSeekRetries) {
      // A seek the backend never took must not leave the picture frozen.
      if (std::abs(position - seekTarget) > kSeekTolerance && painter) painter->HoldFramesBefore(-1);
      seekTarget = -1;
      return;
    }
    player->setPosition(seekTarget);
  }

  void Start(const std::string& path, double begin, bool play) {
    EnsurePlayer();
    const QString file = QString::fromStdString(path);
    awaitingStart = play;
    playWhenReady = play;
    pendingBegin = begin < 0 ? 0 : begin;
    painter->HoldFramesBefore(static_cast<qint64>(pendingBegin * 1000));
    if (file != loaded) {
      loaded = file;
      player->setSource(QUrl::fromLocalFile(file));
    }
    TakePending();
  }

  void Release() {
    delete player;
    player = nullptr;
    delete audio;
    audio = nullptr;
    delete painter.data();
    delete sink;
    sink = nullptr;
  }
};

class QtVideoSurface : public VideoSurface {
 public:
  QtVideoSurface() : m_state(std::make_shared<State>()) {}
  ~QtVideoSurface() override {
    SetListener(nullptr);
    Post([](State& state) { state.Release(); });
  }

  void SetListener(Listener listener) override {
    std::lock_guard lock(m_state->listenerMutex);
    m_state->listener = std::move(listener);
  }
  void Place(win::HWND host, const win::RECT& rect) override {
    Post([host, rect](State& state) {
      state.EnsurePlayer();
      QWidget* parent = host ? win::qt::WidgetOf(host) : nullptr;
      FramePainter* painter = state.painter;
      if (painter->parentWidget() != parent) painter->setParent(parent);
      if (parent)
        painter->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      else
        painter->resize(rect.right - rect.left, rect.bottom - rect.top);
      painter->show();
      painter->raise();
    });
  }
  void Play(const std::string& path, double begin) override {
    Post([path, begin](State& state) { state.Start(path, begin, true); });
  }
  void Cue(const std::string& path, double begin) override {
    Post([path, begin](State& state) { state.Start(path, begin, false); });
  }
  void Pause() override {
    Post([](State& state) {
      state.awaitingStart = false;
      state.playWhenReady = false;
      if (state.player) state.player->pause();
    });
  }
  void Resume() override {
    Post([](State& state) {
      if (!state.player || state.loaded.isEmpty()) return;
      state.awaitingStart = true;
      state.playWhenReady = true;
      if (state.pendingBegin < 0) state.player->play();
    });
  }
  void Repaint() override {
    Post([](State& state) {
      if (state.painter) state.painter->update();
    });
  }
  void SetFullScreen(bool on) override {
    m_state->fullScreen = on;
    Post([on](State& state) {
      if (!state.painter) return;
      if (on)
        state.painter->setWindowState(state.painter->windowState() | Qt::WindowFullScreen);
      else
        state.painter->setWindowState(state.painter->windowState() & ~Qt::WindowFullScreen);
    });
  }
  bool IsFullScreen() const override { return m_state->fullScreen; }
  void Hide() override {
    Post([](State& state) {
      if (state.painter) state.painter->hide();
    });
  }

 private:
  template <typename Work>
  void Post(Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state = m_state, work = std::move(work)] { work(*state); },
        Qt::QueuedConnection);
  }

  std::shared_ptr<State> m_state;
};

}  // namespace

std::unique_ptr<VideoSurface> CreateVideoSurface() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  return std::make_unique<QtVideoSurface>();
}

}  // namespace media
