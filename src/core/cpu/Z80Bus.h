#pragma once

#include <concepts>
#include <cstdint>

#include "core/cpu/Z80Cpu.h"

namespace qs {

// What a Z80 core needs from the machine around it. All calls are inlined into the core.
//  Fetch      opcode fetch at PC (a plain read)
//  Read       every other read (operands, data); the General Sound card latches samples here
//  Write      a timing-aware write: the machine first lets the screen catch up to T-state t
//  PlainWrite a write without catch-up (INI/IND, interrupt and NMI pushes)
//  In         port read with the high and low halves of the address
//  Out        port write; the CPU's T-state counter already holds the time of the write
template <class B>
concept Z80Bus = requires(B& b, uint16_t a, uint8_t v, int32_t t) {
  { b.Fetch(a) } -> std::convertible_to<uint8_t>;
  { b.Read(a) } -> std::convertible_to<uint8_t>;
  b.Write(a, v, t);
  b.PlainWrite(a, v);
  { b.In(v, v) } -> std::convertible_to<uint8_t>;
  b.Out(a, v);
};

// Optional hooks a bus may provide; the core calls them only when they exist.
//  bool CallTrap(Z80Cpu&)      main CPU, before CALL nn runs; true when the trap took the call
//  void HaltHook(Z80Cpu&)      main CPU, at each HALT execution (boot-snapshot check)
//  void EdHook(uint8_t, Z80Cpu&)  main CPU, ED F9 / FA / FB
//  int32_t FrameLength()       main CPU, for the P/V flag of LD A,I and LD A,R
//  void CardInterrupt()        sound CPU, once per card interrupt period (sample output)
template <class B>
concept HasCallTrap = requires(B& b, Z80Cpu& c) {
  { b.CallTrap(c) } -> std::convertible_to<bool>;
};
template <class B>
concept HasHaltHook = requires(B& b, Z80Cpu& c) {
  b.HaltHook(c);
};
template <class B>
concept HasEdHook = requires(B& b, uint8_t op, Z80Cpu& c) {
  b.EdHook(op, c);
};
template <class B>
concept HasFrameLength = requires(const B& b) {
  { b.FrameLength() } -> std::convertible_to<int32_t>;
};
template <class B>
concept HasCardInterrupt = requires(B& b) {
  b.CardInterrupt();
};

}  // namespace qs
