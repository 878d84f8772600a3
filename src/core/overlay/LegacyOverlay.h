#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/input/HostKeyTable.h"
#include "core/input/KeyBindings.h"
#include "core/overlay/FileListing.h"
#include "core/overlay/TextScreen.h"

namespace qs {

// The text screens a hotkey asks for, served at the frame boundary in this order of priority.
enum class OverlayRequest : uint8_t { kHotkeyMenu = 0, kSoundMenu = 1, kDiskMenu = 2 };
inline constexpr int kOverlayRequests = 3;

// What a file browser remembers between openings: the directory it showed, the entry it had
// selected, and the directory it last entered below each place of the drive list.
struct BrowserMemory {
  std::filesystem::path directory;
  int position = 1;
  std::map<std::filesystem::path, std::filesystem::path> place_directories;
};

// The text screens' lasting state: the screen itself (its contents stay between openings),
// the requests the hotkeys set, and what the menus remember for the next opening (in memory
// only, for as long as the program runs).
class LegacyOverlay {
 public:
  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  void Request(OverlayRequest r) { requests_[static_cast<size_t>(r)] = true; }
  bool requested() const { return requests_[0] || requests_[1] || requests_[2]; }
  bool requested(OverlayRequest r) const { return requests_[static_cast<size_t>(r)]; }
  // The request to serve now (the first in priority), cleared.
  OverlayRequest TakeRequest();
  void ClearRequests() { requests_ = {}; }

  // A screen is open: its image is the picture. Stays set when a run ends inside a screen, so
  // that the last picture shows it.
  bool active() const { return active_; }
  void set_active(bool on) { active_ = on; }

  int hotkey_selection = 1;  // 1-5
  int disk_selection = 0;    // drive 0-3
  int sound_selection = 1;   // 1-2
  int tape_position = 1;
  std::array<BrowserMemory, 2> browsers;  // by BrowserKind
  BrowserMemory& browser(BrowserKind kind) { return browsers[static_cast<size_t>(kind)]; }

 private:
  TextScreen screen_;
  std::array<bool, kOverlayRequests> requests_{};
  bool active_ = false;
};

// The menu hotkeys of one frame ("SNAPMENU", "PSGMENU", "TRDOSMENU"): at picture size 2 or 3
// each held one asks for its screen and every host key is let go, so that the key does not
// act again; at size 1 they do nothing.
void RequestMenusFromHotkeys(HotkeySet held, int picture_size, LegacyOverlay& overlay,
                             HostKeyTable& keys);

}  // namespace qs
