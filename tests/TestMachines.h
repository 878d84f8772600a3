// Machines of the real models for tests: whether the ROM images are there, and a machine of a
// named model started from them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "TestPaths.h"
#include "core/machine/Machine.h"

namespace qs::test {

// Whether the ROM folder holds `file`; 48.rom stands for the Sinclair set most tests need.
inline bool HaveRoms(const char* file = "48.rom") {
  const std::string dir = RomDir();
  return !dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / file);
}

// Starts `m` as `model` from `settings` (whatever model they name is replaced) with the ROM
// folder; false with the reason in `error`. For a machine that lives elsewhere or is set up
// before it starts.
inline bool StartModel(Machine& m, const std::string& model, SettingsValues settings,
                       std::string& error) {
  settings.model.model = model;
  FileLocator files;
  files.folders.emplace_back(RomDir());
  return m.Start(settings, files, error);
}

// A machine of `model` started from `settings` with the ROM folder; nullptr when it does not
// start, with the reason in `*error` when one is asked for.
inline std::unique_ptr<Machine> StartModel(const std::string& model,
                                           const SettingsValues& settings = {},
                                           std::string* error = nullptr) {
  auto m = std::make_unique<Machine>();
  std::string reason;
  if (StartModel(*m, model, settings, reason)) return m;
  if (error != nullptr) *error = std::move(reason);
  return nullptr;
}

}  // namespace qs::test
