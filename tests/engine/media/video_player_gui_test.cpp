// The video player with a real picture: clips of a video made here with FFmpeg's own
// MPEG-4 encoder (one colour per second, so a frame tells where the file is), played
// into a host window on the GUI thread; missing and broken files end as clear errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/media/audio_fixtures.h"
#include "engine/media/video_player.h"
#include "foundation/app_messages.h"
#include "foundation/text_functions.h"
#include "platform/win/qt/gui_loop.h"
#include "qt_window_support.h"
#include "test_wait.h"

namespace {

struct Yuv {
  uint8_t y, u, v;
};
// Red, then green, then blue, a second each.
constexpr Yuv kSecondColours[] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
constexpr int kFps = 25;

// An AVI of MPEG-4 video, 160x120, one colour per second for `seconds` seconds.
bool WriteTestVideo(const std::string& path, int seconds) {
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = stream && context;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (ok) {
    context->width = 160;
    context->height = 120;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, kFps};
    context->framerate = {kFps, 1};
    context->gop_size = kFps;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(context, codec, nullptr) == 0 && avcodec_parameters_from_context(stream->codecpar, context) >= 0;
    stream->time_base = context->time_base;
  }
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(format, nullptr) >= 0;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 160;
  frame->height = 120;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  auto drain = [&] {
    while (avcodec_receive_packet(context, packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  for (int n = 0; ok && n < seconds * kFps; ++n) {
    ok = av_frame_make_writable(frame) >= 0;
    const Yuv colour = kSecondColours[(n / kFps) % 3];
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? 120 : 60;
      const uint8_t value = plane == 0 ? colour.y : plane == 1 ? colour.u : colour.v;
      for (int row = 0; row < rows; ++row)
        std::memset(frame->data[plane] + row * frame->linesize[plane], value, plane == 0 ? 160 : 80);
    }
    frame->pts = n;
    ok = ok && avcodec_send_frame(context, frame) >= 0;
    drain();
  }
  if (ok) {
    avcodec_send_frame(context, nullptr);
    drain();
    ok = av_write_trailer(format) >= 0;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  if (format && format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

// The suite installs the GUI loop: Qt's loop serves the runtime's queue.
using tgtest::SpinUntil;

// One of the test video's strong colours, not the host's grey or the painter's black.
bool IsPictureColour(const QColor& c) {
  return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
}

void Pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  SpinUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

CVideoClip Clip(const std::string& file, double begin, double end, const std::string& id) {
  CVideoClip clip;
  clip.SetFile(file);
  clip.SetBegin(begin);
  clip.SetEnd(end);
  clip.SetId(id);
  return clip;
}

struct Done {
  std::string id;
  win::WPARAM value;
  double at;  // seconds after the play call
};

class VideoPlayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    win::qt::InstallGuiLoop();
    folder = new audiotest::TempDir;
    video = folder->Path("видео 3s.avi");
    made = WriteTestVideo(video, 3);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(made) << "no MPEG-4 encoder in this FFmpeg";
    hostWidget = std::make_unique<QWidget>();
    hostWidget->resize(320, 240);
    hostWidget->show();
    static const bool registered = [] {
      win::WNDCLASSW wc;
      wc.lpfnWndProc = win::DefWindowProcW;
      wc.lpszClassName = L"VideoTestHost";
      return win::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    host = win::CreateWindowExW(0, L"VideoTestHost", L"", win::WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    win::qt::BindWidget(host, hostWidget.get());
    win::SetWindowProc(host, [this](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
      if (message == VIDEOPLAYER_CLIPDONE) {
        done.push_back({reinterpret_cast<const CVideoClip*>(lParam)->GetId(), wParam, Since()});
        return win::LRESULT{0};
      }
      if (message == VIDEOPLAYER_SIZEQUERY) {
        auto* rect = reinterpret_cast<win::RECT*>(lParam);
        asked = *rect;
        // The owner may place the picture elsewhere: the player must follow.
        rect->left += 20;
        rect->right += 20;
        return win::LRESULT{0};
      }
      return win::DefWindowProcW(hwnd, message, wParam, lParam);
    });
    ASSERT_TRUE(player.Create(nullptr, 12345));
    player.SetOwnerWindow(host);
    player.SetErrorReporter([this](const std::wstring& message, int code) { errors.emplace_back(message, code); });
  }
  void TearDown() override {
    if (host) win::DestroyWindow(host);
  }

  double Since() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }
  int Play(const std::string& id) {
    started = std::chrono::steady_clock::now();
    return player.PlayClipAt(id, 0);
  }
  bool WaitForLast() {
    return SpinUntil([&] { return !done.empty() && done.back().value == CVideoPlayer::kLastClipDone; });
  }
  // The colour at the middle of the picture as the user sees it in the host.
  QColor MiddleColour() const {
    const QImage shot = hostWidget->grab().toImage();
    return shot.pixelColor(20 + 80, 60);
  }

  static inline audiotest::TempDir* folder = nullptr;
  static inline std::string video;
  static inline bool made = false;
  std::unique_ptr<QWidget> hostWidget;
  win::HWND host = nullptr;
  CVideoPlayer player;
  std::vector<Done> done;
  std::vector<std::pair<std::wstring, int>> errors;
  win::RECT asked{};
  std::chrono::steady_clock::time_point started;
};

TEST_F(VideoPlayerTest, ClipsWithoutGapsPlayAsOneRunAndEachIsReported) {
  player.AddClip(Clip(video, 0, 0.6, "a"));
  player.AddClip(Clip(video, 0.6, 1.2, "b"));
  player.AddClip(Clip(video, 1.205, 1.8, "c"));
  ASSERT_EQ(Play(""), 0);
  EXPECT_EQ(player.GetState(), CVideoPlayer::kPlaying);
  ASSERT_TRUE(WaitForLast());
  ASSERT_EQ(done.size(), 3u);
  const char* ids[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].id, ids[i]);
    EXPECT_EQ(done[i].value, i == 2 ? CVideoPlayer::kLastClipDone : 0u);
  }
  // Each clip ends by its own length, counted from when the picture started.
  EXPECT_GE(done[0].at, 0.55);
  EXPECT_GE(done[2].at - done[0].at, 1.1);
  EXPECT_EQ(player.GetState(), CVideoPlayer::kStopped);
  EXPECT_EQ(asked.right - asked.left, 160);
  EXPECT_EQ(asked.bottom - asked.top, 120);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, PictureShowsInTheHostAtThePlaceTheOwnerGave) {
  // Seconds 1 to 2 of the file are green.
  player.AddClip(Clip(video, 1.1, 2.6, "green"));
  ASSERT_EQ(Play("green"), 0);
  // The first picture shown is from the clip's start: green, never the red of the file's
  // beginning, however long the backend takes to seek.
  QColor middle;
  ASSERT_TRUE(SpinUntil([&] {
    middle = MiddleColour();
    return IsPictureColour(middle);
  }));
  EXPECT_GT(middle.green(), 100) << middle.name().toStdString();
  EXPECT_LT(middle.red(), 80) << middle.name().toStdString();
  // Left of the place the owner moved it to, the host shows through.
  const QImage shot = hostWidget->grab().toImage();
  EXPECT_NE(shot.pixelColor(10, 60), middle);
  ASSERT_TRUE(WaitForLast());
}

TEST_F(VideoPlayerTest, ClipAfterAGapStartsAgainAtItsOwnBegin) {
  player.AddClip(Clip(video, 0, 0.5, "first"));
  player.AddClip(Clip(video, 2.1, 2.6, "blue"));
  ASSERT_EQ(Play("first"), 0);
  ASSERT_TRUE(SpinUntil([&] { return done.size() == 1; }));
  // The picture goes from the first clip's red straight to the second clip's blue: the
  // green between them in the file is never shown.
  QColor middle;
  ASSERT_TRUE(SpinUntil([&] {
    middle = MiddleColour();
    return IsPictureColour(middle) && middle.red() < 200;
  }));
  EXPECT_GT(middle.blue(), 100) << middle.name().toStdString();
  ASSERT_TRUE(WaitForLast());
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].value, 0u);
  EXPECT_EQ(done[1].id, "blue");
}

TEST_F(VideoPlayerTest, UnknownIdOrEmptyListPlaysNothing) {
  EXPECT_EQ(Play(""), 1);
  player.AddClip(Clip(video, 0, 0.5, "a"));
  EXPECT_EQ(Play("nowhere"), 1);
  EXPECT_EQ(player.GetState(), CVideoPlayer::kStopped);
  Pause(300);
  EXPECT_TRUE(done.empty());
}

TEST_F(VideoPlayerTest, StopHoldsTheClipAndRunFinishesWhatWasLeft) {
  player.AddClip(Clip(video, 0, 1.0, "a"));
  ASSERT_EQ(Play("a"), 0);
  Pause(400);
  EXPECT_EQ(player.Stop(), 0);
  Pause(900);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(player.Run(), 0);
  ASSERT_TRUE(WaitForLast());
  EXPECT_GE(done[0].at, 1.2);
}

TEST_F(VideoPlayerTest, ClipPastTheEndOfItsFileEndsWithTheFile) {
  player.AddClip(Clip(video, 2.0, 30.0, "tail"));
  ASSERT_EQ(Play("tail"), 0);
  ASSERT_TRUE(WaitForLast());
  EXPECT_LT(done[0].at, 10.0);
}

TEST_F(VideoPlayerTest, FilesThatCannotPlayAreReportedAndPassedOver) {
  const std::string broken = folder->Path("broken.avi");
  std::ofstream(broken, std::ios::binary) << std::string(4096, '\x5a');
  const std::string text = folder->Path("notes.mp4");
  std::ofstream(text) << "not a video at all\n";
  struct Case {
    std::string file;
    int code;
  };
  const Case cases[] = {{folder->Path("missing.avi"), CVideoPlayer::kVideoFileMissing},
                        {broken, CVideoPlayer::kVideoFileUnplayable},
                        {text, CVideoPlayer::kVideoFileUnplayable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    done.clear();
    errors.clear();
    player.ClearClips();
    player.AddClip(Clip(c.file, 0, 2, "bad1"));
    player.AddClip(Clip(c.file, 2, 4, "bad2"));
    player.AddClip(Clip(video, 0, 0.3, "good"));
    ASSERT_EQ(Play(""), 0);
    ASSERT_TRUE(WaitForLast());
    ASSERT_EQ(done.size(), 3u);
    // The broken run is passed over at once, not waited through.
    EXPECT_LT(done[1].at, 1.0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, c.code);
    EXPECT_NE(errors[0].first.find(ToWide(c.file)), std::wstring::npos);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
