#include "core/media/tape/TapFile.h"

#include <algorithm>
#include <cstddef>

namespace qs {

std::optional<TapFile> ParseTap(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.empty()) {
    error = "Empty TAP file";
    return std::nullopt;
  }
  TapFile tap;
  tap.bytes.assign(bytes.begin(), bytes.end());
  size_t pos = 0;
  while (bytes.size() - pos >= 2) {
    const uint16_t length = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    const size_t available = std::min<size_t>(length, bytes.size() - pos);
    tap.blocks.push_back({pos, length, static_cast<uint16_t>(available)});
    pos += available;
  }
  return tap;
}

PulseTape TapToPulseTape(const TapFile& tap) {
  PulseTape tape;
  for (const TapBlockInfo& info : tap.blocks) {
    if (info.available == 0) continue;
    if (tape.blocks.size() + 1 > kMaxTapeBlocks - 1) {
      StopPulseTape(tape, info.offset - 2, "Too many tape blocks");
      break;
    }
    const auto first = tap.bytes.begin() + static_cast<ptrdiff_t>(info.offset);
    tape.blocks.push_back(StandardSpeedBlock({first, first + info.available}, 1000));
  }
  AppendTapeEnd(tape);
  return tape;
}

}  // namespace qs
