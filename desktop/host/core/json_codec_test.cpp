/*
 * Pins the exact bytes encodeReply and encodeStore produce, which texts the three parsers accept,
 * and how the records from records.h decode: absent or null keys keep the target's values, a
 * present key of the wrong type fails the record, and unknown keys are ignored. The round-trip
 * tests encode a record, decode it into a fresh one and encode that again, expecting identical
 * text. Table-driven cases wrap each check in SCOPED_TRACE so a failure names its case.
 */
#include "core/json_codec.h"

#include <gtest/gtest.h>

#include "core/records.h"

namespace host::core {
namespace {

TEST(JsonCodec, ReplyEscapesAndEndsWithOneNewline) {
  // Each bad byte gets its own replacement mark: the truncated two-byte sequence after "a" yields
  // two marks and the lone high byte after "z" one. The three-byte surrogate sequence is refused
  // byte by byte and yields three.
  const struct {
    const char* name;
    Json value;
    std::string want;
  } kCases[] = {
      {"html characters", Json{{"t", "<a href='x'>&</a>"}},
       "{\"t\":\"\\u003ca href='x'\\u003e\\u0026\\u003c/a\\u003e\"}\n"},
      {"line separators", Json{{"t", "a\u2028b\u2029c"}}, "{\"t\":\"a\\u2028b\\u2029c\"}\n"},
      {"non-ascii kept", Json{{"t", "防护 é"}}, "{\"t\":\"防护 é\"}\n"},
      {"invalid utf-8, one mark per bad byte", Json{{"t", std::string("a\xE2\x80z\xFF")}},
       "{\"t\":\"a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD\"}\n"},
      {"invalid utf-8 in a key", Json{{std::string("k\xC0"), 1}}, "{\"k\xEF\xBF\xBD\":1}\n"},
      {"null", Json(nullptr), "null\n"},
      {"surrogate half", Json{{"t", std::string("\xED\xA0\x80")}},
       "{\"t\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeReply(c.value), c.want);
  }
}

TEST(JsonCodec, MapRepliesSortByBytesRecordsKeepFieldOrder) {
  // Ordering is by byte value, so uppercase "B" comes before every lowercase key, and "a" comes
  // before "ab" because a prefix sorts first.
  EXPECT_EQ(encodeReply(sortedObject({{"b", 1}, {"a", 2}, {"B", 3}, {"ab", 4}})),
            "{\"B\":3,\"a\":2,\"ab\":4,\"b\":1}\n");
  // A record nested in a map-built reply keeps its own declared order.
  YaraRuleHit hit{"CV_X", "HIGH", "Cat", "D", 0};
  // Only the outer object is sorted; the record inside keeps rule_id before severity, as toJson
  // inserted them.
  EXPECT_EQ(encodeReply(sortedObject({{"z", toJson(hit)}})),
            "{\"z\":{\"rule_id\":\"CV_X\",\"severity\":\"HIGH\",\"category\":\"Cat\",\"description\":\"D\","
            "\"matched_offset\":0}}\n");
}

TEST(JsonCodec, StoreFormIsIndentedWithoutTrailingNewline) {
  // The store form indents by two blanks but still escapes "<", so both forms share one escaping
  // rule.
  EXPECT_EQ(encodeStore(Json{{"a", Json::array({1})}, {"b", "<"}}),
            "{\n  \"a\": [\n    1\n  ],\n  \"b\": \"\\u003c\"\n}");
}

TEST(JsonCodec, ParseObjectAcceptsOnlyObjects) {
  EXPECT_TRUE(parseObject("{}"));
  EXPECT_TRUE(parseObject(" {\"a\":1} "));
  // The refused texts are empty input, non-object values, an unclosed object, and an object
  // followed by more text. Trailing text fails here, unlike with parseFirstJson.
  for (const char* bad : {"", "[]", "null", "\"x\"", "{", "{\"a\":1}{", "42"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseObject(bad));
  }
}

TEST(JsonCodec, ParseKeepsKeyOrderAndTheLastOfRepeatedKeys) {
  const auto v = parseJson(R"({"z":1,"a":{"y":[1,{"q":null}],"x":2},"m":"t","a":{"k":true},"f":1.5,"z":3})");
  ASSERT_TRUE(v);
  // A repeated key keeps the position of its first occurrence but takes the value of its last. So
  // "z" stays first with 3, and "a" loses its first nested object entirely.
  EXPECT_EQ(v->dump(), R"({"z":3,"a":{"k":true},"m":"t","f":1.5})");
  EXPECT_EQ(parseJson(R"([{"a":1,"a":2},[],{}])")->dump(), R"([{"a":2},[],{}])");
  EXPECT_EQ(parseJson("\"x\"")->dump(), "\"x\"");
  // Trailing commas, a missing value or colon, and a truncated literal are all syntax errors that
  // yield nullopt.
  for (const char* bad : {"{\"a\":}", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "nul"}) EXPECT_FALSE(parseJson(bad)) << bad;
}

// An object of many keys costs its size, not its size squared: with a search per key, as the
// ordered map does by itself, these 400,000 keys take about ten minutes and run past the
// test's time-out; here they take well under a second.
TEST(JsonCodec, ObjectsWithManyKeysParseInLinearTime) {
  constexpr int kKeys = 400'000;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  // The closing duplicate "k7" must replace a value without adding a key. So the size stays
  // 400,000, "k7" reads -1, and "k0" stays first.
  text += ",\"k7\":-1}";
  const auto v = parseObject(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ((*v)["k7"], -1);
  EXPECT_EQ(v->items().begin().key(), "k0");
}

TEST(Records, ScanResultOmitsEmptyOptionalKeysAndRoundTrips) {
  LocalAvScanResult r;
  r.ID = "scan-abc";
  r.Filename = "a.pdf";
  r.ShannonEntropy = 7.25;
  // With only the required fields set, local_path, local_path_base64, dismissed_reason,
  // from_clean_cache and allowed_by_user are all absent, while empty strings and zeros are still
  // written.
  EXPECT_EQ(
      encodeReply(toJson(r)),
      "{\"id\":\"scan-abc\",\"filename\":\"a.pdf\",\"size_bytes\":0,\"sha256\":\"\",\"md5\":\"\",\"file_format\":\"\","
      "\"shannon_entropy\":7.25,\"risk_score\":0,\"verdict\":\"\",\"yara_hits\":[],\"static_indicators\":[],"
      "\"scanned_at\":\"\",\"engine_mode\":\"\"}\n");
  // These optional fields and nested lists are set only after the first check, so the round trip
  // also covers keys that are written conditionally.
  r.LocalPath = "/home/u/Downloads/a.pdf";
  r.DismissedReason = "known";
  r.FromCleanCache = true;
  r.YaraHits.push_back({"CV_A", "HIGH", "C", "D", 0});
  r.StaticIndicators.push_back({"MAGIC_EXT_MISMATCH", "L", "D", 85});
  LocalAvScanResult back;
  ASSERT_TRUE(fromJson(toJson(r), back));
  EXPECT_EQ(encodeReply(toJson(back)), encodeReply(toJson(r)));
}

TEST(Records, RuleScopesRoundTripAndOlderRulesReadWithout) {
  // Without scopes a rule is written as before; a scope drops empty formats and an empty part.
  RuleDefinition r{"R", "HIGH", "C", 60, "D", std::vector<std::string>{"a"}, {}, {}};
  const std::string head =
      "{\"id\":\"R\",\"severity\":\"HIGH\",\"category\":\"C\",\"score\":60,\"description\":\"D\",\"patterns\":[\"a\"]";
  EXPECT_EQ(encodeReply(toJson(r)), head + "}\n");
  // The second scope has no formats and no "within", so it is written as just {"minDistinct":2}.
  r.Scopes = {{{"pdf"}, 1, "pdf-auto-actions"}, {{}, 2, ""}};
  EXPECT_EQ(encodeReply(toJson(r)), head +
                                        ",\"scopes\":[{\"formats\":[\"pdf\"],\"minDistinct\":1,\"within\":\"pdf-auto-"
                                        "actions\"},{\"minDistinct\":2}]}\n");
  RuleDefinition back;
  ASSERT_TRUE(fromJson(toJson(r), back));
  EXPECT_EQ(encodeReply(toJson(back)), encodeReply(toJson(r)));
  // A scope without minDistinct needs one pattern; a scope of the wrong type fails the rule.
  RuleDefinition partial;
  ASSERT_TRUE(fromJson(*parseJson(R"({"id":"X","scopes":[{"formats":["pe"]}]})"), partial));
  ASSERT_EQ(partial.Scopes.size(), 1u);
  // MinDistinct stays 1 because the key is absent and RuleScope starts it at 1.
  EXPECT_EQ(partial.Scopes[0].MinDistinct, 1);
  EXPECT_FALSE(fromJson(*parseJson(R"({"id":"X","scopes":[{"minDistinct":"2"}]})"), partial));
  // "scopes" as an object instead of an array fails the whole rule.
  EXPECT_FALSE(fromJson(*parseJson(R"({"id":"X","scopes":{}})"), partial));
}

TEST(Records, WrongTypesFailDecoding) {
  // Each text has exactly one wrong-typed key. The value 1.5 fails an integer field, and a wrong
  // type inside a yara_hits element fails the outer result too.
  const char* kBad[] = {
      R"({"id": 5})",         R"({"size_bytes": "12"})",         R"({"size_bytes": 1.5})",
      R"({"yara_hits": {}})", R"({"from_clean_cache": "true"})", R"({"yara_hits": [{"matched_offset": "0"}]})"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    LocalAvScanResult r;
    EXPECT_FALSE(fromJson(*parseJson(text), r));
  }
  LocalAvScanResult ok;
  // A null "id" counts as absent, and the unknown array is skipped, so only size_bytes changes.
  EXPECT_TRUE(fromJson(*parseJson(R"({"id": null, "unknown": [1,2], "size_bytes": 3})"), ok));
  EXPECT_EQ(ok.SizeBytes, 3);
}

}  // namespace
}  // namespace host::core
