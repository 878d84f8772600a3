// The desktop program's parts that need no window: the triple buffer and the key translation.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <array>
#include <atomic>
#include <thread>

#include "app/HostKeyMap.h"
#include "app/TripleBuffer.h"

namespace qs {
namespace {

TEST(TripleBufferTest, ConsumerSeesTheNewestPublishedSlot) {
  TripleBuffer<int> buffer;
  EXPECT_FALSE(buffer.Update());
  buffer.back() = 1;
  buffer.Publish();
  buffer.back() = 2;
  buffer.Publish();  // replaces 1, which was never taken
  ASSERT_TRUE(buffer.Update());
  EXPECT_EQ(buffer.front(), 2);
  EXPECT_FALSE(buffer.Update());  // nothing new: the front stays
  EXPECT_EQ(buffer.front(), 2);
  buffer.back() = 3;
  EXPECT_EQ(buffer.front(), 2);  // the producer's slot is never the consumer's
  buffer.Publish();
  ASSERT_TRUE(buffer.Update());
  EXPECT_EQ(buffer.front(), 3);
}

TEST(TripleBufferTest, TwoThreadsNeverShareASlot) {
  // Each published slot holds one number in every element; the consumer must never see a mix,
  // and the numbers it sees must only grow.
  using Slot = std::array<int, 256>;
  TripleBuffer<Slot> buffer;
  constexpr int kFrames = 20000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int n = 1; n <= kFrames; ++n) {
      buffer.back().fill(n);
      buffer.Publish();
    }
    done = true;
  });
  int last = 0;
  bool torn = false;
  bool backwards = false;
  for (;;) {
    const bool finished = done.load();
    if (!buffer.Update()) {
      if (finished) break;
      continue;
    }
    const Slot& slot = buffer.front();
    for (int v : slot) torn |= v != slot[0];
    backwards |= slot[0] < last;
    last = slot[0];
  }
  producer.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(buffer.front()[0], kFrames);
}

TEST(HostKeyMapTest, QtKeysBecomeVirtualKeyCodes) {
  // X11 key symbols and scan codes of a few keys, as the xcb platform reports them.
  constexpr quint32 kShiftR = 0xFFE2, kControlR = 0xFFE4, kAltR = 0xFFEA;
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scan_code;
    quint32 symbol;
    int expected;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, 0, 0, 65},
      {Qt::Key_Z, Qt::ShiftModifier, 0, 0, 90},
      {Qt::Key_0, Qt::NoModifier, 0, 0, 48},
      {Qt::Key_Exclam, Qt::ShiftModifier, 0, 0, 49},  // Shift+1 is still the key 1
      {Qt::Key_F1, Qt::NoModifier, 0, 0, 112},
      {Qt::Key_F12, Qt::NoModifier, 0, 0, 123},
      {Qt::Key_Return, Qt::NoModifier, 0, 0, 13},
      {Qt::Key_Enter, Qt::KeypadModifier, 0, 0, 13},
      {Qt::Key_Space, Qt::NoModifier, 0, 0, 32},
      {Qt::Key_Backspace, Qt::NoModifier, 0, 0, 8},
      {Qt::Key_Tab, Qt::NoModifier, 0, 0, 9},
      {Qt::Key_Escape, Qt::NoModifier, 0, 0, 27},
      {Qt::Key_Pause, Qt::NoModifier, 0, 0, 19},
      {Qt::Key_Left, Qt::NoModifier, 0, 0, 37},
      {Qt::Key_Down, Qt::NoModifier, 0, 0, 40},
      {Qt::Key_Comma, Qt::NoModifier, 0, 0, 188},
      {Qt::Key_Less, Qt::ShiftModifier, 0, 0, 188},
      {Qt::Key_Colon, Qt::ShiftModifier, 0, 0, 186},
      {Qt::Key_Apostrophe, Qt::NoModifier, 0, 0, 222},
      {Qt::Key_BracketRight, Qt::NoModifier, 0, 0, 221},
      {Qt::Key_Less, Qt::NoModifier, 94, 0x3C, 226},  // the extra key of 102-key keyboards
      {Qt::Key_7, Qt::KeypadModifier, 0, 0, 103},
      {Qt::Key_Asterisk, Qt::KeypadModifier, 0, 0, 106},
      {Qt::Key_Minus, Qt::KeypadModifier, 0, 0, 109},
      {Qt::Key_Period, Qt::KeypadModifier, 0, 0, 110},
      {Qt::Key_Shift, Qt::ShiftModifier, 50, 0xFFE1, 160},
      {Qt::Key_Shift, Qt::ShiftModifier, 62, kShiftR, 161},
      {Qt::Key_Shift, Qt::ShiftModifier, 0, 0, 160},  // no native codes: left
      {Qt::Key_Control, Qt::ControlModifier, 105, kControlR, 163},
      {Qt::Key_Control, Qt::ControlModifier, 105, 0, 163},  // scan code alone
      {Qt::Key_Control, Qt::ControlModifier, 37, 0xFFE3, 162},
      {Qt::Key_Alt, Qt::AltModifier, 64, 0xFFE9, 164},
      {Qt::Key_Alt, Qt::AltModifier, 108, kAltR, 165},
      {Qt::Key_AltGr, Qt::NoModifier, 108, 0xFE03, 165},
      {Qt::Key_Meta, Qt::MetaModifier, 0, 0, 0},
      {Qt::Key_VolumeUp, Qt::NoModifier, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "Qt key 0x" << std::hex << c.key << " scan " << std::dec << c.scan_code);
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scan_code, c.symbol, 0);
    EXPECT_EQ(VirtualKeyOf(event), c.expected);
  }
}

}  // namespace
}  // namespace qs
