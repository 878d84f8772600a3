#!/usr/bin/env python3
"""Writes a 48K SNA snapshot of a program that changes the border and half the screen over and
over (more than once per frame), for measuring the cost of drawing:
quillspark-cli bench --model 48K FILE.sna, with and without --no-render."""
import struct
import sys

ORG = 0x8000
program = bytes([
    0xF3,                    # DI
    0x3C,                    # loop: INC A
    0xD3, 0xFE,              #   OUT (FE),A         border
    0x21, 0x00, 0x40,        #   LD HL,4000h
    0x11, 0x01, 0x40,        #   LD DE,4001h
    0x01, 0xFF, 0x0B,        #   LD BC,0BFFh        3072 bytes of screen
    0x77,                    #   LD (HL),A
    0xED, 0xB0,              #   LDIR
    0x18, 0xF0,              #   JR loop
])
ram = bytearray(49152)
ram[ORG - 0x4000:ORG - 0x4000 + len(program)] = program
sp = 0xFF00
ram[sp - 0x4000:sp - 0x4000 + 2] = struct.pack("<H", ORG)  # PC, popped on load
header = struct.pack("<BHHHHHHHHHBBHHBB",
                     0x3F,            # I
                     0, 0, 0, 0,      # HL' DE' BC' AF'
                     0, 0, 0,         # HL DE BC
                     0x5C3A, 0,       # IY IX
                     0,               # IFF2 (bit 2)
                     0,               # R
                     0,               # AF
                     sp,              # SP
                     1,               # IM
                     7)               # border
assert len(header) == 27
with open(sys.argv[1] if len(sys.argv) > 1 else "border-screen.sna", "wb") as f:
    f.write(header + ram)
