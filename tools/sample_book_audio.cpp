/*
 * Gives the phrases of a book their clip times and writes one audio file per section. MakeAudio
 * picks one of two paths: silence with estimated times, or speech made phrase by phrase with
 * espeak-ng, joined in memory and encoded by lame. Both paths end a section with AssignClips, and
 * SumTimes then builds the book's running times from the section lengths, so SMIL and navigation
 * files can only be written afterwards. The WAVE functions and RunProgram report failure by
 * throwing, which stops the whole run.
 */
#include "tools/sample_book_audio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. RunProgram hands it on, so that children inherit
// the environment.
extern char** environ;

namespace samplebook {
namespace {

namespace fs = std::filesystem;

// Added after each phrase and counted in that phrase's clip. At 22050 Hz it is 22050 * 250 / 1000
// = 5512 samples.
constexpr int kPauseMs = 250;
constexpr int kSilentRate = 8000;
constexpr int kSilentMs = 100;

// Goes from the highest byte down, so the bytes 10 27 (hex) give 0x2710 = 10000. The caller must
// have checked that at + count lies within bytes. The unsigned char cast keeps bytes above 0x7F
// from being sign-extended into the value.
std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The reverse of Little: 36 with a count of 4 becomes 24 00 00 00 (hex), whatever the byte order
// of the host.
void PutLittle(std::string& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Owns a fresh folder for as long as the object lives, so the working files also go when an
// exception leaves MakeSpokenAudio. Copying is deleted because two owners would remove the same
// folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tg_sample_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and path_
    // is set only after that.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    // The overload with an error code does not throw. An exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Each section's clips get estimated times. The silence written is a tenth of a second,
// so that large books take seconds to make (their clips run past it), or in real time one
// silence as long as the longest section, which every section's file shares as a hard link:
// the book then plays for as long as its clips say, at the cost of one file on disk.
void MakeSilentAudio(Book& book) {
  long long longestMs = 0;
  for (Section& section : book.sections) {
    std::vector<long long> lengths;
    // One length per phrase in phrase order, because AssignClips matches them by index.
    for (const Phrase& phrase : section.phrases) lengths.push_back(EstimatedPhraseMs(phrase.text));
    AssignClips(section, lengths);
    longestMs = std::max(longestMs, section.durationMs);
  }
  Pcm silence;
  silence.sampleRate = kSilentRate;
  // The extra second keeps the longest section's last clip inside the file: 40000 ms of clips give
  // 41000 ms of silence, or 328000 samples. Without real time it is 100 ms, or 800 samples.
  const long long silentMs = book.options.realTime ? longestMs + 1000 : kSilentMs;
  silence.samples.assign(static_cast<std::size_t>(kSilentRate * silentMs / 1000), 0);
  fs::path first;
  for (const Section& section : book.sections) {
    const fs::path file = fs::path(book.options.outDir) / section.audioName;
    // In real time only the first section gets here; the later ones link to its file.
    if (first.empty() || !book.options.realTime) {
      WriteWave(file.string(), silence);
      first = file;
      continue;
    }
    std::error_code error;
    // A hard link cannot be made over an existing name, so a file left by an earlier run goes
    // first. Its absence is no error, and the next call sets the error code anew.
    fs::remove(file, error);
    fs::create_hard_link(first, file, error);
    // Some file systems refuse hard links; a full copy then takes the link's place, and it throws
    // if it fails too.
    if (error) fs::copy_file(first, file, fs::copy_options::overwrite_existing);
  }
}

// The two working files are reused for each phrase and section. That works because RunProgram
// waits for the child to end before the file is read or written again.
void MakeSpokenAudio(Book& book) {
  TempFolder work;
  const std::string phraseFile = work.File("phrase.wav");
  const std::string sectionFile = work.File("section.wav");
  for (Section& section : book.sections) {
    Pcm all;
    std::vector<long long> lengths;
    long long previousBoundary = 0;
    for (const Phrase& phrase : section.phrases) {
      // "--" ends the options: the text is never read as one, whatever it begins with.
      RunProgram({"espeak-ng", "-v", book.options.voice, "-w", phraseFile, "--", phrase.text});
      Pcm spoken = ReadWave(phraseFile);
      // A rate of 0 means that no phrase has been read yet. Samples of different rates cannot be
      // joined, so the first phrase sets the rate for the section.
      if (all.sampleRate == 0) all.sampleRate = spoken.sampleRate;
      if (spoken.sampleRate != all.sampleRate) throw std::runtime_error("espeak-ng changed its sample rate");
      all.samples.insert(all.samples.end(), spoken.samples.begin(), spoken.samples.end());
      all.samples.insert(all.samples.end(), static_cast<std::size_t>(all.sampleRate) * kPauseMs / 1000, 0);
      // Rounded down, so that no clip ends past the audio that is really there.
      const long long boundary = static_cast<long long>(all.samples.size()) * 1000 / all.sampleRate;
      // Lengths are differences of rounded totals, so rounding errors do not add up. At 22050 Hz
      // two phrases of 10000 samples end at 453 and 907 ms, giving 453 and 454; rounding each
      // alone would lose a millisecond.
      lengths.push_back(boundary - previousBoundary);
      previousBoundary = boundary;
    }
    AssignClips(section, lengths);
    WriteWave(sectionFile, all);
    // Encodes to mono at 48 kbit/s.
    RunProgram({"lame", "--quiet", "-m", "m", "-b", "48", sectionFile,
                (fs::path(book.options.outDir) / section.audioName).string()});
  }
}

}  // namespace

void MakeAudio(Book& book) {
  if (book.options.fast)
    MakeSilentAudio(book);
  else
    MakeSpokenAudio(book);
  // Needs the durationMs that AssignClips has set in either path, so it must stay last.
  SumTimes(book);
}

// Walks the chunks until it has seen a format and then data, skipping other kinds. A file that
// cannot be opened reads as empty and is reported as not being a WAVE file.
Pcm ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error(path + " is not a WAVE file");
  Pcm pcm;
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = Little(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    // A writer that streams may leave the size open; the data then runs to the end.
    if (size > bytes.size() - body) size = bytes.size() - body;
    if (id == "fmt " && size >= 16) {
      const std::uint32_t format = Little(bytes, body, 2), channels = Little(bytes, body + 2, 2);
      const std::uint32_t bits = Little(bytes, body + 14, 2);
      if (format != 1 || channels != 1 || bits != 16) throw std::runtime_error(path + ": not 16-bit mono PCM");
      pcm.sampleRate = static_cast<int>(Little(bytes, body + 4, 4));
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      // An odd last byte is dropped: 7 bytes give 3 samples. The copy takes the bytes as they lie,
      // so it relies on a little-endian host.
      pcm.samples.resize(size / 2);
      std::memcpy(pcm.samples.data(), bytes.data() + body, pcm.samples.size() * 2);
      // Leaves the loop for the throw below, so a caller may divide by the rate of a returned Pcm.
      if (pcm.sampleRate <= 0) break;
      return pcm;
    }
    // Chunks are padded to an even length that their size does not count: after a size of 7 the
    // next one starts 8 bytes on.
    at = body + size + (size & 1);
  }
  throw std::runtime_error(path + ": no usable format and data");
}

void WriteWave(const std::string& path, const Pcm& pcm) {
  const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. With 800 samples it is 36 + 1600 = 1636.
  PutLittle(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, 1, 2);  // mono
  PutLittle(out, static_cast<std::uint32_t>(pcm.sampleRate), 4);
  // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from one
  // channel of 16 bits and must change together.
  PutLittle(out, static_cast<std::uint32_t>(pcm.sampleRate) * 2, 4);
  PutLittle(out, 2, 2);
  PutLittle(out, 16, 2);
  out += "data";
  PutLittle(out, dataBytes, 4);
  for (std::int16_t sample : pcm.samples) PutLittle(out, static_cast<std::uint16_t>(sample), 2);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out;
  // Closing flushes the buffer, so a full disk shows in the test below.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

// argv must hold at least the program's name. The pointers in args borrow its strings, which stay
// alive for the whole call.
void RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, hence strerror(rc). The program is
  // looked up in PATH.
  const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
  int status = 0;
  // A signal may interrupt the wait; the child is still running then, so the wait is repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost track of " + argv[0]);
  }
  // A child ended by a signal has no exit code and counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

}  // namespace samplebook
