#pragma once

#include <string>
#include <string_view>

#include "cloud/cloud_client.h"
#include "platform/result.h"

namespace host::threats {

// The relay's request body.
struct SandboxRelayRequest {
  std::string Filename;
  std::string Content;    // text, sent as its UTF-8 bytes
  std::string Base64;     // when not empty: the specimen's bytes, standard Base64
  std::string LocalPath;  // when not empty (and no Base64): a regular file whose bytes are sent
  std::string Token;      // cloud access token; may be empty
};

inline constexpr std::uint64_t kRelayLocalFileCap = 33'554'432;

// Decodes the body: one JSON object whose filename, content, base64, local_path and token are
// text when present. Fails with kInvalidInput "invalid payload" otherwise.
platform::Result<SandboxRelayRequest> decodeSandboxRelayRequest(std::string_view body);

// The bytes to upload: Base64 decoded when given, else the local file's bytes (at most
// kRelayLocalFileCap), else Content as it stands. Fails with kInvalidInput: "invalid payload"
// for bad Base64, the system's reason for a local file that cannot be read.
platform::Result<std::string> specimenBytes(const SandboxRelayRequest& request);

struct SandboxAnswer {
  int Status = 0;
  std::string Body;  // the cloud's answer, byte for byte
};

// Relays one specimen to the cloud sandbox and gives back the cloud's status and body, error
// statuses included. Fails with kInvalidInput (bad body or specimen), kInternal (the upload
// cannot be built, with its own text) or kUnavailable ("Failed to reach <host> cloud sandbox:
// <client error>"). Keeps no state, takes no lock; blocking up to the upload time-out.
platform::Result<SandboxAnswer> relayToCloudSandbox(const cloud::CloudClientConfig& config,
                                                    std::string_view requestBody);

}  // namespace host::threats
