/*
 * Decodes an upload body without building a JSON document. The body is a JSON object whose
 * filename, content and base64 text members are taken. UploadStream feeds body pieces to
 * Boost.JSON's incremental basic_parser, whose events go to UploadHandler. The handler tracks
 * nesting depth and the current top-level member, appends text members as they stream, and passes
 * base64 text through a streaming decoder. finish reports malformed JSON, a wrongly typed member,
 * bad Base64, or the decoded body. decodeUploadBody runs the same path over a whole body in one
 * piece.
 */
#include "api/upload_body.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>  // header-only build of Boost.JSON: this is the one translation unit that compiles it

#include <algorithm>
#include <limits>

#include "platform/text.h"
#include "scan/scan.h"

namespace host::api {
namespace {

namespace json = boost::json;

// Events of Boost.JSON's parser, kept to what the upload needs: the three text members of the
// top-level object. The Base64 text is decoded as it streams past, so neither it nor a
// document of the whole body is ever held; other members are parsed and forgotten.
class UploadHandler {
 public:
  // basic_parser reads these limits from the handler; at the maximum they never stop an upload by
  // size.
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

  explicit UploadHandler(std::size_t bodySize) : bodySize_(bodySize) {}

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_object_begin(json::error_code& ec) { return openContainer(ec, true); }
  bool on_object_end(std::size_t, json::error_code&) { return closeContainer(); }
  bool on_array_begin(json::error_code& ec) { return openContainer(ec, false); }
  bool on_array_end(std::size_t, json::error_code&) { return closeContainer(); }

  // Keys can arrive in parts, and only top-level keys are collected.
  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    if (depth_ == 1) key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code&) {
    if (depth_ != 1) return true;
    key_.append(part.data(), part.size());
    // Compared whole and case-sensitively. Any other key sets kNone, so its value is skipped.
    field_ = key_ == "filename"  ? Field::kFilename
             : key_ == "base64"  ? Field::kBase64
             : key_ == "content" ? Field::kContent
                                 : Field::kNone;
    key_.clear();
    // A repeated member replaces the earlier one.
    if (field_ == Field::kFilename) body_.filename.clear();
    if (field_ == Field::kContent) body_.content.clear();
    if (field_ == Field::kBase64) {
      base64_ = platform::Base64StreamDecoder{};
      // Reserves three quarters of the body, capped just past the scan limit: a 4,000-byte body
      // reserves 3,000 bytes.
      base64_.reserve(std::min(bodySize_ / 4 * 3, scan::kMaxScanBytes + 3));
      base64Empty_ = true;
    }
    return true;
  }

  bool on_string_part(json::string_view part, std::size_t, json::error_code& ec) { return text(part, ec); }
  bool on_string(json::string_view part, std::size_t, json::error_code& ec) {
    const bool ok = text(part, ec);
    // Resetting after a top-level string keeps a later value from being read as the same member.
    if (depth_ == 1) field_ = Field::kNone;
    return ok;
  }

  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t, json::string_view, json::error_code& ec) { return scalar(ec); }
  bool on_uint64(std::uint64_t, json::string_view, json::error_code& ec) { return scalar(ec); }
  bool on_double(double, json::string_view, json::error_code& ec) { return scalar(ec); }
  bool on_bool(bool, json::error_code& ec) { return scalar(ec); }
  bool on_null(json::error_code& ec) {
    if (depth_ == 0) return notAnObject(ec);
    if (depth_ == 1) field_ = Field::kNone;  // null reads as absent
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

  // After a complete parse: the upload, or why not.
  UploadDecode finish() {
    // A type error outranks bad Base64, so {"filename":1,"base64":"*"} reports malformed.
    if (typeError_) return UploadDecode{UploadDecode::kMalformed, {}};
    // An absent or empty base64 member leaves content as sent. Otherwise the decoded bytes replace
    // any content member, whichever came first.
    if (!base64Empty_) {
      if (!base64_.finish()) return UploadDecode{UploadDecode::kBadBase64, {}};
      body_.content = std::move(base64_.output());
    }
    return UploadDecode{UploadDecode::kOk, std::move(body_)};
  }

 private:
  enum class Field { kNone, kFilename, kBase64, kContent };

  bool notAnObject(json::error_code& ec) {
    ec = json::error::syntax;  // only an object is an upload; stop at once
    return false;
  }
  bool openContainer(json::error_code& ec, bool object) {
    if (depth_ == 0 && !object) return notAnObject(ec);
    // An object or array given for one of the three members marks the upload malformed without
    // stopping the parse.
    if (depth_ == 1 && field_ != Field::kNone) typeError_ = true;
    if (depth_ == 1) field_ = Field::kNone;
    ++depth_;
    return true;
  }
  bool closeContainer() {
    --depth_;
    return true;
  }
  bool scalar(json::error_code& ec) {
    if (depth_ == 0) return notAnObject(ec);
    if (depth_ == 1 && field_ != Field::kNone) typeError_ = true;
    if (depth_ == 1) field_ = Field::kNone;
    return true;
  }
  bool text(json::string_view part, json::error_code& ec) {
    if (depth_ == 0) return notAnObject(ec);
    if (depth_ != 1) return true;
    switch (field_) {
      case Field::kFilename:
        body_.filename.append(part.data(), part.size());
        break;
      case Field::kContent:
        body_.content.append(part.data(), part.size());
        break;
      case Field::kBase64:
        // Empty parts do not count, so "base64":"" leaves content untouched.
        if (!part.empty()) base64Empty_ = false;
        base64_.feed(std::string_view(part.data(), part.size()));
        break;
      case Field::kNone:
        break;
    }
    return true;
  }

  const std::size_t bodySize_;
  int depth_ = 0;
  Field field_ = Field::kNone;
  std::string key_;
  bool typeError_ = false;
  UploadBody body_;
  platform::Base64StreamDecoder base64_;
  bool base64Empty_ = true;
};

}  // namespace

struct UploadStream::Parser {
  // basic_parser forwards expected to UploadHandler's constructor as bodySize, which sizes the
  // Base64 reservation.
  explicit Parser(std::size_t expected) : json(json::parse_options{}, expected) {}
  json::basic_parser<UploadHandler> json;
};

// An absent length becomes 0, so no decoded space is reserved up front.
UploadStream::UploadStream(std::optional<std::uint64_t> declaredLength)
    : parser_(std::make_unique<Parser>(static_cast<std::size_t>(declaredLength.value_or(0)))) {}

UploadStream::~UploadStream() = default;

void UploadStream::take(std::string_view piece) {
  // Counted even after a failure and for empty pieces.
  taken_ += piece.size();
  if (failed_ || piece.empty()) return;
  json::error_code ec;
  // more=true means input may follow, so a piece that ends mid-token is not an error.
  const std::size_t used = parser_->json.write_some(true, piece.data(), piece.size(), ec);
  // A malformed body is known at its first bad byte; the rest is only counted.
  if (ec || used != piece.size()) failed_ = true;
}

UploadDecode UploadStream::finish() {
  if (failed_) return UploadDecode{UploadDecode::kMalformed, {}};
  json::error_code ec;
  // The final call with more=false catches a document cut short, so an empty body is malformed.
  parser_->json.write_some(false, nullptr, 0, ec);
  if (ec || !parser_->json.done()) return UploadDecode{UploadDecode::kMalformed, {}};
  return parser_->json.handler().finish();
}

UploadDecode decodeUploadBody(std::string_view body) {
  // The body's own size serves as the declared length.
  UploadStream stream(body.size());
  stream.take(body);
  return stream.finish();
}

}  // namespace host::api
