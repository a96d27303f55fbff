#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The one place that decides how JSON is written and read. Records are built as ordered
// objects (fields in declared order); map-built replies go through sortedObject so their keys
// come out in ascending byte order. Nothing else calls dump().
namespace host::core {

using Json = nlohmann::ordered_json;

// Compact, with <, >, & and U+2028/U+2029 escaped, one trailing newline. Text that is not
// valid UTF-8 is written with U+FFFD for each bad byte. Never throws.
std::string encodeReply(const Json& value);
// Indented by two blanks, same escapes, no trailing newline: the store file's form.
std::string encodeStore(const Json& value);

// An object whose keys are put in ascending byte order, for replies built as key-value maps.
Json sortedObject(std::initializer_list<std::pair<std::string, Json>> members);
Json sortedObject(std::vector<std::pair<std::string, Json>> members);

// Parses text that must hold one JSON value; nullopt on a syntax error.
std::optional<Json> parseJson(std::string_view text);
// The first JSON value of the text; whatever follows it is ignored.
std::optional<Json> parseFirstJson(std::string_view text);
// Parses a request body that must be one JSON object; nullopt otherwise.
std::optional<Json> parseObject(std::string_view text);

// Reads the members of a decoded object into typed fields the way our peers expect:
// an absent key or a JSON null leaves the field as it is, a key of the wrong type marks the
// whole decoding as failed (ok() turns false), unknown keys are ignored.
class FieldReader {
 public:
  explicit FieldReader(const Json& object) : obj_(object), ok_(object.is_object()) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  void text(const char* key, std::string& out);
  void integer(const char* key, std::int64_t& out);
  void number(const char* key, double& out);
  void boolean(const char* key, bool& out);
  void textList(const char* key, std::vector<std::string>& out);
  void textList(const char* key, std::optional<std::vector<std::string>>& out);
  void textMap(const char* key, std::map<std::string, std::string>& out);
  // Present and not null (an explicit null counts as absent).
  const Json* member(const char* key) const;

  // A list of records, each decoded with `bool fromJson(const Json&, T&)`.
  template <typename T>
  void records(const char* key, std::vector<T>& out) {
    const Json* v = member(key);
    if (!v) return;
    if (!v->is_array()) return fail();
    out.clear();
    for (const auto& item : *v) {
      T rec{};
      if (!item.is_null() && !fromJson(item, rec)) return fail();
      out.push_back(std::move(rec));
    }
  }
  template <typename T>
  void records(const char* key, std::optional<std::vector<T>>& out) {
    const Json* v = member(key);
    if (!v) return;
    out.emplace();
    records(key, *out);
  }

 private:
  const Json& obj_;
  bool ok_;
};

// UTF-8 text with each byte that does not start a valid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);

}  // namespace host::core
