// quillspark-cli as scripts use it: exit status, standard output, error messages.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TestPaths.h"

namespace qs {
namespace {

struct Result {
  int status;
  std::string out;
};

// Runs the command line tool with `args` (trusted test text) and collects standard output;
// standard error is appended when `with_errors`.
Result RunCli(const std::string& args, bool with_errors = false) {
  std::string command = std::string("'") + QS_TEST_CLI + "' " + args;
  if (with_errors) command += " 2>&1";
  else command += " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Result r{-1, {}};
  if (pipe == nullptr) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HaveRoms() {
  return std::filesystem::exists(std::filesystem::path(test::RomDir()) / "48.rom");
}

TEST(CliTest, TypedBasicLinePrintsItsResult) {
  if (!HaveRoms()) GTEST_SKIP() << "no ROM images (QUILLSPARK_ROM_DIR)";
  const Result r = RunCli("run --rom-dir '" + test::RomDir() +
                          "' --model 48K --frames 300 --capture-print"
                          " --keys 'wait:100 P 2 SYM+K 2 ENTER' --until-text 'OK, 0:1'");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("4\n0 OK, 0:1"), std::string::npos) << r.out;
}

TEST(CliTest, FailuresEndWithAMessageAndStatusOne) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"run --home /nonexistent-quillspark-home", "Unable to load quillspark.ini file"},
      {"run --rom-dir /nonexistent --home /nonexistent-quillspark-home",
       "Unable to load quillspark.ini file"},
      {"run --model ZX81", "unknown model 'ZX81'"},
      {"run --frames many", "--frames needs a number"},
      {"run --keys 'SHIFT+Q'", "unknown key in --keys: SHIFT"},
      {"cpm /nonexistent.com", "cannot open /nonexistent.com"},
      {"frobnicate", "unknown command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunCli(c.args, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST(CliTest, MissingRomEndsTheRun) {
  // A program directory with the settings but no ROM images.
  const auto home = std::filesystem::temp_directory_path() / "quillspark-cli-test-home";
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(std::filesystem::path(test::SourceDir()) / "data" / "quillspark.ini",
                             home / "quillspark.ini",
                             std::filesystem::copy_options::overwrite_existing);
  const Result r = RunCli("run --rom-dir /nonexistent --home '" + home.string() + "' --model 48K",
                          true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" Can't load " + (home / "48.rom").string()), std::string::npos) << r.out;
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace qs
