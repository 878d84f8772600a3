#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/cpu/Z80Disassembler.h"

namespace qs {
namespace {

// 64K of memory, zero except for the bytes placed in it; addresses wrap like the CPU's.
class Memory {
 public:
  Memory(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) ram_[static_cast<uint16_t>(address + i)] = bytes[i];
  }
  std::function<uint8_t(uint16_t)> Reader() const {
    return [this](uint16_t a) { return ram_[a]; };
  }

 private:
  std::array<uint8_t, 65536> ram_{};
};

DisassembledInstruction At(uint16_t address, const std::vector<uint8_t>& bytes, bool zero = false) {
  const Memory memory(address, bytes);
  return Disassemble(address, memory.Reader(), zero);
}

// The hex text of the first `length` bytes, worked out here byte by byte.
std::string HexOf(const std::vector<uint8_t>& bytes, int length) {
  std::string s;
  char pair[3];
  for (int i = 0; i < length; ++i) {
    snprintf(pair, sizeof pair, "%02X", bytes[i]);
    s += pair;
  }
  return s;
}

struct Case {
  std::vector<uint8_t> bytes;
  const char* text;
  int length;
  uint16_t address = 0x8000;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(HexOf(c.bytes, static_cast<int>(c.bytes.size())) + " at " +
                 std::to_string(c.address));
    const DisassembledInstruction d = At(c.address, c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.bytes_hex, HexOf(c.bytes, c.length));
    const Memory memory(c.address, c.bytes);
    EXPECT_EQ(InstructionLength(c.address, memory.Reader()), c.length);
  }
}

TEST(Z80DisassemblerTest, UnprefixedPage) {
  ExpectCases({
      {{0x00}, "NOP", 1},
      {{0x08}, "EX AF,AF'", 1},
      {{0x01, 0x34, 0x12}, "LD BC,1234", 3},
      {{0x31, 0xFF, 0x5B}, "LD SP,5BFF", 3},
      {{0x39}, "ADD HL,SP", 1},
      {{0x02}, "LD (BC),A", 1},
      {{0x1A}, "LD A,(DE)", 1},
      {{0x22, 0x00, 0x40}, "LD (4000),HL", 3},
      {{0x2A, 0x0B, 0x5C}, "LD HL,(5C0B)", 3},
      {{0x32, 0x34, 0x12}, "LD (1234),A", 3},
      {{0x3A, 0x34, 0x12}, "LD A,(1234)", 3},
      {{0x2B}, "DEC HL", 1},
      {{0x34}, "INC (HL)", 1},
      {{0x3D}, "DEC A", 1},
      {{0x36, 0x7F}, "LD (HL),7F", 2},
      {{0x0E, 0x0A}, "LD C,0A", 2},
      {{0x07}, "RLCA", 1},
      {{0x27}, "DAA", 1},
      {{0x3F}, "CCF", 1},
      {{0x41}, "LD B,C", 1},
      {{0x66}, "LD H,(HL)", 1},
      {{0x75}, "LD (HL),L", 1},
      {{0x76}, "HALT", 1},
      {{0x7F}, "LD A,A", 1},
      {{0x80}, "ADD A,B", 1},
      {{0x8E}, "ADC A,(HL)", 1},
      {{0x92}, "SUB D", 1},
      {{0x9B}, "SBC A,E", 1},
      {{0xA4}, "AND H", 1},
      {{0xAD}, "XOR L", 1},
      {{0xB7}, "OR A", 1},
      {{0xBE}, "CP (HL)", 1},
      {{0xC0}, "RET NZ", 1},
      {{0xE8}, "RET PE", 1},
      {{0xF8}, "RET M", 1},
      {{0xC1}, "POP BC", 1},
      {{0xF1}, "POP AF", 1},
      {{0xF5}, "PUSH AF", 1},
      {{0xC9}, "RET", 1},
      {{0xD9}, "EXX", 1},
      {{0xE9}, "JP (HL)", 1},
      {{0xF9}, "LD SP,HL", 1},
      {{0xC2, 0x34, 0x12}, "JP NZ,1234", 3},
      {{0xE2, 0x00, 0x80}, "JP PO,8000", 3},
      {{0xF2, 0xCD, 0xAB}, "JP P,ABCD", 3},
      {{0xC3, 0x00, 0x00}, "JP 0000", 3},
      {{0xD3, 0xFE}, "OUT (FE),A", 2},
      {{0xDB, 0xFE}, "IN A,(FE)", 2},
      {{0xE3}, "EX (SP), HL", 1},
      {{0xEB}, "EX DE, HL", 1},
      {{0xF3}, "DI", 1},
      {{0xFB}, "EI", 1},
      {{0xCC, 0x34, 0x12}, "CALL Z,1234", 3},
      {{0xDC, 0x34, 0x12}, "CALL C,1234", 3},
      {{0xCD, 0x34, 0x12}, "CALL 1234", 3},
      {{0xC6, 0x01}, "ADD A,01", 2},
      {{0xDE, 0x80}, "SBC A,80", 2},
      {{0xFE, 0xFF}, "CP FF", 2},
      {{0xC7}, "RST 00", 1},
      {{0xD7}, "RST 10", 1},
      {{0xFF}, "RST 38", 1},
  });
}

TEST(Z80DisassemblerTest, RelativeJumpsShowTheirTargetAndWrap) {
  ExpectCases({
      {{0x18, 0x00}, "JR 8002", 2},
      {{0x18, 0xFE}, "JR 8000", 2},
      {{0x18, 0x7F}, "JR 8081", 2},
      {{0x18, 0x80}, "JR 7F82", 2},
      {{0x10, 0xFC}, "DJNZ 7FFE", 2},
      {{0x20, 0x05}, "JR NZ,8007", 2},
      {{0x28, 0x05}, "JR Z,8007", 2},
      {{0x30, 0x05}, "JR NC,8007", 2},
      {{0x38, 0xF0}, "JR C,7FF2", 2},
      // Targets past 0xFFFF and below 0x0000 wrap round.
      {{0x18, 0x05}, "JR 0005", 2, 0xFFFE},
      {{0x10, 0x00}, "DJNZ 0001", 2, 0xFFFF},  // the offset byte itself sits at 0x0000
      {{0x18, 0x80}, "JR FF83", 2, 0x0001},
      {{0x38, 0xFD}, "JR C,FFFF", 2, 0x0000},
  });
}

TEST(Z80DisassemblerTest, OperandsWrapAtTheTopOfMemory) {
  ExpectCases({
      {{0x21, 0x34, 0x12}, "LD HL,1234", 3, 0xFFFE},
      {{0xDD, 0xCB, 0xFF, 0x46}, "BIT 0,(IX-01)", 4, 0xFFFD},
      {{0xED, 0x43, 0x00, 0x5B}, "LD (5B00),BC", 4, 0xFFFF},
  });
}

TEST(Z80DisassemblerTest, CbPage) {
  ExpectCases({
      {{0xCB, 0x00}, "RLC B", 2},
      {{0xCB, 0x09}, "RRC C", 2},
      {{0xCB, 0x12}, "RL D", 2},
      {{0xCB, 0x1B}, "RR E", 2},
      {{0xCB, 0x24}, "SLA H", 2},
      {{0xCB, 0x2D}, "SRA L", 2},
      {{0xCB, 0x36}, "SLL (HL)", 2},
      {{0xCB, 0x3F}, "SRL A", 2},
      {{0xCB, 0x47}, "BIT 0,A", 2},
      {{0xCB, 0x7E}, "BIT 7,(HL)", 2},
      {{0xCB, 0x9E}, "RES 3,(HL)", 2},
      {{0xCB, 0xFF}, "SET 7,A", 2},
  });
}

TEST(Z80DisassemblerTest, EdPage) {
  ExpectCases({
      {{0xED, 0x40}, "IN B,(C)", 2},
      {{0xED, 0x78}, "IN A,(C)", 2},
      {{0xED, 0x70}, "IN (C)", 2},
      {{0xED, 0x41}, "OUT (C),B", 2},
      {{0xED, 0x71}, "OUT (C),0", 2},
      {{0xED, 0x42}, "SBC HL,BC", 2},
      {{0xED, 0x7A}, "ADC HL,SP", 2},
      {{0xED, 0x43, 0x34, 0x12}, "LD (1234),BC", 4},
      {{0xED, 0x63, 0x34, 0x12}, "LD (1234),HL", 4},
      {{0xED, 0x7B, 0x00, 0xFF}, "LD SP,(FF00)", 4},
      {{0xED, 0x44}, "NEG", 2},
      {{0xED, 0x7C}, "NEG", 2},
      {{0xED, 0x45}, "RETN", 2},
      {{0xED, 0x55}, "RETN", 2},
      {{0xED, 0x4D}, "RETI", 2},
      {{0xED, 0x46}, "IM 0", 2},
      {{0xED, 0x56}, "IM 1", 2},
      {{0xED, 0x5E}, "IM 2", 2},
      {{0xED, 0x76}, "IM 1", 2},
      {{0xED, 0x47}, "LD I,A", 2},
      {{0xED, 0x4F}, "LD R,A", 2},
      {{0xED, 0x57}, "LD A,I", 2},
      {{0xED, 0x5F}, "LD A,R", 2},
      {{0xED, 0x67}, "RRD", 2},
      {{0xED, 0x6F}, "RLD", 2},
      {{0xED, 0xA0}, "LDI", 2},
      {{0xED, 0xA9}, "CPD", 2},
      {{0xED, 0xB0}, "LDIR", 2},
      {{0xED, 0xB1}, "CPIR", 2},
      {{0xED, 0xB2}, "INIR", 2},
      {{0xED, 0xB3}, "OTIR", 2},
      {{0xED, 0xBB}, "OTDR", 2},
      // No instruction of their own: two-byte NOPs, whatever follows.
      {{0xED, 0x00, 0x21, 0x00}, "NOP", 2},
      {{0xED, 0x77}, "NOP", 2},
      {{0xED, 0x7F}, "NOP", 2},
      {{0xED, 0xA4}, "NOP", 2},
      {{0xED, 0xBC}, "NOP", 2},
      {{0xED, 0xCB}, "NOP", 2},
      {{0xED, 0xED}, "NOP", 2},
      {{0xED, 0xFF}, "NOP", 2},
  });
}

TEST(Z80DisassemblerTest, IndexPages) {
  ExpectCases({
      {{0xDD, 0x21, 0x34, 0x12}, "LD IX,1234", 4},
      {{0xFD, 0x22, 0x34, 0x12}, "LD (1234),IY", 4},
      {{0xDD, 0x2A, 0x34, 0x12}, "LD IX,(1234)", 4},
      {{0xDD, 0x09}, "ADD IX,BC", 2},
      {{0xDD, 0x29}, "ADD IX,IX", 2},
      {{0xFD, 0x39}, "ADD IY,SP", 2},
      {{0xDD, 0x23}, "INC IX", 2},
      {{0xFD, 0x2B}, "DEC IY", 2},
      {{0xDD, 0x34, 0x05}, "INC (IX+05)", 3},
      {{0xFD, 0x35, 0xFD}, "DEC (IY-03)", 3},
      {{0xDD, 0x34, 0x80}, "INC (IX-80)", 3},
      {{0xDD, 0x34, 0x7F}, "INC (IX+7F)", 3},
      {{0xDD, 0x36, 0x05, 0x12}, "LD (IX+05),12", 4},
      {{0xFD, 0x36, 0xFE, 0xAB}, "LD (IY-02),AB", 4},
      {{0xDD, 0x46, 0x01}, "LD B,(IX+01)", 3},
      // With (IX+d) in play the other operand is the real H or L.
      {{0xDD, 0x66, 0x01}, "LD H,(IX+01)", 3},
      {{0xFD, 0x75, 0xFF}, "LD (IY-01),L", 3},
      {{0xDD, 0x86, 0x00}, "ADD A,(IX+00)", 3},
      {{0xFD, 0xBE, 0x10}, "CP (IY+10)", 3},
      // Without it H and L become the index halves.
      {{0xDD, 0x24}, "INC IXH", 2},
      {{0xFD, 0x2D}, "DEC IYL", 2},
      {{0xDD, 0x26, 0x99}, "LD IXH,99", 3},
      {{0xFD, 0x2E, 0x01}, "LD IYL,01", 3},
      {{0xDD, 0x44}, "LD B,IXH", 2},
      {{0xDD, 0x65}, "LD IXH,IXL", 2},
      {{0xFD, 0x6C}, "LD IYL,IYH", 2},
      {{0xFD, 0x7D}, "LD A,IYL", 2},
      {{0xDD, 0x94}, "SUB IXH", 2},
      {{0xFD, 0xAD}, "XOR IYL", 2},
      {{0xDD, 0xE1}, "POP IX", 2},
      {{0xFD, 0xE5}, "PUSH IY", 2},
      {{0xDD, 0xE3}, "EX (SP), IX", 2},
      {{0xFD, 0xE9}, "JP (IY)", 2},
      {{0xDD, 0xF9}, "LD SP,IX", 2},
  });
}

TEST(Z80DisassemblerTest, PrefixWithoutIndexFormIsAOneByteNop) {
  ExpectCases({
      {{0xDD, 0x00}, "NOP", 1},
      {{0xDD, 0x01, 0x34, 0x12}, "NOP", 1},
      {{0xFD, 0x3E, 0x05}, "NOP", 1},
      {{0xDD, 0x76}, "NOP", 1},  // HALT has no index form
      {{0xDD, 0xEB}, "NOP", 1},  // EX DE,HL neither
      {{0xFD, 0xC3, 0x00, 0x00}, "NOP", 1},
      {{0xDD, 0xDD, 0x21, 0x00}, "NOP", 1},
      {{0xDD, 0xFD, 0x21, 0x00}, "NOP", 1},
      {{0xFD, 0xED, 0xB0}, "NOP", 1},
  });
  // Walking on by the length lands on the instruction the prefix stands in front of.
  const Memory memory(0x8000, {0xDD, 0xFD, 0x21, 0x34, 0x12});
  const uint16_t next = static_cast<uint16_t>(0x8000 + InstructionLength(0x8000, memory.Reader()));
  const DisassembledInstruction d = Disassemble(next, memory.Reader());
  EXPECT_EQ(d.text, "LD IY,1234");
  EXPECT_EQ(d.bytes_hex, "FD213412");
}

TEST(Z80DisassemblerTest, IndexedBitPage) {
  ExpectCases({
      {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05)", 4},
      {{0xFD, 0xCB, 0xFB, 0x3E}, "SRL (IY-05)", 4},
      {{0xDD, 0xCB, 0x05, 0x36}, "SLL (IX+05)", 4},
      {{0xFD, 0xCB, 0xFE, 0x5E}, "BIT 3,(IY-02)", 4},
      {{0xDD, 0xCB, 0x05, 0xC6}, "SET 0,(IX+05)", 4},
      {{0xDD, 0xCB, 0x05, 0xBE}, "RES 7,(IX+05)", 4},
      // Shifts, RES and SET with z != 6 also copy the result into a register.
      {{0xDD, 0xCB, 0x05, 0x00}, "RLC (IX+05),B", 4},
      {{0xFD, 0xCB, 0x80, 0x1C}, "RR (IY-80),H", 4},
      {{0xDD, 0xCB, 0x05, 0x95}, "RES 2,(IX+05),L", 4},
      {{0xDD, 0xCB, 0x05, 0xC7}, "SET 0,(IX+05),A", 4},
      // BIT only tests: every z reads the same.
      {{0xDD, 0xCB, 0x05, 0x40}, "BIT 0,(IX+05)", 4},
      {{0xFD, 0xCB, 0x00, 0x7F}, "BIT 7,(IY+00)", 4},
  });
}

// Writes '_' in an expected text where the '\0' number marker goes.
std::string Marked(std::string s) {
  std::replace(s.begin(), s.end(), '_', '\0');
  return s;
}

TEST(Z80DisassemblerTest, ZeroBeforeEveryNumber) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{0x3A, 0x34, 0x12}, "LD A,(_1234)"},
      {{0x3E, 0x05}, "LD A,_05"},
      {{0xD3, 0xFE}, "OUT (_FE),A"},
      {{0x20, 0x00}, "JR NZ,_8002"},
      {{0xEF}, "RST _28"},
      {{0xDD, 0x36, 0xFD, 0x12}, "LD (IX-_03),_12"},
      {{0xFD, 0xCB, 0x05, 0xC7}, "SET 0,(IY+_05),A"},  // bit numbers are not hex numbers
      {{0xED, 0x56}, "IM 1"},
      {{0xED, 0x71}, "OUT (C),0"},
      {{0xED, 0x73, 0x00, 0x40}, "LD (_4000),SP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DisassembledInstruction d = At(0x8000, c.bytes, true);
    EXPECT_EQ(d.text, Marked(c.text));
    EXPECT_EQ(d.bytes_hex, HexOf(c.bytes, static_cast<int>(c.bytes.size())));
  }
}

// Every instruction of every page, checked against rules that hold across the pages.
std::vector<std::vector<uint8_t>> AllOpcodes() {
  std::vector<std::vector<uint8_t>> all;
  for (int op = 0; op < 256; ++op) {
    const auto o = static_cast<uint8_t>(op);
    all.push_back({o, 0x85, 0x12, 0x34});
    all.push_back({0xCB, o, 0x56, 0x78});
    all.push_back({0xED, o, 0x56, 0x78});
    all.push_back({0xDD, o, 0x85, 0x12});
    all.push_back({0xFD, o, 0x85, 0x12});
    all.push_back({0xDD, 0xCB, 0x85, o});
  }
  return all;
}

TEST(Z80DisassemblerTest, EveryOpcodeIsWellFormed) {
  for (const auto& bytes : AllOpcodes()) {
    const DisassembledInstruction d = At(0xFFFE, bytes);
    const DisassembledInstruction z = At(0xFFFE, bytes, true);
    SCOPED_TRACE(HexOf(bytes, 4) + " " + d.text);
    ASSERT_GE(d.length, 1);
    ASSERT_LE(d.length, 4);
    EXPECT_EQ(d.bytes_hex, HexOf(bytes, d.length));
    EXPECT_FALSE(d.text.empty());
    EXPECT_TRUE(std::none_of(d.text.begin(), d.text.end(), [](char ch) {
      return std::islower(static_cast<unsigned char>(ch)) || ch == '\0';
    }));
    // The marked form differs only by the markers, and every marker precedes a hex number.
    std::string unmarked = z.text;
    std::erase(unmarked, '\0');
    EXPECT_EQ(unmarked, d.text);
    EXPECT_EQ(z.length, d.length);
    for (size_t i = 0; i < z.text.size(); ++i) {
      if (z.text[i] != '\0') continue;
      ASSERT_LE(i + 3, z.text.size());
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(z.text[i + 1])) &&
                  std::isxdigit(static_cast<unsigned char>(z.text[i + 2])));
    }
  }
}

// Splits a text into its words (registers, pairs, mnemonics, numbers).
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (char ch : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      word += ch;
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// An index prefix applies exactly to the instructions that name H, L, HL or (HL) (EX DE,HL
// aside, which swaps the real HL), adds one byte, plus one for a displacement, and the FD page
// mirrors the DD page.
TEST(Z80DisassemblerTest, IndexPagesFollowTheUnprefixedPage) {
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    const auto o = static_cast<uint8_t>(op);
    const DisassembledInstruction plain = At(0x8000, {o, 0x85, 0x12});
    const DisassembledInstruction ix = At(0x8000, {0xDD, o, 0x85, 0x12});
    const DisassembledInstruction iy = At(0x8000, {0xFD, o, 0x85, 0x12});
    SCOPED_TRACE(plain.text);
    const std::set<std::string> words = Words(plain.text);
    const bool names_hl = op != 0xEB && (words.count("H") || words.count("L") || words.count("HL"));
    if (!names_hl) {
      EXPECT_EQ(ix.text, "NOP");
      EXPECT_EQ(ix.length, 1);
      continue;
    }
    // JP (HL) jumps to HL itself: no memory operand, no displacement.
    const bool displaced = op != 0xE9 && plain.text.find("(HL)") != std::string::npos;
    EXPECT_EQ(ix.length, plain.length + 1 + (displaced ? 1 : 0)) << ix.text;
    EXPECT_NE(ix.text.find("IX"), std::string::npos) << ix.text;
    EXPECT_EQ(ix.text.find("HL"), std::string::npos) << ix.text;
    std::string mirrored = ix.text;
    for (size_t at = mirrored.find("IX"); at != std::string::npos; at = mirrored.find("IX", at)) {
      mirrored[at + 1] = 'Y';
    }
    EXPECT_EQ(iy.text, mirrored);
    EXPECT_EQ(iy.length, ix.length);
  }
}

}  // namespace
}  // namespace qs
