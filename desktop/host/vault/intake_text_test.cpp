#include <gtest/gtest.h>

#include "vault/vault.h"

namespace host::vault {
namespace {

TEST(IntakeText, LastPathElement) {
  const struct {
    const char* path;
    const char* want;
  } kCases[] = {
      {"", "."},
      {"invoice.pdf", "invoice.pdf"},
      {"/home/ann/Downloads/invoice.pdf", "invoice.pdf"},
      {"C:\\Users\\ann\\Downloads\\invoice.pdf.exe", "invoice.pdf.exe"},
      {"C:invoice.pdf", "invoice.pdf"},
      {"mixed/dirs\\name.js", "name.js"},
      {"folder/", "folder"},
      {"C:\\", "."},
      {"/", "."},
      {"../..", ".."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(lastPathElement(c.path), c.want);
  }
}

// Well-formed inputs from `printf hello | base64` and `printf AB | base64`.
TEST(IntakeText, Base64DecodesUpToTheFirstFaultyGroup) {
  const struct {
    const char* in;
    std::string want;
  } kCases[] = {
      {"", ""},
      {"aGVsbG8=", "hello"},
      {"aGVs\r\nbG8=\n", "hello"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"aGVsbG8", "hel"},         // unfinished last group
      {"aGVs!G8=", "hel"},        // bad symbol in the second group
      {"aGVsbG8=aGVs", "hello"},  // data after the padding
      {"QQ==QQ==", "A"},
      {"QQ=", ""},
      {"Q===", ""},
      {"-_8=", ""},  // the URL alphabet is not the standard one
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeBase64Prefix(c.in), c.want);
  }
}

}  // namespace
}  // namespace host::vault
