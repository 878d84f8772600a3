#pragma once

#include <cstdint>

#include "core/cpu/Z80Core.h"
#include "core/cpu/Z80Cpu.h"
#include "core/video/UlaTiming.h"

namespace qs {

class Machine;

// The main CPU's view of the machine: memory through the 2K read and write maps of the
// memory, ports through the port map, and the ROM traps. Everything is inline; the maps are
// reached through cached pointers so that an access is a shift, a mask and two loads.
//
// The contention calls serve the exact-timing core only (the default core never makes them).
// The machine sets the contention fields when the model or the timing option changes; with no
// table and no contended page nothing is ever held (the clones).
struct MainBus {
  Machine* machine = nullptr;
  uint8_t* store = nullptr;
  const uint32_t* read_map = nullptr;
  const uint32_t* write_map = nullptr;
  const uint32_t* contended_windows = nullptr;  // Memory::ContendedWindows
  const uint8_t* contention = nullptr;          // wait states by T-state of the frame
  uint32_t contention_size = 0;
  bool idle_contention = false;  // internal cycles are held too (not on the +2A/+3)
  bool io_contention = false;    // I/O cycles are held by port (not on the +2A/+3)

  // Whether `a` addresses a contended RAM page in the current memory map.
  QS_ALWAYS_INLINE bool Contended(uint16_t a) const {
    return ((*contended_windows >> (a >> 11)) & 1) != 0;
  }
  QS_ALWAYS_INLINE int32_t Hold(int32_t t) const {
    return static_cast<uint32_t>(t) < contention_size ? contention[t] : 0;
  }
  QS_ALWAYS_INLINE int32_t MemoryContention(uint16_t a, int32_t t) const {
    return Contended(a) ? Hold(t) : 0;
  }
  // The test inline: most internal cycles are not held.
  QS_ALWAYS_INLINE int32_t IdleContention(uint16_t a, int32_t t, int n) const {
    return idle_contention && Contended(a) ? IdleHolds(t, n) : 0;
  }
  int32_t IdleHolds(int32_t t, int n) const {
    int32_t total = 0;
    for (int k = 0; k < n; ++k) {
      const int32_t d = Hold(t);
      total += d;
      t += d + 1;
    }
    return total;
  }
  int32_t IoContentionEarly(uint16_t port, int32_t t) const {
    if (!io_contention) return 0;
    return qs::IoContentionEarly(port, Contended(port), t, [this](int32_t x) { return Hold(x); });
  }
  int32_t IoContentionLate(uint16_t port, int32_t t) const {
    if (!io_contention) return 0;
    return qs::IoContentionLate(port, Contended(port), t, [this](int32_t x) { return Hold(x); });
  }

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
