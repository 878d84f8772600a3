#include "core/sound/GeneralSound.h"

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

bool GeneralSound::SkipIdlePasses(bool interleaved) {
  constexpr uint16_t kLoop = 0x026E;
  constexpr int32_t kPass = 51;       // T-states of one pass
  constexpr int32_t kLastStart = 39;  // the last instruction of a pass starts 39 T-states in
  constexpr uint8_t kLoopBytes[] = {0xDB, 0x04, 0x0F, 0x38, 0x00, 0x3A,
                                    0x84, 0x40, 0xB7, 0x28, 0xF5};
  Z80Cpu& cpu = core_.cpu;
  if (!fast_idle_ || cpu.pc != kLoop) return false;
  for (uint16_t i = 0; i < sizeof(kLoopBytes); ++i) {
    if (i != 4 && bus_.Fetch(static_cast<uint16_t>(kLoop + i)) != kLoopBytes[i]) return false;
  }
  if ((bus_.ports().status & 1) != 0 || bus_.Fetch(0x4084) != 0) return false;
  const int32_t period = core_.options.interrupt_period;
  int32_t passes = 0;
  while (cpu.tstates + kLastStart < period &&
         (!interleaved || schedule_.ClockBalance + CpuSchedule::kSoundTicks * kLastStart <= 0)) {
    cpu.tstates += kPass;
    schedule_.ClockBalance += CpuSchedule::kSoundTicks * kPass;
    ++passes;
  }
  if (passes == 0) return false;
  cpu.RefreshCount += static_cast<uint32_t>(6 * passes);
  cpu.SetA(0);
  cpu.SetF(kFlagZ | kFlagPV);
  return true;
}

void GeneralSound::FrameEnd() {
  while (bus_.frame_interrupts() < kInterruptsPerFrame) {
    SkipIdlePasses(false);
    core_.SoundStep();
  }
  bus_.CopyFrame(frame_);
  bus_.ClearFrameInterrupts();
  schedule_.ClockBalance = 0;
}

}  // namespace qs
