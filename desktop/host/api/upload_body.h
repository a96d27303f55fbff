#pragma once

#include <string>
#include <string_view>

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

}  // namespace host::api
