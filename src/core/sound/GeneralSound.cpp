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

void GeneralSound::FrameEnd() {
  while (bus_.frame_interrupts() < kInterruptsPerFrame) core_.SoundStep();
  bus_.CopyFrame(frame_);
  bus_.ClearFrameInterrupts();
  schedule_.ClockBalance = 0;
}

}  // namespace qs
