#include "core/json_codec.h"

#include <algorithm>
#include <unordered_map>

namespace host::core {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not start one.
size_t validSequenceAt(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

void sanitizeTree(Json& v) {
  if (v.is_string()) {
    auto& s = v.get_ref<std::string&>();
    if (!isValidUtf8(s)) s = sanitizeUtf8(s);
  } else if (v.is_array()) {
    for (auto& item : v) sanitizeTree(item);
  } else if (v.is_object()) {
    // Rebuilt rather than edited: keys cannot change in place. Two keys that repair to the
    // same text both stay; the encoding writes them as they come.
    Json fixed = Json::object();
    auto& members = static_cast<Json::object_t::Container&>(fixed.get_ref<Json::object_t&>());
    for (auto& [key, item] : v.items()) {
      sanitizeTree(item);
      members.emplace_back(sanitizeUtf8(key), std::move(item));
    }
    v = std::move(fixed);
  }
}

std::string dumpTolerant(const Json& value, int indent) {
  try {
    return value.dump(indent, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    // Invalid UTF-8 somewhere (file names read from disk): repair a copy byte by byte.
    Json copy = value;
    sanitizeTree(copy);
    return copy.dump(indent, ' ', false, Json::error_handler_t::replace);
  }
}

// <, > and & can only occur inside strings in dumped JSON, so a byte-level pass is safe.
std::string escapeForHtml(const std::string& dumped) {
  std::string out;
  out.reserve(dumped.size() + 16);
  for (size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
               (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
      out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Builds the document the way the library's own parser does, except for objects: the
// library looks every new key up in the ordered map, one linear search per key, so an object
// of n keys costs n squared. Here each open object keeps a hash index of its keys; a repeated
// key replaces the earlier value (the last one wins, as with the library's parser).
class LinearDomBuilder {
 public:
  explicit LinearDomBuilder(Json& root) : root_(root) {}

  bool failed() const { return failed_; }

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
  bool string(Json::string_t& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    Json* made = put(Json::object());
    open_.push_back({made, {}, {}});
    return made != nullptr;
  }
  bool key(Json::string_t& k) {
    open_.back().pendingKey = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* made = put(Json::array());
    open_.push_back({made, {}, {}});
    return made != nullptr;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) {
    failed_ = true;
    return false;
  }

 private:
  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> keyIndex;  // objects only
    std::string pendingKey;
  };

  // Places a value where the parser stands and answers where it now lives. A pointer into
  // the enclosing container stays valid while this value is open: nothing is added to the
  // enclosing container until this one is closed.
  template <typename V>
  Json* put(V&& v) {
    if (open_.empty()) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Open& at = open_.back();
    if (at.value->is_array()) {
      auto& arr = at.value->template get_ref<Json::array_t&>();
      arr.emplace_back(std::forward<V>(v));
      return &arr.back();
    }
    auto& members = static_cast<Json::object_t::Container&>(at.value->template get_ref<Json::object_t&>());
    auto [slot, fresh] = at.keyIndex.try_emplace(at.pendingKey, members.size());
    if (!fresh) {
      members[slot->second].second = Json(std::forward<V>(v));
      return &members[slot->second].second;
    }
    members.emplace_back(at.pendingKey, Json(std::forward<V>(v)));
    return &members.back().second;
  }

  Json& root_;
  std::vector<Open> open_;
  bool failed_ = false;
};

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = validSequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = validSequenceAt(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string encodeReply(const Json& value) {
  std::string out = escapeForHtml(dumpTolerant(value, -1));
  out.push_back('\n');
  return out;
}

std::string encodeStore(const Json& value) { return escapeForHtml(dumpTolerant(value, 2)); }

Json sortedObject(std::vector<std::pair<std::string, Json>> members) {
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json obj = Json::object();
  for (auto& [k, v] : members) obj[k] = std::move(v);
  return obj;
}

Json sortedObject(std::initializer_list<std::pair<std::string, Json>> members) {
  return sortedObject(std::vector<std::pair<std::string, Json>>(members));
}

namespace {

std::optional<Json> parseWith(std::string_view text, bool strict) {
  Json v;
  LinearDomBuilder builder(v);
  if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, strict) || builder.failed()) {
    return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) { return parseWith(text, true); }

std::optional<Json> parseFirstJson(std::string_view text) { return parseWith(text, false); }

std::optional<Json> parseObject(std::string_view text) {
  auto v = parseJson(text);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

const Json* FieldReader::member(const char* key) const {
  if (!obj_.is_object()) return nullptr;
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return nullptr;
  return &*it;
}

void FieldReader::text(const char* key, std::string& out) {
  if (const Json* v = member(key)) {
    if (!v->is_string()) return fail();
    out = v->get<std::string>();
  }
}

void FieldReader::integer(const char* key, std::int64_t& out) {
  if (const Json* v = member(key)) {
    if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX)) {
      out = v->get<std::int64_t>();
    } else {
      fail();
    }
  }
}

void FieldReader::number(const char* key, double& out) {
  if (const Json* v = member(key)) {
    if (!v->is_number()) return fail();
    out = v->get<double>();
  }
}

void FieldReader::boolean(const char* key, bool& out) {
  if (const Json* v = member(key)) {
    if (!v->is_boolean()) return fail();
    out = v->get<bool>();
  }
}

void FieldReader::textList(const char* key, std::vector<std::string>& out) {
  const Json* v = member(key);
  if (!v) return;
  if (!v->is_array()) return fail();
  out.clear();
  for (const auto& item : *v) {
    if (item.is_null()) {
      out.emplace_back();
    } else if (item.is_string()) {
      out.push_back(item.get<std::string>());
    } else {
      return fail();
    }
  }
}

void FieldReader::textList(const char* key, std::optional<std::vector<std::string>>& out) {
  if (!member(key)) return;
  out.emplace();
  textList(key, *out);
}

void FieldReader::textMap(const char* key, std::map<std::string, std::string>& out) {
  const Json* v = member(key);
  if (!v) return;
  if (!v->is_object()) return fail();
  for (const auto& [k, item] : v->items()) {
    if (item.is_null()) {
      out[k];
    } else if (item.is_string()) {
      out[k] = item.get<std::string>();
    } else {
      return fail();
    }
  }
}

}  // namespace host::core
