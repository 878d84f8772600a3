// The run steps of the four families: at most one main-CPU instruction each, with the checks
// that belong on instruction boundaries around it.
#include "core/cpu/Z80RunStep.h"
#include "core/machine/Machine.h"

namespace qs {

// Breakpoint, frame boundary and interrupt, frame event: the checks before an instruction.
template <class Core>
inline void Machine::BoundaryChecks(Core& core) {
  Z80Cpu& cpu = core.cpu;
  if (main_breakpoints[cpu.pc] != 0 && on_breakpoint) on_breakpoint(*this);
  FrameBoundaryAndInterrupt(core, FrameLength, [this] { FrameEnd(); });
  if (static_cast<uint32_t>(cpu.tstates) >= NextEvent) FrameEvent();
}

// Only an instruction fetched from the TR-DOS entry area, or one above the ROM while the
// TR-DOS ROM (or its flag) is in, can change the TR-DOS paging; everything else skips the call.
inline void Machine::TrdosPaging(Z80Cpu& cpu) {
  const uint32_t pc = cpu.pc;
  if ((pc >> 8) == 0x3D ||
      (pc >= 0x4000 && (memory_.paging.TrdosActive ||
                        memory_.ReadMap[0] == Memory::kTrdosRomPage * Memory::kPageSize))) {
    memory_.TrdosPagingCheck(static_cast<uint16_t>(pc), cpu.tstates);
  }
}

template <class Core>
void Machine::ServeNmi(Core& core) {
  if (!memory_.NmiPaging(static_cast<uint16_t>(core.cpu.pc), SimpleNmi)) return;
  NmiRequest = false;
  SimpleNmi = false;
  core.AcceptNmi();
}

template <class Core>
void Machine::RunStepSinclair(Core& core) {
  Z80Cpu& cpu = core.cpu;
  if (reset_hold & 1) cpu.pc = 0;
  BoundaryChecks(core);
  ExecuteTimed(core);
  TapeStep(cpu);
  TrdosPaging(cpu);
  if (NmiRequest) ServeNmi(core);
}

// The clones interleave the General Sound CPU instruction by instruction: when the balance says
// the card is behind, this step runs one card instruction instead of a main one.
inline bool Machine::SoundCpuFirst() {
  if (schedule_.ClockBalance > 0) return false;
  gs_.Step();
  if (sound_breakpoints[gs_.cpu().pc] != 0 && on_sound_breakpoint) on_sound_breakpoint(*this);
  return true;
}

template <class Core>
void Machine::RunStepPentagon(Core& core) {
  Z80Cpu& cpu = core.cpu;
  if (SoundCpuFirst()) return;
  BoundaryChecks(core);
  ExecuteTimed(core);
  TapeStep(cpu);
  if (reset_hold & 1) cpu.pc = 0;
  TrdosPaging(cpu);
  if (NmiRequest) ServeNmi(core);
}

template <class Core>
void Machine::RunStepNev1024(Core& core) {
  Z80Cpu& cpu = core.cpu;
  if (SoundCpuFirst()) return;
  BoundaryChecks(core);
  cpu.instruction_start = cpu.tstates;
  core.Execute();
  if (reset_hold & 1) cpu.pc = 0;
  TrdosPaging(cpu);
  cpu.instruction_end = cpu.tstates;
  TapeStep(cpu);
  if (NmiRequest) ServeNmi(core);
}

template <class Core>
void Machine::RunStepScorpion(Core& core) {
  Z80Cpu& cpu = core.cpu;
  // The card catches up until the main CPU is behind, then the main instruction runs; a card
  // breakpoint ends the step.
  while (schedule_.ClockBalance <= 0) {
    gs_.Step();
    if (sound_breakpoints[gs_.cpu().pc] != 0 && on_sound_breakpoint) {
      on_sound_breakpoint(*this);
      return;
    }
  }
  BoundaryChecks(core);
  // Large ROM images switch their ROM set when the service ROM runs this LD L,(HL).
  if (cpu.pc == 0xE4B4 && memory_.ScorpionRomSize > 64 && bus_.Fetch(0xE4B4) == 0x6E) {
    memory_.ScorpionRomSetSwitch(0xE4B4, static_cast<uint8_t>(cpu.hl >> 8));
  }
  ExecuteTimed(core);
  TapeStep(cpu);
  if (reset_hold == 1) cpu.pc = 0;
  const int extra = memory_.TrdosPagingCheck(static_cast<uint16_t>(cpu.pc), cpu.tstates);
  if (extra != 0) {
    cpu.tstates += extra;
    schedule_.ClockBalance -= schedule_.TStateCost[extra];
  }
  if (NmiRequest) ServeNmi(core);
}

template <class Core>
void Machine::RunSteps(Core& core, int steps) {
  switch (memory_.model.family) {
    case MachineFamily::kSinclair:
      for (int i = 0; i < steps; ++i) RunStepSinclair(core);
      break;
    case MachineFamily::kPentagon:
      for (int i = 0; i < steps; ++i) RunStepPentagon(core);
      break;
    case MachineFamily::kNev1024:
      for (int i = 0; i < steps; ++i) RunStepNev1024(core);
      break;
    case MachineFamily::kScorpion:
      for (int i = 0; i < steps; ++i) RunStepScorpion(core);
      break;
    case MachineFamily::kProfi: break;
  }
}

bool Machine::RunBatch() {
  // The timing option picks the core; both run on the one register file.
  if (exact_timing_) {
    RunSteps(exact_cpu_, kBatch);
  } else {
    RunSteps(cpu_, kBatch);
  }
  ServeModelRequest();
  return model_request_.load() != 0xFFFE;
}

}  // namespace qs
