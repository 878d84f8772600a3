#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qs {

// One decoded Z80 instruction.
//  length     bytes taken by the instruction (1 to 4)
//  bytes_hex  those bytes as upper-case hex pairs without separators, e.g. "DD213412"
//  text       upper-case Zilog mnemonic, e.g. "LD IX,1234", "BIT 3,(IY-02)", "JR 8005"
struct DisassembledInstruction {
  int length = 0;
  std::string bytes_hex;
  std::string text;
};

// Decodes the instruction at `address`. `read` returns the byte at a 16-bit address; operand
// addresses wrap from 0xFFFF to 0x0000, and so do relative-jump targets.
//
// Every number in the text (immediates, addresses, port numbers, index displacements, restart
// addresses, jump targets) is upper-case hex with two or four digits. With
// `zero_before_numbers` each such number is preceded by a '\0' character, which the on-screen
// text font draws as a blank. Bit numbers, interrupt modes and the 0 of "OUT (C),0" are not
// hex numbers and never get the marker.
//
// A DD or FD prefix in front of an opcode without an index form decodes as a one-byte "NOP":
// the CPU spends 4 T-states on the lone prefix and then runs the next opcode on its own.
// ED opcodes without an instruction of their own are two-byte "NOP"s.
DisassembledInstruction Disassemble(uint16_t address, const std::function<uint8_t(uint16_t)>& read,
                                    bool zero_before_numbers = false);

// Length in bytes of the instruction at `address`, as Disassemble reports it.
int InstructionLength(uint16_t address, const std::function<uint8_t(uint16_t)>& read);

}  // namespace qs
