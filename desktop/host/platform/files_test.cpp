// File reads that behave the same on both systems.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::platform {
namespace {

using host::testing::TempDir;

TEST(Files, ReadIntoReplacesWhatTheBufferHeldAndKeepsTheCap) {
  TempDir dir;
  const std::string small = joinPath(dir.path, "small.txt"), large = joinPath(dir.path, "large.bin");
  std::string pattern(300 * 1024, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
  ASSERT_TRUE(writeFile(small, "short"));
  ASSERT_TRUE(writeFile(large, pattern));
  std::string buffer(1 << 20, 'x');  // a longer file read before
  ASSERT_TRUE(readRegularFileInto(small, 100, buffer).ok());
  EXPECT_EQ(buffer, "short");
  ASSERT_TRUE(readRegularFileInto(large, 1 << 20, buffer).ok());
  EXPECT_EQ(buffer, pattern);
  ASSERT_TRUE(readRegularFileInto(large, 10, buffer).ok());
  EXPECT_EQ(buffer, pattern.substr(0, 11));  // one byte past the cap tells the caller it is over
  const struct {
    std::string path;
    ErrorCode code;
  } kFailures[] = {{joinPath(dir.path, "missing.bin"), ErrorCode::kNotFound}, {dir.path, ErrorCode::kInvalidInput}};
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.path);
    const auto read = readRegularFileInto(c.path, 10, buffer);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, c.code);
    EXPECT_NE(read.error().message.find(c.path), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace host::platform
