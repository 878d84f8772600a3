// The machine as a whole: start-up with the real ROM sets, the frame cycle, model switches.
#include "core/machine/Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "TestPaths.h"
#include "core/input/KeyboardMatrix.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

bool HaveRoms() {
  const std::string dir = test::RomDir();
  return !dir.empty() && fs::exists(fs::path(dir) / "48.rom");
}

std::unique_ptr<Machine> StartModel(const std::string& name, std::string* error = nullptr) {
  SettingsValues settings;
  settings.model.model = name;
  FileLocator files;
  files.folders.emplace_back(test::RomDir());
  auto m = std::make_unique<Machine>();
  std::string e;
  if (!m->Start(settings, files, e)) {
    if (error != nullptr) *error = e;
    return nullptr;
  }
  return m;
}

// Collects what the ROM prints through its character output routine and types keys, one
// chord per 10 frames (held 4), as a user would.
class PrintCapture : public MachineHost {
 public:
  explicit PrintCapture(Machine& m) : machine_(m) {
    m.set_host(this);
    m.main_breakpoints[0x09F4] = 1;
    m.on_breakpoint = [this](Machine& mm) {
      if (mm.memory().ReadMap[0] != Memory::kBasic48Page * Memory::kPageSize) return;
      mm.memory().PokeMemory(23692, 255);
      const char c = static_cast<char>(mm.cpu().A());
      if (c == 0x0D) text += '\n';
      else if (c >= 0x20 && c < 0x7F) text += c;
    };
  }
  void Type(std::vector<std::vector<std::string>> chords) { chords_ = std::move(chords); }
  void HostFrame(Machine& m, bool /*present*/) override {
    m.keyboard().ReleaseAll();
    const size_t slot = frame_ / 10;
    if (frame_ % 10 < 4 && slot < chords_.size()) {
      for (const auto& k : chords_[slot]) {
        const auto key = FindSpectrumKey(k);
        m.keyboard().Press(key->row, key->bit);
      }
    }
    if (!chords_.empty()) ++frame_;
  }
  std::string text;

 private:
  Machine& machine_;
  std::vector<std::vector<std::string>> chords_;
  size_t frame_ = 0;
};

TEST(MachineTest, EveryModelBootsToItsMenuOrPrompt) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  // What each model prints by itself once its ROM has initialised.
  const struct {
    const char* model;
    const char* text;
  } cases[] = {
      {"48K", "1982 Sinclair Research Ltd"}, {"128K", "128 BASIC"}, {"+2", "128 BASIC"},
      {"+3", "+3 BASIC"},                    {"PENT", "128 BASIC"}, {"SCORP", "128 BASIC"},
      {"16K", "1982 Sinclair Research Ltd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto m = StartModel(c.model);
    ASSERT_TRUE(m);
    PrintCapture capture(*m);
    ASSERT_TRUE(m->RunFrames(250));
    EXPECT_NE(capture.text.find(c.text), std::string::npos) << capture.text;
  }
}

TEST(MachineTest, Basic48KEvaluatesTypedExpression) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("48K");
  ASSERT_TRUE(m);
  PrintCapture capture(*m);
  ASSERT_TRUE(m->RunFrames(100));
  capture.Type({{"P"}, {"2"}, {"SYM", "K"}, {"2"}, {"ENTER"}});
  ASSERT_TRUE(m->RunFrames(100));
  // The answer, then the report on the next line.
  EXPECT_NE(capture.text.find("4\n0 OK, 0:1"), std::string::npos) << capture.text;
}

TEST(MachineTest, MissingRomOrUnknownModelIsReported) {
  SettingsValues settings;
  settings.model.model = "48K";
  FileLocator files;
  files.folders.emplace_back(fs::temp_directory_path() / "quillspark-no-roms-here");
  Machine m;
  std::string error;
  EXPECT_FALSE(m.Start(settings, files, error));
  EXPECT_EQ(error.rfind(" Can't load ", 0), 0u) << error;
  EXPECT_NE(error.find("48.rom"), std::string::npos) << error;

  settings.model.model = "ZX81";
  Machine m2;
  EXPECT_FALSE(m2.Start(settings, files, error));
  EXPECT_NE(error.find("ZX81"), std::string::npos);
}

TEST(MachineTest, FrameLengthAndEventPositionsFollowTheFamily) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  const struct {
    const char* model;
    int32_t frame_length;
    uint32_t event0, event1, event479;
  } cases[] = {
      {"48K", 69888, 9006, 9120, 114 * 479 + 9006},
      {"128K", 70908, 9006, 9120, 114 * 479 + 9006},
      {"PENT", 71680, 12544 + 102, 12544 + 112, 112 * 479 + 12544},
      {"SCORP", 69888, 9310, 9426, 116 * 479 + 9310},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto m = StartModel(c.model);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FrameLength, c.frame_length);
    EXPECT_EQ(m->EventTable[0], c.event0);
    EXPECT_EQ(m->EventTable[1], c.event1);
    EXPECT_EQ(m->EventTable[479], c.event479);
  }
}

// A host that records the T-state counter at every frame end.
struct FrameRecorder : MachineHost {
  std::vector<int32_t> tstates;
  std::vector<bool> flash;
  void HostFrame(Machine& m, bool /*present*/) override {
    tstates.push_back(m.cpu().tstates);
    flash.push_back(m.FlashPhase);
  }
};

TEST(MachineTest, FrameBoundaryCarriesExcessAndFlashTogglesEvery16Frames) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("48K");
  ASSERT_TRUE(m);
  FrameRecorder rec;
  m->set_host(&rec);
  ASSERT_TRUE(m->RunFrames(40));
  ASSERT_GE(rec.tstates.size(), 40u);
  for (int32_t t : rec.tstates) {
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 24);  // the longest instruction's excess over the frame end
  }
  // The phase read during frame n's host work is the one of the frames before the toggle.
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(rec.flash[i], (i / 16) % 2 == 1) << i;
}

TEST(MachineTest, EventsRunInOrderThenPark) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("48K");
  ASSERT_TRUE(m);
  // Run to the middle of a frame and look at the event cursor.
  while (m->cpu().tstates < 30000) m->RunBatch();
  EXPECT_GT(m->EventIndex, 0u);
  EXPECT_GT(m->NextEvent, static_cast<uint32_t>(m->cpu().tstates) - 200);
  // Past the last event the deadline is parked beyond any frame.
  while (m->cpu().tstates < 9006 + 114 * 480 || m->cpu().tstates > 69000) m->RunBatch();
  EXPECT_EQ(m->EventIndex, 480u);
  EXPECT_EQ(m->NextEvent, Machine::kEventParked);
}

TEST(MachineTest, ScorpionTurboScalesTheFrame) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("SCORP");
  ASSERT_TRUE(m);
  m->cpu().tstates = 1001;
  m->ports().ReadPort(0x7F, 0xFD);  // turbo on
  EXPECT_TRUE(m->TurboOn);
  EXPECT_EQ(m->FrameLength, 139776);
  EXPECT_EQ(m->cpu().tstates, 2002);
  m->ports().ReadPort(0x7F, 0xFD);  // repeated: nothing but the frame length
  EXPECT_EQ(m->cpu().tstates, 2002);
  m->cpu().tstates = 2003;
  m->ports().ReadPort(0x1F, 0xFD);  // turbo off
  EXPECT_FALSE(m->TurboOn);
  EXPECT_EQ(m->FrameLength, 69888);
  EXPECT_EQ(m->cpu().tstates, 1002);
}

TEST(MachineTest, ModelRequestsServeTheLastOneWithAFullReset) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("PENT");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->RunFrames(5));
  m->RequestModel({MachineFamily::kSinclair, SinclairModel::k128K});
  m->RequestModel({MachineFamily::kSinclair, SinclairModel::k48K});
  ASSERT_TRUE(m->RunBatch());
  EXPECT_TRUE(m->model().Is(SinclairModel::k48K));
  EXPECT_EQ(m->FrameLength, 69888);
  EXPECT_EQ(m->cpu().pc, 0u);
  EXPECT_EQ(m->cpu().im, 0);
  EXPECT_EQ(m->memory().ReadPage(0), Memory::kBasic48Page);
}

TEST(MachineTest, NmiRequestIsDroppedAfterThreeFrames) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("SCORP");
  ASSERT_TRUE(m);
  // Below 0x4000 without special paging the Scorpion lets the request wait.
  m->NmiRequest = true;
  ASSERT_TRUE(m->RunFrames(3));
  EXPECT_TRUE(m->NmiRequest);
  ASSERT_TRUE(m->RunFrames(1));
  EXPECT_FALSE(m->NmiRequest);
}

TEST(MachineTest, ResetHoldKeepsPcAtZero) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("PENT");
  ASSERT_TRUE(m);
  m->reset_hold = 1;
  ASSERT_TRUE(m->RunBatch());
  EXPECT_EQ(m->cpu().pc, 0u);
  m->reset_hold = 0;
  ASSERT_TRUE(m->RunBatch());
  EXPECT_NE(m->cpu().pc, 0u);
}

TEST(MachineTest, ScorpionResetWhitensTheBorder) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto m = StartModel("SCORP");
  ASSERT_TRUE(m);
  m->Reset();
  EXPECT_EQ(m->border(), 7);
}

TEST(MachineTest, TwoMachinesRunSideBySide) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  auto a = StartModel("48K");
  auto b = StartModel("48K");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->RunFrames(30));
  ASSERT_TRUE(b->RunFrames(30));
  EXPECT_EQ(a->cpu().pc, b->cpu().pc);
  EXPECT_EQ(a->memory().PageStore, b->memory().PageStore);
}

}  // namespace
}  // namespace qs
