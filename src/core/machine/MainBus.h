#pragma once

#include <cstdint>

#include "core/cpu/Z80Core.h"
#include "core/cpu/Z80Cpu.h"

namespace qs {

class Machine;

// The main CPU's view of the machine: memory through the 2K read and write maps of the
// memory, ports through the port map, and the ROM traps. Everything is inline; the maps are
// reached through cached pointers so that an access is a shift, a mask and two loads.
struct MainBus {
  Machine* machine = nullptr;
  uint8_t* store = nullptr;
  const uint32_t* read_map = nullptr;
  const uint32_t* write_map = nullptr;

  QS_ALWAYS_INLINE uint8_t Fetch(uint16_t a) const {
    return store[read_map[a >> 11] + (a & 0x7FF)];
  }
  QS_ALWAYS_INLINE uint8_t Read(uint16_t a) const { return store[read_map[a >> 11] + (a & 0x7FF)]; }
  inline void Write(uint16_t a, uint8_t v, int32_t tstate);
  QS_ALWAYS_INLINE void PlainWrite(uint16_t a, uint8_t v) {
    store[write_map[a >> 11] + (a & 0x7FF)] = v;
  }
  inline uint8_t In(uint8_t hi, uint8_t lo);
  inline void Out(uint16_t port, uint8_t v);
  inline bool CallTrap(Z80Cpu& cpu);
  inline int32_t FrameLength() const;
  inline void EdHook(uint8_t op, Z80Cpu& cpu);
  inline void HaltHook(Z80Cpu& cpu);
};

}  // namespace qs
