// Builds ZIP archives for the reader and job tests, including damaged and hostile ones.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>
#include <zlib.h>

namespace ziptest {

inline constexpr unsigned kMadeByDos = 0;
// The high byte names the system that gives the external attributes their meaning, 3 for Unix; the
// low byte is the ZIP version times ten. Together they make 0x0314.
inline constexpr unsigned kMadeByUnix = (3u << 8) | 20u;

// One archive member as Write will store it. The setters return the entry itself, so they chain,
// as in Entry("a", "x").Stored().Utf8().
struct Entry {
  Entry(std::string entryName, std::string entryData = {}) : name(std::move(entryName)), data(std::move(entryData)) {}

  Entry& Stored() {
    method = 0;
    return *this;
  }
  Entry& Utf8() {
    utf8Flag = true;
    return *this;
  }
  Entry& Attributes(std::uint32_t external, unsigned versionMadeBy = kMadeByDos) {
    externalAttributes = external;
    madeBy = versionMadeBy;
    return *this;
  }
  Entry& LocalExtra(std::string extra) {
    localExtra = std::move(extra);
    return *this;
  }
  // The stored sizes and checksum claim these values instead of the data's.
  Entry& Claim(std::uint64_t size, std::uint32_t crc) {
    // Sends the entry down Write's raw path, where minizip takes size and checksum from the
    // caller. While this is false the declared values are ignored.
    lie = true;
    declaredSize = size;
    declaredCrc = crc;
    return *this;
  }

  std::string name;  // raw bytes, as stored
  std::string data;
  bool utf8Flag = false;
  std::uint32_t externalAttributes = 0;
  unsigned madeBy = kMadeByDos;
  std::string localExtra;
  int method = Z_DEFLATED;
  // Local DOS time of the entry.
  int year = 2020, month0 = 4, day = 17, hour = 10, minute = 30, second = 42;
  bool lie = false;
  std::uint64_t declaredSize = 0;
  std::uint32_t declaredCrc = 0;
};

inline std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits leave out the zlib header and trailer, which don't belong in a ZIP
  // member.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst case for one pass, so the single Z_FINISH call has room to end
  // the stream; the resize then cuts the slack. Empty data still gives two bytes, 03 00.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Claim with this value and a wrong size makes an entry that lies about its size alone. Empty data
// gives 0.
inline std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline void Write(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64");
  for (const Entry& e : entries) {
    // The zeroed dosDate makes minizip build the timestamp from the tmz_date fields set below.
    zip_fileinfo info{};
    info.tmz_date.tm_year = static_cast<uInt>(e.year);
    // Months count from 0, so the default 4 is May.
    info.tmz_date.tm_mon = static_cast<uInt>(e.month0);
    info.tmz_date.tm_mday = static_cast<uInt>(e.day);
    info.tmz_date.tm_hour = static_cast<uInt>(e.hour);
    info.tmz_date.tm_min = static_cast<uInt>(e.minute);
    info.tmz_date.tm_sec = static_cast<uInt>(e.second);
    info.external_fa = e.externalAttributes;
    const bool raw = e.lie;
    // The extra block goes into the local header only; the central directory gets none. Flag 0x800
    // marks the name as UTF-8.
    int rc = zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, e.localExtra.empty() ? nullptr : e.localExtra.data(),
                                     static_cast<uInt>(e.localExtra.size()), nullptr, 0, nullptr, e.method,
                                     Z_BEST_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                     e.madeBy, e.utf8Flag ? 0x800 : 0, 0);
    if (rc != ZIP_OK) throw std::runtime_error("zipOpenNewFileInZip4_64");
    if (raw) {
      // In raw mode minizip stores the bytes as they come, so deflating is done here. It still
      // counts the compressed size itself; only the uncompressed size and the checksum are the
      // declared ones.
      const std::string stored = e.method == Z_DEFLATED ? RawDeflate(e.data) : e.data;
      zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size()));
      zipCloseFileInZipRaw64(zip, e.declaredSize, e.declaredCrc);
    } else {
      if (!e.data.empty()) zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
      zipCloseFileInZip(zip);
    }
  }
  // Writes the central directory, so the archive is not complete before this.
  zipClose(zip, nullptr);
}

// A file that can't be opened gives an empty string, just as an empty file does.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An extended-timestamp extra block with the given flags and times in that order.
inline std::string ExtendedTimestamp(unsigned flags, const std::vector<std::int32_t>& times) {
  std::string block;
  auto put16 = [&](unsigned v) {
    block.push_back(static_cast<char>(v & 0xFF));
    block.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(0x5455);
  // The size covers the flags byte and four bytes a time, not the four bytes of tag and size: two
  // times give 9, in a block of 13. Flags and times are not compared, so a block may announce
  // times it lacks.
  put16(static_cast<unsigned>(1 + 4 * times.size()));
  block.push_back(static_cast<char>(flags));
  for (std::int32_t t : times) {
    auto u = static_cast<std::uint32_t>(t);
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  return block;
}

// A fresh folder under the temporary folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tg_zip_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ziptest
