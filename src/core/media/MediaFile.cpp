#include "core/media/MediaFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/machine/Machine.h"
#include "core/media/disk/DiskFiles.h"
#include "core/media/snapshot/SnapshotLoader.h"
#include "core/media/tape/TapeMedia.h"

namespace qs {
namespace {

std::string UpperExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext;
}

// Media files are small; anything beyond this is not one of them.
constexpr std::uintmax_t kMaxMediaFile = 64u << 20;

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& data, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxMediaFile) {
    error = "Can't open " + path.string();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = "Can't open " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool OpenMediaFile(Machine& machine, const std::filesystem::path& path, std::string& error) {
  const std::string ext = UpperExtension(path);
  // Disk images go into drive A, as a dropped disk does.
  if (IsDiskImageExtension(ext)) return OpenDiskImage(machine, path, 0, error);
  std::vector<uint8_t> data;
  if (ext != "SNA" && ext != "Z80" && !IsTapeMediaType(ext)) {
    error = "Unknown file type: " + path.filename().string();
    return false;
  }
  if (!ReadWhole(path, data, error)) return false;
  if (ext == "SNA") return LoadSna(machine, data, error);
  if (ext == "Z80") return LoadZ80(machine, data, error);
  return OpenTapeMedia(machine, ext, data, error);
}

bool SaveSnapshotFile(const Machine& machine, const std::filesystem::path& path,
                      std::string& error) {
  const std::string ext = UpperExtension(path);
  if (ext != "Z80" && ext != "SNA") {
    error = "Snapshots are saved as .z80 or .sna: " + path.string();
    return false;
  }
  const std::vector<uint8_t> bytes = ext == "Z80" ? SaveZ80(machine) : SaveSna(machine);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "Can't write " + path.string();
    return false;
  }
  return true;
}

}  // namespace qs
