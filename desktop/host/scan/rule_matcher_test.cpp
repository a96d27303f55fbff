/*
 * Checks RuleMatcher three ways: a seeded random comparison against plain substring search on
 * lowerUtf8-folded text, a table of file-name suffix and right-to-left override cases, and a table
 * of scope cases covering format, minimum distinct count and region, plus readsRegion. Each test
 * builds one core::RulePack and one RuleMatcher, then runs many inputs through match. Each expects
 * pack indices in ascending pack order.
 */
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
  // A fixed seed draws the same packs and windows on every run, so any failure reproduces.
  std::mt19937 rng(12345);
  const auto randomText = [&](std::size_t maxPieces, bool asciiOnly = false) {
    std::string s;
    // The count runs from 0 to maxPieces, so empty windows and empty patterns both occur; with
    // maxPieces 3 a text has 0 to 3 pieces.
    const std::size_t count = rng() % (maxPieces + 1);
    // i advances only when a piece is kept, so a piece rejected by asciiOnly is drawn again rather
    // than shortening the text; only the piece's first byte is tested.
    for (std::size_t i = 0; i < count;) {
      const std::string& piece = pieces[rng() % pieces.size()];
      if (asciiOnly && static_cast<unsigned char>(piece[0]) >= 0x80) continue;
      s += piece;
      ++i;
    }
    return s;
  };
  // round % 4 gives all four mixes: rounds 0 and 2 use ASCII packs, and rounds 2 and 3 force every
  // pattern to three bytes or more.
  for (int round = 0; round < 300; ++round) {
    core::RulePack pack;
    // Every other pack is all ASCII, which lets the automaton step most non-ASCII bytes
    // without decoding them.
    const bool asciiPack = round % 2 == 0;
    const int rules = 1 + static_cast<int>(rng() % 6);
    for (int r = 0; r < rules; ++r) {
      std::vector<std::string> patterns;
      // A rule may get no patterns at all; it can then never be in want, just as the matcher never
      // matches it.
      const int count = static_cast<int>(rng() % 4);
      for (int k = 0; k < count; ++k) {
        // Patterns may come out empty or repeated; the matcher skips empty ones and counts repeats
        // once, which with a minimum of one cannot change the result.
        std::string pattern = randomText(3, asciiPack);
        // Half the packs hold no pattern under three bytes, which lets the matcher pass over
        // text that cannot begin one.
        while (round % 4 >= 2 && pattern.size() < 3) pattern += randomText(2, asciiPack);
        patterns.push_back(std::move(pattern));
      }
      // No suffixes are given, so only patterns decide. With no scopes, the constructor gives the
      // rule a window scope for every format with a minimum of one.
      pack.Rules.push_back({"R" + std::to_string(r), "HIGH", "c", 1, "d", patterns, {}, {}});
    }
    const RuleMatcher matcher(pack);
    for (int t = 0; t < 20; ++t) {
      const std::string window = randomText(40);
      // The reference folds the whole window and each pattern separately with lowerUtf8, while the
      // matcher folds bytes as it steps; the two must agree.
      const std::string folded = lowerUtf8(window);
      std::vector<std::size_t> want;
      // Ascending r with a break after the first hit yields one entry per rule in pack order, the
      // order match returns.
      for (std::size_t r = 0; r < pack.Rules.size(); ++r) {
        for (const auto& p : *pack.Rules[r].Patterns) {
          if (!p.empty() && folded.find(lowerUtf8(p)) != std::string::npos) {
            want.push_back(r);
            break;
          }
        }
      }
      SCOPED_TRACE(testing::PrintToString(window));
      // This overload fills only the head, with the default kGeneric format.
      ASSERT_EQ(matcher.match("name", "name", window), want);
    }
  }
}

TEST(RuleMatcher, SuffixesAndRightToLeftOverride) {
  core::RulePack pack;
  // Suffixes are given in mixed case; the constructor lower-cases them and the tests pass
  // lowerUtf8 of the name, so letter case never matters.
  pack.Rules = {{"SUFFIX", "HIGH", "c", 1, "d", std::nullopt, {".PDF.exe", ".doc.js"}, {}},
                {"NO_SUFFIX", "HIGH", "c", 1, "d", std::vector<std::string>{"zzz"}, {}, {}},
                {"BOTH", "HIGH", "c", 1, "d", std::vector<std::string>{"needle"}, {".lnk"}, {}}};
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
    // The raw name goes in unfolded so the right-to-left override test sees its original bytes.
    EXPECT_EQ(matcher.match(lowerUtf8(c.name), c.name, c.window), c.want);
  }
}

TEST(RuleMatcher, ScopesByFormatCountAndRegion) {
  const auto scoped = [](std::string id, std::vector<std::string> patterns, std::vector<core::RuleScope> scopes,
                         std::vector<std::string> suffixes = {}) {
    core::RuleDefinition r{std::move(id), "HIGH", "c", 1, "d", std::move(patterns), std::move(suffixes), {}};
    r.Scopes = std::move(scopes);
    return r;
  };
  core::RulePack pack;
  // In TWO_OF_THREE, "RED" folds to the same pattern as "red" and counts once. UNKNOWN_PART and
  // UNKNOWN_FORMAT lose their only scope, and without the default scope they match nothing.
  // SUFFIX_IN_PDF's suffix applies only in the formats of its pdf scope.
  pack.Rules = {
      scoped("ANY", {"alpha"}, {}),
      scoped("PDF_ONLY", {"alpha"}, {{{"pdf"}, 1, ""}}),
      scoped("TWO_OF_THREE", {"red", "green", "blue", "RED"}, {{{}, 2, ""}}),
      scoped("IMPORTS", {"alpha"}, {{{"pe"}, 1, "pe-imports"}}),
      scoped("TWO_SCOPES", {"beta", "gamma"}, {{{"vba"}, 1, ""}, {{"generic"}, 2, ""}}),
      scoped("UNKNOWN_PART", {"alpha"}, {{{}, 1, "somewhere-else"}}),
      scoped("UNKNOWN_FORMAT", {"alpha"}, {{{"floppy"}, 1, ""}}),
      scoped("SUFFIX_IN_PDF", {}, {{{"pdf"}, 1, ""}}, {".bad"}),
  };
  const RuleMatcher matcher(pack);
  const struct {
    const char* what;
    FormatKind format;
    std::string name, window, imports;
    std::vector<std::size_t> want;
  } kCases[] = {
      {"unscoped rule in any format", FormatKind::kElf, "a", "alpha", "", {0}},
      {"format scope", FormatKind::kPdf, "a", "alpha", "", {0, 1}},
      {"one of two needed", FormatKind::kGeneric, "a", "red and red again", "", {}},
      {"a pattern twice in the pack counts once", FormatKind::kGeneric, "a", "RED", "", {}},
      {"two distinct", FormatKind::kGeneric, "a", "green red", "", {2}},
      {"the window is not the import list", FormatKind::kPe, "a", "alpha", "", {0}},
      {"the import list", FormatKind::kPe, "a", "", "ALPHA", {3}},
      {"the import list outside its format", FormatKind::kElf, "a", "", "alpha", {}},
      {"first scope", FormatKind::kVbaMacro, "a", "beta", "", {4}},
      {"second scope needs two", FormatKind::kGeneric, "a", "beta", "", {}},
      {"second scope with two", FormatKind::kGeneric, "a", "gamma beta", "", {4}},
      {"suffix inside its format", FormatKind::kPdf, "x.BAD", "", "", {7}},
      {"suffix outside its format", FormatKind::kGeneric, "x.bad", "", "", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MatchInput in;
    const std::string lower = lowerUtf8(c.name);
    in.lowerName = lower;
    in.rawName = c.name;
    in.format = c.format;
    in.head = c.window;
    // Only the import list is filled; other regions stay empty.
    in.regions[static_cast<int>(Region::kPeImports)] = c.imports;
    EXPECT_EQ(matcher.match(in), c.want);
  }
  // Only IMPORTS reads kPeImports, and only for pe. No kept scope reads kPdfAutoActions, since
  // UNKNOWN_PART's scope was dropped.
  EXPECT_TRUE(matcher.readsRegion(FormatKind::kPe, Region::kPeImports));
  EXPECT_FALSE(matcher.readsRegion(FormatKind::kPdf, Region::kPeImports));
  EXPECT_FALSE(matcher.readsRegion(FormatKind::kPdf, Region::kPdfAutoActions));
}

}  // namespace
}  // namespace host::scan
