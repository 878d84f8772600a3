#include "core/sound/GeneralSound.h"

#include <algorithm>
#include <array>

namespace qs {

template class Z80Core<GsBus, Z80Variant::kGeneralSound>;

GeneralSound::GeneralSound(CpuSchedule& schedule) : schedule_(schedule), core_(bus_, schedule) {
  bus_.AttachCpu(&core_.cpu);
  core_.options.interrupt_period = kInterruptPeriod;
  Reset();
  frame_.assign(2 * static_cast<size_t>(bus_.samples_per_frame()), 0);
}

int GeneralSound::SamplesPerFrame(int hz) {
  switch (hz) {
    case 88200: return 1764;
    case 113700: return 2274;
    default: return 882;
  }
}

void GeneralSound::Reset() {
  core_.cpu.PowerOn();  // registers, I, R, T-states 0; IM 1; IFF1 = IFF2 = 0
  schedule_.ClockBalance = 0;
  bus_.ResetCard();
}

namespace {

constexpr int32_t kPass = 51;       // T-states of one idle pass
constexpr int32_t kLastStart = 39;  // the last instruction of a pass starts 39 T-states in
constexpr std::array<int32_t, 6> kPassSteps = {11, 4, 7, 13, 4, 12};
constexpr int32_t kTicks = CpuSchedule::kSoundTicks;
constexpr std::array<uint8_t, 11> kLoopBytes = {0xDB, 0x04, 0x0F, 0x38, 0x00, 0x3A,
                                                0x84, 0x40, 0xB7, 0x28, 0xF5};

}  // namespace

bool GeneralSound::SkipIdlePasses(bool interleaved) {
  Z80Cpu& cpu = core_.cpu;
  if (!AtIdleLoop()) return false;
  for (uint16_t i = 0; i < kLoopBytes.size(); ++i) {
    if (i != 4 && bus_.Fetch(static_cast<uint16_t>(kIdleLoop + i)) != kLoopBytes[i]) return false;
  }
  if ((bus_.ports().status & 1) != 0 || bus_.Fetch(0x4084) != 0) return false;
  const int32_t period = core_.options.interrupt_period;
  int32_t passes = 0;
  bool skipped = false;
  for (;;) {
    // Passes before the interrupt: pass j's last instruction starts at tstates + 51j + 39, with
    // the balance 420 ticks a T-state higher than now.
    const int32_t room = period - 1 - kLastStart - cpu.tstates;
    int32_t n = room >= 0 ? room / kPass + 1 : 0;
    if (!interleaved && bus_.frame_interrupts() >= kInterruptsPerFrame) break;
    bool balance_bound = false;
    if (interleaved) {
      const int32_t credit = -schedule_.ClockBalance - kTicks * kLastStart;
      const int32_t by_balance = credit >= 0 ? credit / (kTicks * kPass) + 1 : 0;
      balance_bound = by_balance <= n;
      n = std::min(n, by_balance);
    }
    cpu.tstates += kPass * n;
    schedule_.ClockBalance += kTicks * kPass * n;
    passes += n;
    if (balance_bound || !SkipPassWithInterrupt(interleaved)) break;
    skipped = true;
  }
  if (passes == 0 && !skipped) return false;
  cpu.RefreshCount += static_cast<uint32_t>(6 * passes);
  cpu.SetA(0);
  cpu.SetF(kFlagZ | kFlagPV);
  return true;
}

bool GeneralSound::SkipPassWithInterrupt(bool interleaved) {
  Z80Cpu& cpu = core_.cpu;
  if (cpu.iff1 != 0) return false;
  const int32_t period = core_.options.interrupt_period;
  // The acknowledge cycle of an interrupt that is not taken, as the core charges it.
  const int32_t ack = cpu.im == 2 ? 19 : (cpu.im == 1 ? 13 : 12);
  int32_t t = cpu.tstates;
  int32_t balance = schedule_.ClockBalance;
  bool interrupted = false;
  int at = 0;  // the step that takes the interrupt
  for (size_t k = 0; k < kPassSteps.size(); ++k) {
    // Each step runs only if the main CPU is not due (interleaved) or the frame still has
    // interrupts to come (at its end).
    if (interleaved ? balance > 0
                    : bus_.frame_interrupts() + (interrupted ? 1u : 0u) >= kInterruptsPerFrame) {
      return false;
    }
    if (t >= period) {
      interrupted = true;
      at = static_cast<int>(k);
      t += ack - period;
      balance += kTicks * ack;
    }
    t += kPassSteps[k];
    balance += kTicks * kPassSteps[k];
  }
  if (!interrupted) return false;
  // The steps before the interrupt, the interrupt itself (through the core: the sample period
  // and the acknowledge charge), then the rest of the pass.
  int32_t before = 0;
  for (int k = 0; k < at; ++k) before += kPassSteps[static_cast<size_t>(k)];
  cpu.tstates += before;
  schedule_.ClockBalance += kTicks * before;
  core_.CardInterrupt();
  cpu.tstates += kPass - before;
  schedule_.ClockBalance += kTicks * (kPass - before);
  cpu.RefreshCount += 6;
  return true;
}

void GeneralSound::FrameEnd() {
  while (bus_.frame_interrupts() < kInterruptsPerFrame) {
    // Counted passes may end with the frame's last interrupt: the count is looked at again.
    if (AtIdleLoop() && SkipIdlePasses(false)) continue;
    core_.SoundStep();
  }
  bus_.CopyFrame(frame_);
  bus_.ClearFrameInterrupts();
  schedule_.ClockBalance = 0;
}

}  // namespace qs
