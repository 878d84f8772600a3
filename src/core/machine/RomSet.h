#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine/MachineModel.h"

namespace qs {

class Memory;

// Where the files of a ROM set go.
struct RomFile {
  std::string_view name;
  int pages[4];  // destination pages of its 16K blocks in file order; -1 ends the list
  int bytes;
};

// A ROM set: its name as stored in the settings, the model it makes current and its files.
// The General Sound ROM and the CMOS contents are loaded by the sets of the clones.
struct RomSetInfo {
  std::string_view name;
  Model model;
  std::vector<RomFile> files;
  bool general_sound = false;
  bool cmos = false;
  bool scorpion_image = false;
};

// The set of a stored name (compared case-sensitively), or nothing.
const RomSetInfo* FindRomSet(std::string_view name);
// The set name the settings store for a model ("128K", "PENT", ...); empty for none.
std::string_view RomSetName(const Model& model);

// Finds ROM and data files: in the extra folders first (a --rom-dir), then the program
// directory.
struct FileLocator {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path Find(std::string_view name) const;
};

// What loading a set read besides the pages.
struct LoadedRomSet {
  Model model;
  std::vector<uint8_t> general_sound_rom;  // 32K, clone sets only
  std::optional<std::filesystem::path> cmos_path;
  std::vector<uint8_t> cmos;  // 64 bytes when loaded
};

// The clones' CMOS memory file: created with 64 zero bytes when it does not exist yet, so that
// the clock's memory has a home to be written back to. False when it cannot be created.
inline constexpr std::string_view kCmosFileName = "cmos.dat";
bool CreateCmosFileIfMissing(const std::filesystem::path& path);

// Loads the set's files into `memory` (the Scorpion's image is distributed by the shadow-ROM
// selection for `scorpion_half`). On failure returns false with the message to show, such as
// " Can't load " and the path; the pages may be partly filled then, as the program ends.
bool LoadRomSet(const RomSetInfo& set, const FileLocator& files, Memory& memory, int scorpion_half,
                LoadedRomSet& loaded, std::string& error);

}  // namespace qs
