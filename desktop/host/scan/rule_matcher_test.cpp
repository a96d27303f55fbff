#include "scan/rule_matcher.h"

#include <gtest/gtest.h>

#include <random>

#include "scan/text_fold.h"

namespace host::scan {
namespace {

// The automaton, fed the raw window and folding it on the fly, must agree with the plain
// definition: a rule matches when one of its non-empty patterns, folded, is a substring of
// the folded window. Random packs and contents over a small alphabet that mixes ASCII letters
// of both cases, letters that fold across scripts, bad bytes and U+FFFD itself.
TEST(RuleMatcher, AgreesWithPlainSubstringSearch) {
  const std::vector<std::string> pieces = {"a",
                                           "b",
                                           "A",
                                           "B",
                                           "\xC3\x89",
                                           "\xC3\xA9",
                                           "\xE2\x84\xAA",
                                           "k",
                                           "K",
                                           "\xC4\xB0",
                                           "i",
                                           "\xFF",
                                           "\x80",
                                           "\xE2\x80",
                                           "\xEF\xBF\xBD",
                                           "\xC8\xBA",
                                           "\xE2\xB1\xA5",
                                           " ",
                                           "\xF0\x90\x90\x80",
                                           "\xCE\xA3"};
  std::mt19937 rng(12345);
  const auto randomText = [&](std::size_t maxPieces) {
    std::string s;
    const std::size_t count = rng() % (maxPieces + 1);
    for (std::size_t i = 0; i < count; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    core::RulePack pack;
    const int rules = 1 + static_cast<int>(rng() % 6);
    for (int r = 0; r < rules; ++r) {
      std::vector<std::string> patterns;
      const int count = static_cast<int>(rng() % 4);
      for (int k = 0; k < count; ++k) patterns.push_back(randomText(3));
      pack.Rules.push_back({"R" + std::to_string(r), "HIGH", "c", 1, "d", patterns, {}});
    }
    const RuleMatcher matcher(pack);
    for (int t = 0; t < 20; ++t) {
      const std::string window = randomText(40);
      const std::string folded = lowerUtf8(window);
      std::vector<std::size_t> want;
      for (std::size_t r = 0; r < pack.Rules.size(); ++r) {
        for (const auto& p : *pack.Rules[r].Patterns) {
          if (!p.empty() && folded.find(lowerUtf8(p)) != std::string::npos) {
            want.push_back(r);
            break;
          }
        }
      }
      SCOPED_TRACE(testing::PrintToString(window));
      ASSERT_EQ(matcher.match("name", "name", window), want);
    }
  }
}

TEST(RuleMatcher, SuffixesAndRightToLeftOverride) {
  core::RulePack pack;
  pack.Rules = {{"SUFFIX", "HIGH", "c", 1, "d", std::nullopt, {".PDF.exe", ".doc.js"}},
                {"NO_SUFFIX", "HIGH", "c", 1, "d", std::vector<std::string>{"zzz"}, {}},
                {"BOTH", "HIGH", "c", 1, "d", std::vector<std::string>{"needle"}, {".lnk"}}};
  const RuleMatcher matcher(pack);
  const struct {
    std::string name;
    std::string window;
    std::vector<std::size_t> want;
  } kCases[] = {
      {"a.pdf.exe", "", {0}},
      {"A.DOC.JS", "", {0}},
      {"a.pdf.exe.txt", "", {}},
      {"x\xE2\x80\xAEtxt.exe", "", {0, 2}},  // every rule with suffixes, none without
      {"a.lnk", "", {2}},
      {"a.txt", "NEEDLE", {2}},
      {"a.txt", "zzz needle", {1, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matcher.match(lowerUtf8(c.name), c.name, c.window), c.want);
  }
}

}  // namespace
}  // namespace host::scan
