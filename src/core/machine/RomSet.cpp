#include "core/machine/RomSet.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "core/machine/Memory.h"

namespace qs {
namespace {

using F = MachineFamily;
using S = SinclairModel;

const std::vector<RomSetInfo>& RomSets() {
  // In the order names are matched.
  static const std::vector<RomSetInfo> sets = {
      {"NEV", {F::kNev1024, S::k128K}, {{"nev1024.rom", {8, 9, 10, 12}, 65536}}, true, true},
      {"128K",
       {F::kSinclair, S::k128K},
       {{"128.rom", {8, 9, -1, -1}, 32768}, {"beta128.rom", {10, -1, -1, -1}, 16384}}},
      {"48K",
       {F::kSinclair, S::k48K},
       {{"48.rom", {9, -1, -1, -1}, 16384}, {"beta128.rom", {10, -1, -1, -1}, 16384}}},
      {"KOM~", {F::kSinclair, S::kKom}, {{"k_v2_5.rom", {9, -1, -1, -1}, 16384}}},
      {"16K",
       {F::kSinclair, S::k16K},
       {{"48.rom", {9, -1, -1, -1}, 16384}, {"beta128.rom", {10, -1, -1, -1}, 16384}}},
      {"+2",
       {F::kSinclair, S::kPlus2},
       {{"plus2.rom", {8, 9, -1, -1}, 32768}, {"beta128.rom", {10, -1, -1, -1}, 16384}}},
      {"+3",
       {F::kSinclair, S::kPlus3},
       {{"plus3.rom", {8, 12, 13, 9}, 65536}, {"beta128.rom", {10, -1, -1, -1}, 16384}}},
      {"PENT",
       {F::kPentagon, S::k128K},
       {{"pentagon.rom", {8, 9, -1, -1}, 32768}, {"trdos.rom", {10, -1, -1, -1}, 16384}},
       true,
       true},
      {"SCORP", {F::kScorpion, S::k128K}, {}, true, true, true},
      {"PROF", {F::kProfi, S::k128K}, {{"profi.rom", {70, 10, 8, 9}, 65536}}, true, true},
  };
  return sets;
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

std::string CantLoad(const std::filesystem::path& path) { return " Can't load " + path.string(); }

}  // namespace

bool CreateCmosFileIfMissing(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return true;
  std::ofstream out(path, std::ios::binary);
  const std::array<char, 64> zeros{};
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  return static_cast<bool>(out.flush());
}

const RomSetInfo* FindRomSet(std::string_view name) {
  for (const RomSetInfo& set : RomSets()) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

std::string_view RomSetName(const Model& model) {
  if (model.Is(S::kKom) || model.family == F::kProfi) return {};
  for (const RomSetInfo& set : RomSets()) {
    if (set.model.family != model.family) continue;
    if (model.family != F::kSinclair || set.model.sinclair == model.sinclair) return set.name;
  }
  return {};
}

std::filesystem::path FileLocator::Find(std::string_view name) const {
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return folders.empty() ? std::filesystem::path(name) : folders.back() / name;
}

bool LoadRomSet(const RomSetInfo& set, const FileLocator& files, Memory& memory, int scorpion_half,
                LoadedRomSet& loaded, std::string& error) {
  loaded = LoadedRomSet{};
  loaded.model = set.model;
  std::vector<uint8_t> data;
  if (set.general_sound) {
    const auto path = files.Find("gs104.rom");
    if (!ReadFile(path, data) || data.size() < 32768) {
      error = CantLoad(path);
      return false;
    }
    loaded.general_sound_rom.assign(data.begin(), data.begin() + 32768);
  }
  for (const RomFile& file : set.files) {
    const auto path = files.Find(file.name);
    // A file shorter than its set expects cannot fill its pages: treated as unreadable.
    if (!ReadFile(path, data) || data.size() < static_cast<size_t>(file.bytes)) {
      error = CantLoad(path);
      return false;
    }
    for (int block = 0; block < 4 && file.pages[block] >= 0; ++block) {
      std::copy_n(data.begin() + block * Memory::kPageSize, Memory::kPageSize,
                  memory.Page(file.pages[block]));
    }
  }
  if (set.scorpion_image) {
    const auto path = files.Find("scorpion.rom");
    if (!ReadFile(path, data)) {
      error = CantLoad(path);
      return false;
    }
    if (!memory.LoadScorpionRom(data, error)) return false;
    memory.SelectScorpionShadowRom(scorpion_half);
  }
  if (set.cmos) {
    const auto path = files.Find(kCmosFileName);
    loaded.cmos_path = path;
    loaded.cmos.assign(64, 0);
    // A missing CMOS file is created empty at start-up; a short one keeps zeros.
    if (ReadFile(path, data))
      std::copy_n(data.begin(), std::min<size_t>(64, data.size()), loaded.cmos.begin());
  }
  return true;
}

}  // namespace qs
