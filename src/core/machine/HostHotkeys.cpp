#include "core/machine/HostHotkeys.h"

#include "core/machine/Machine.h"

namespace qs {

HotkeyOutcome ObeyHotkeys(Machine& m, HostKeyTable& keys, const HotkeyTracker::Frame& hotkeys,
                          int picture_size) {
  HotkeyOutcome outcome;
  RequestMenusFromHotkeys(hotkeys.held, picture_size, m.overlay(), keys);
  if (hotkeys.held.Has(HotkeyAction::kMaxSpeed) && !m.tape_autostart().active()) {
    m.ToggleMaxSpeed();
    keys.ReleaseAll();
  }
  if (hotkeys.pressed.Has(HotkeyAction::kExit)) outcome.exit = true;
  if (hotkeys.pressed.Has(HotkeyAction::kTrdosBoot) && m.HasBetaDisk()) m.BootTrdos();
  if (hotkeys.pressed.Has(HotkeyAction::kTzxPlay)) m.tape().PlayOrStop();
  if (hotkeys.held.Has(HotkeyAction::kReset)) m.RequestReset();
  // One file per press, not one per frame the key is held.
  if (hotkeys.pressed.Has(HotkeyAction::kScreenshot)) outcome.screenshot = true;
  if (hotkeys.pressed.Has(HotkeyAction::kScreenDump)) outcome.screen_dump = true;
  return outcome;
}

}  // namespace qs
