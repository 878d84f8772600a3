#include "core/input/KeyboardMatrix.h"

#include <cctype>
#include <string>

namespace qs {
namespace {

// Half-rows in port order (A8 ... A15), keys from bit 0 outwards.
constexpr std::string_view kRows[8][5] = {
    {"CAPS", "Z", "X", "C", "V"},  {"A", "S", "D", "F", "G"},       {"Q", "W", "E", "R", "T"},
    {"1", "2", "3", "4", "5"},     {"0", "9", "8", "7", "6"},       {"P", "O", "I", "U", "Y"},
    {"ENTER", "L", "K", "J", "H"}, {"SPACE", "SYM", "M", "N", "B"},
};

}  // namespace

std::optional<SpectrumKey> FindSpectrumKey(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int row = 0; row < 8; ++row) {
    for (int bit = 0; bit < 5; ++bit) {
      if (kRows[row][bit] == upper) return SpectrumKey{row, bit};
    }
  }
  return std::nullopt;
}

}  // namespace qs
