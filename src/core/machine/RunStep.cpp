// The run steps of the four families: at most one main-CPU instruction each, with the checks
// that belong on instruction boundaries around it.
#include "core/cpu/Z80RunStep.h"
#include "core/machine/Machine.h"

namespace qs {

// Breakpoint, frame boundary and interrupt, frame event: the checks before an instruction.
inline void Machine::BoundaryChecks() {
  Z80Cpu& cpu = cpu_.cpu;
  if (main_breakpoints[cpu.pc] != 0 && on_breakpoint) on_breakpoint(*this);
  FrameBoundaryAndInterrupt(cpu_, FrameLength, [this] { FrameEnd(); });
  if (static_cast<uint32_t>(cpu.tstates) >= NextEvent) FrameEvent();
}

// Only an instruction fetched from the TR-DOS entry area, or one above the ROM while the
// TR-DOS ROM (or its flag) is in, can change the TR-DOS paging; everything else skips the call.
inline void Machine::TrdosPaging() {
  const uint32_t pc = cpu_.cpu.pc;
  if ((pc >> 8) == 0x3D ||
      (pc >= 0x4000 && (memory_.paging.TrdosActive ||
                        memory_.ReadMap[0] == Memory::kTrdosRomPage * Memory::kPageSize))) {
    memory_.TrdosPagingCheck(static_cast<uint16_t>(pc), cpu_.cpu.tstates);
  }
}

void Machine::ServeNmi() {
  if (!memory_.NmiPaging(static_cast<uint16_t>(cpu_.cpu.pc), SimpleNmi)) return;
  NmiRequest = false;
  SimpleNmi = false;
  cpu_.AcceptNmi();
}

void Machine::RunStepSinclair() {
  Z80Cpu& cpu = cpu_.cpu;
  if (reset_hold & 1) cpu.pc = 0;
  BoundaryChecks();
  ExecuteTimed(cpu_);
  TapeStep();
  TrdosPaging();
  if (NmiRequest) ServeNmi();
}

// The clones interleave the General Sound CPU instruction by instruction: when the balance says
// the card is behind, this step runs one card instruction instead of a main one.
inline bool Machine::SoundCpuFirst() {
  if (schedule_.ClockBalance > 0) return false;
  gs_.Step();
  if (sound_breakpoints[gs_.cpu().pc] != 0 && on_sound_breakpoint) on_sound_breakpoint(*this);
  return true;
}

void Machine::RunStepPentagon() {
  Z80Cpu& cpu = cpu_.cpu;
  if (SoundCpuFirst()) return;
  BoundaryChecks();
  ExecuteTimed(cpu_);
  TapeStep();
  if (reset_hold & 1) cpu.pc = 0;
  TrdosPaging();
  if (NmiRequest) ServeNmi();
}

void Machine::RunStepNev1024() {
  Z80Cpu& cpu = cpu_.cpu;
  if (SoundCpuFirst()) return;
  BoundaryChecks();
  cpu.instruction_start = cpu.tstates;
  cpu_.Execute();
  if (reset_hold & 1) cpu.pc = 0;
  TrdosPaging();
  cpu.instruction_end = cpu.tstates;
  TapeStep();
  if (NmiRequest) ServeNmi();
}

void Machine::RunStepScorpion() {
  Z80Cpu& cpu = cpu_.cpu;
  // The card catches up until the main CPU is behind, then the main instruction runs; a card
  // breakpoint ends the step.
  while (schedule_.ClockBalance <= 0) {
    gs_.Step();
    if (sound_breakpoints[gs_.cpu().pc] != 0 && on_sound_breakpoint) {
      on_sound_breakpoint(*this);
      return;
    }
  }
  BoundaryChecks();
  // Large ROM images switch their ROM set when the service ROM runs this LD L,(HL).
  if (cpu.pc == 0xE4B4 && memory_.ScorpionRomSize > 64 && bus_.Fetch(0xE4B4) == 0x6E) {
    memory_.ScorpionRomSetSwitch(0xE4B4, static_cast<uint8_t>(cpu.hl >> 8));
  }
  ExecuteTimed(cpu_);
  TapeStep();
  if (reset_hold == 1) cpu.pc = 0;
  const int extra = memory_.TrdosPagingCheck(static_cast<uint16_t>(cpu.pc), cpu.tstates);
  if (extra != 0) {
    cpu.tstates += extra;
    schedule_.ClockBalance -= schedule_.TStateCost[extra];
  }
  if (NmiRequest) ServeNmi();
}

}  // namespace qs
