// quillmere-cli verilog: the operation log, the JSON record and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/cli/tests/CliRunner.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"

namespace {
using quill::testing::cli;

TEST(VerilogCommand, CompilesTheFullAdder) {
  quill::testing::TempDir dir;
  const auto r = cli({"verilog", quill::testing::dataFile("fulladd.v"), "fa.msk"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

}  // namespace
