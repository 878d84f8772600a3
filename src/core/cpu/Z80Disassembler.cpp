#include "core/cpu/Z80Disassembler.h"

#include <array>
#include <string_view>

namespace qs {
namespace {

// Opcode fields: x = bits 7-6, y = bits 5-3, z = bits 2-0, p = bits 5-4, q = bit 3.
constexpr std::array<std::string_view, 8> kRegisters = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr std::array<std::string_view, 8> kAlu = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                                  "AND ",   "XOR ",   "OR ",  "CP "};
constexpr std::array<std::string_view, 8> kConditions = {"NZ", "Z",  "NC", "C",
                                                         "PO", "PE", "P",  "M"};
constexpr std::array<std::string_view, 8> kShifts = {"RLC ", "RRC ", "RL ",  "RR ",
                                                     "SLA ", "SRA ", "SLL ", "SRL "};
constexpr std::array<std::string_view, 8> kAccumulatorOps = {"RLCA", "RRCA", "RLA", "RRA",
                                                             "DAA",  "CPL",  "SCF", "CCF"};
constexpr std::array<std::string_view, 4> kBitOps = {"", "BIT ", "RES ", "SET "};
// ED 40-7F, z = 6: ED 4E and ED 6E have no mode of their own and select mode 0.
constexpr std::array<char, 8> kInterruptModes = {'0', '0', '1', '2', '0', '0', '1', '2'};
// ED A0-BB by [y - 4][z].
constexpr std::array<std::array<std::string_view, 4>, 4> kBlockOps = {{
    {"LDI", "CPI", "INI", "OUTI"},
    {"LDD", "CPD", "IND", "OUTD"},
    {"LDIR", "CPIR", "INIR", "OTIR"},
    {"LDDR", "CPDR", "INDR", "OTDR"},
}};

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, uint8_t v) {
  out += kHexDigits[v >> 4];
  out += kHexDigits[v & 0x0F];
}

// True when a DD or FD prefix changes what `op` does (it names HL, H, L or (HL), or starts the
// indexed bit page). Every other opcode leaves the prefix to run as an instruction of its own.
bool HasIndexForm(uint8_t op) {
  const int x = op >> 6;
  const int y = (op >> 3) & 7;
  const int z = op & 7;
  auto names_h_or_l = [](int r) { return r == 4 || r == 5 || r == 6; };
  switch (x) {
    case 0:
      switch (z) {
        case 1:
          return y == 4 || (y & 1) == 1;  // LD HL,nn; ADD HL,rr becomes ADD IX,rr for every rr
        case 2: return y == 4 || y == 5;  // LD (nn),HL / LD HL,(nn)
        case 3: return y == 4 || y == 5;  // INC HL / DEC HL
        case 4:                           // INC r
        case 5:                           // DEC r
        case 6: return names_h_or_l(y);   // LD r,n
        default: return false;
      }
    case 1: return op != 0x76 && (names_h_or_l(y) || names_h_or_l(z));
    case 2: return names_h_or_l(z);
    default:
      // CB, POP HL, EX (SP),HL, PUSH HL, JP (HL), LD SP,HL
      return op == 0xCB || op == 0xE1 || op == 0xE3 || op == 0xE5 || op == 0xE9 || op == 0xF9;
  }
}

class Decoder {
 public:
  Decoder(uint16_t address, const std::function<uint8_t(uint16_t)>& read, bool zero)
      : address_(address), read_(read), zero_(zero) {}

  DisassembledInstruction Run() {
    DisassembledInstruction result;
    const uint8_t op = Next();
    switch (op) {
      case 0xCB: result.text = DecodeCb(); break;
      case 0xED: result.text = DecodeEd(); break;
      case 0xDD:
      case 0xFD: result.text = DecodeIndexed(op == 0xDD ? "IX" : "IY"); break;
      default: result.text = DecodeMain(op); break;
    }
    result.length = length_;
    result.bytes_hex = std::move(bytes_hex_);
    return result;
  }

 private:
  uint8_t Next() {
    const uint8_t b = read_(static_cast<uint16_t>(address_ + length_));
    ++length_;
    AppendHexByte(bytes_hex_, b);
    return b;
  }
  // Looks at the byte `offset` bytes into the instruction without taking it.
  uint8_t Peek(int offset) const { return read_(static_cast<uint16_t>(address_ + offset)); }

  std::string Hex8(uint8_t v) const {
    std::string s = zero_ ? std::string(1, '\0') : std::string();
    AppendHexByte(s, v);
    return s;
  }
  std::string Hex16(uint16_t v) const {
    std::string s = Hex8(static_cast<uint8_t>(v >> 8));
    AppendHexByte(s, static_cast<uint8_t>(v));
    return s;
  }
  std::string Imm8() { return Hex8(Next()); }
  std::string Imm16() {
    const uint8_t lo = Next();
    const uint8_t hi = Next();
    return Hex16(static_cast<uint16_t>(lo | (hi << 8)));
  }
  // JR / DJNZ: the offset counts from the address after the two-byte instruction.
  std::string RelativeTarget() {
    const auto d = static_cast<int8_t>(Next());
    return Hex16(static_cast<uint16_t>(address_ + 2 + d));
  }
  // "(IX+05)" / "(IY-03)" from a signed displacement byte.
  std::string IndexOperand(uint8_t displacement) const {
    const auto d = static_cast<int8_t>(displacement);
    const int magnitude = d < 0 ? -d : d;
    return "(" + std::string(index_) + (d < 0 ? "-" : "+") + Hex8(static_cast<uint8_t>(magnitude)) +
           ")";
  }

  // Register operand r. Under an index prefix (HL) becomes (IX+d), taking the displacement
  // byte, and H / L become the index halves unless `halves` is false: an instruction that
  // already uses (IX+d) moves to or from the real H and L.
  std::string Reg(int r, bool halves = true) {
    if (index_.empty()) return std::string(kRegisters[r]);
    if (r == 6) return IndexOperand(Next());
    if ((r == 4 || r == 5) && halves) return std::string(index_) + (r == 4 ? "H" : "L");
    return std::string(kRegisters[r]);
  }
  std::string HlName() const { return index_.empty() ? "HL" : std::string(index_); }
  std::string Pair(int p) const {  // BC DE HL SP
    static constexpr std::array<std::string_view, 4> kPairs = {"BC", "DE", "HL", "SP"};
    return p == 2 ? HlName() : std::string(kPairs[p]);
  }
  std::string StackPair(int p) const {  // BC DE HL AF
    static constexpr std::array<std::string_view, 4> kPairs = {"BC", "DE", "HL", "AF"};
    return p == 2 ? HlName() : std::string(kPairs[p]);
  }

  std::string DecodeMain(uint8_t op) {
    const int x = op >> 6;
    const int y = (op >> 3) & 7;
    const int z = op & 7;
    const int p = y >> 1;
    const int q = y & 1;
    const std::string hl = HlName();
    switch (x) {
      case 0:
        switch (z) {
          case 0:
            switch (y) {
              case 0: return "NOP";
              case 1: return "EX AF,AF'";
              case 2: return "DJNZ " + RelativeTarget();
              case 3: return "JR " + RelativeTarget();
              default: {
                const std::string condition(kConditions[y - 4]);
                return "JR " + condition + "," + RelativeTarget();
              }
            }
          case 1:
            if (q == 0) return "LD " + Pair(p) + "," + Imm16();
            return "ADD " + hl + "," + Pair(p);
          case 2:
            switch (y) {
              case 0: return "LD (BC),A";
              case 1: return "LD A,(BC)";
              case 2: return "LD (DE),A";
              case 3: return "LD A,(DE)";
              case 4: return "LD (" + Imm16() + ")," + hl;
              case 5: return "LD " + hl + ",(" + Imm16() + ")";
              case 6: return "LD (" + Imm16() + "),A";
              default: return "LD A,(" + Imm16() + ")";
            }
          case 3: return (q == 0 ? "INC " : "DEC ") + Pair(p);
          case 4: return "INC " + Reg(y);
          case 5: return "DEC " + Reg(y);
          case 6: {
            // Under a prefix the displacement comes before the immediate: DD 36 d n.
            std::string target = Reg(y);
            return "LD " + target + "," + Imm8();
          }
          default: return std::string(kAccumulatorOps[y]);
        }
      case 1: {
        if (op == 0x76) return "HALT";
        const bool halves = y != 6 && z != 6;
        std::string target = Reg(y, halves);
        return "LD " + target + "," + Reg(z, halves);
      }
      case 2: return std::string(kAlu[y]) + Reg(z);
      default: break;
    }
    switch (z) {
      case 0: return "RET " + std::string(kConditions[y]);
      case 1:
        if (q == 0) return "POP " + StackPair(p);
        switch (p) {
          case 0: return "RET";
          case 1: return "EXX";
          case 2: return "JP (" + hl + ")";
          default: return "LD SP," + hl;
        }
      case 2: {
        const std::string condition(kConditions[y]);
        return "JP " + condition + "," + Imm16();
      }
      case 3:
        switch (y) {
          case 0: return "JP " + Imm16();
          case 2: return "OUT (" + Imm8() + "),A";
          case 3: return "IN A,(" + Imm8() + ")";
          case 4: return "EX (SP), " + hl;
          case 5: return "EX DE, HL";
          case 6: return "DI";
          case 7: return "EI";
          default: return "NOP";  // CB: decoded by the caller
        }
      case 4: {
        const std::string condition(kConditions[y]);
        return "CALL " + condition + "," + Imm16();
      }
      case 5:
        if (q == 0) return "PUSH " + StackPair(p);
        return p == 0 ? "CALL " + Imm16() : "NOP";  // DD, ED, FD: decoded by the caller
      case 6: return std::string(kAlu[y]) + Imm8();
      default: return "RST " + Hex8(static_cast<uint8_t>(y * 8));
    }
  }

  std::string DecodeCb() {
    const uint8_t op = Next();
    const int x = op >> 6;
    const int y = (op >> 3) & 7;
    const int z = op & 7;
    if (x == 0) return std::string(kShifts[y]) + Reg(z);
    return std::string(kBitOps[x]) + static_cast<char>('0' + y) + "," + Reg(z);
  }

  // DD CB d op / FD CB d op. The shifts, RES and SET also copy their result into register z
  // when z is not 6; BIT only tests.
  std::string DecodeIndexCb() {
    const std::string operand = IndexOperand(Next());
    const uint8_t op = Next();
    const int x = op >> 6;
    const int y = (op >> 3) & 7;
    const int z = op & 7;
    std::string text = x == 0
                           ? std::string(kShifts[y]) + operand
                           : std::string(kBitOps[x]) + static_cast<char>('0' + y) + "," + operand;
    if (x != 1 && z != 6) text += "," + std::string(kRegisters[z]);
    return text;
  }

  std::string DecodeIndexed(std::string_view index) {
    const uint8_t op = Peek(1);
    if (!HasIndexForm(op)) return "NOP";  // the prefix alone
    index_ = index;
    Next();
    if (op == 0xCB) return DecodeIndexCb();
    return DecodeMain(op);
  }

  std::string DecodeEd() {
    const uint8_t op = Next();
    const int x = op >> 6;
    const int y = (op >> 3) & 7;
    const int z = op & 7;
    const int p = y >> 1;
    const int q = y & 1;
    if (x == 2 && z <= 3 && y >= 4) return std::string(kBlockOps[y - 4][z]);
    if (x != 1) return "NOP";
    switch (z) {
      case 0: return y == 6 ? "IN (C)" : "IN " + std::string(kRegisters[y]) + ",(C)";
      case 1: return y == 6 ? "OUT (C),0" : "OUT (C)," + std::string(kRegisters[y]);
      case 2: return (q == 0 ? "SBC HL," : "ADC HL,") + Pair(p);
      case 3:
        if (q == 0) return "LD (" + Imm16() + ")," + Pair(p);
        return "LD " + Pair(p) + ",(" + Imm16() + ")";
      case 4: return "NEG";
      case 5: return y == 1 ? "RETI" : "RETN";
      case 6: return std::string("IM ") + kInterruptModes[y];
      default:
        switch (y) {
          case 0: return "LD I,A";
          case 1: return "LD R,A";
          case 2: return "LD A,I";
          case 3: return "LD A,R";
          case 4: return "RRD";
          case 5: return "RLD";
          default: return "NOP";
        }
    }
  }

  const uint16_t address_;
  const std::function<uint8_t(uint16_t)>& read_;
  const bool zero_;
  int length_ = 0;
  std::string bytes_hex_;
  std::string_view index_;  // "IX" or "IY" while decoding an indexed instruction, else empty
};

}  // namespace

DisassembledInstruction Disassemble(uint16_t address, const std::function<uint8_t(uint16_t)>& read,
                                    bool zero_before_numbers) {
  return Decoder(address, read, zero_before_numbers).Run();
}

int InstructionLength(uint16_t address, const std::function<uint8_t(uint16_t)>& read) {
  return Disassemble(address, read).length;
}

}  // namespace qs
