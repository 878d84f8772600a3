#pragma once

#include <filesystem>
#include <string>

namespace qs {

class Machine;

// Opens a snapshot or tape file into the running machine by its upper-cased extension (SNA,
// Z80, TAP, TZX, PZX). The file is parsed completely first; on failure the machine is left as
// it was and `error` holds the message to show.
bool OpenMediaFile(Machine& machine, const std::filesystem::path& path, std::string& error);

// Writes the machine as a snapshot of the file's type (Z80 or SNA).
bool SaveSnapshotFile(const Machine& machine, const std::filesystem::path& path,
                      std::string& error);

}  // namespace qs
