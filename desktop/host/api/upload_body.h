#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/http.h"

namespace host::api {

// The file of a JSON upload: its name as sent, and its content (the decoded "base64" member
// when that is not empty, else the bytes of "content").
struct UploadBody {
  std::string filename;
  std::string content;
};

struct UploadDecode {
  enum Outcome { kOk, kMalformed, kBadBase64 } outcome = kMalformed;
  UploadBody body;
};

// Reads a JSON upload body in one pass without building a document. kMalformed: not one JSON
// object, or "filename", "base64" or "content" present with a type other than text or null
// (null reads as absent; other members are ignored). kBadBase64: the JSON is sound but the
// non-empty "base64" text is not standard Base64. Pure; any thread.
UploadDecode decodeUploadBody(std::string_view body);

// The same reading, fed the body piece by piece as it arrives, so the server never holds the
// Base64 text: only what it decodes to. One request; one thread at a time.
class UploadStream final : public BodySink {
 public:
  // The declared length, when there is one, sizes the decoded content up front.
  explicit UploadStream(std::optional<std::uint64_t> declaredLength);
  ~UploadStream() override;

  void take(std::string_view piece) override;
  // After the last piece: the upload, or why not. Once.
  UploadDecode finish();
  std::uint64_t bytesTaken() const { return taken_; }

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::uint64_t taken_ = 0;
  bool failed_ = false;
};

}  // namespace host::api
