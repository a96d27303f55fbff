/*
 * Turns a sandbox relay request body into an upload to the cloud sandbox. relayToCloudSandbox
 * decodes the JSON body and takes the specimen bytes from Base64, a local file or plain content.
 * It uploads them under the filename's final segment and hands back the cloud's status and body
 * unchanged. Each failure becomes a platform error: decoding failures share one fixed message, and
 * an unreachable cloud is reported with its host name.
 */
#include "threats/cloud_relay.h"

#include <array>

#include "core/json_codec.h"
#include "platform/files.h"
#include "platform/text.h"

namespace host::threats {
namespace {

using platform::ErrorCode;
using platform::makeError;

constexpr std::string_view kInvalidPayload = "invalid payload";

}  // namespace

platform::Result<SandboxRelayRequest> decodeSandboxRelayRequest(std::string_view body) {
  auto obj = core::parseObject(body);
  if (!obj) return makeError(ErrorCode::kInvalidInput, std::string(kInvalidPayload));
  SandboxRelayRequest r;
  core::FieldReader in(*obj);
  in.text("filename", r.Filename);
  in.text("content", r.Content);
  in.text("base64", r.Base64);
  in.text("local_path", r.LocalPath);
  in.text("token", r.Token);
  // A field present with a non-text type fails here, once all five reads are done; absent or null
  // fields stay empty.
  if (!in.ok()) return makeError(ErrorCode::kInvalidInput, std::string(kInvalidPayload));
  return r;
}

platform::Result<std::string> specimenBytes(const SandboxRelayRequest& request) {
  // Base64 takes precedence over a local path, and both over Content, even when Content is set
  // too.
  if (!request.Base64.empty()) {
    auto bytes = platform::decodeBase64(request.Base64, platform::Base64Mode::kSkipLineBreaks);
    if (!bytes) return makeError(ErrorCode::kInvalidInput, std::string(kInvalidPayload));
    return std::move(*bytes);
  }
  if (!request.LocalPath.empty()) {
    auto bytes = platform::readRegularFileUpTo(request.LocalPath, kRelayLocalFileCap);
    if (!bytes.ok()) return makeError(ErrorCode::kInvalidInput, bytes.error().message);
    // A file longer than kRelayLocalFileCap is refused, never cut short.
    if (bytes.value().size() > kRelayLocalFileCap) {
      return makeError(ErrorCode::kInvalidInput, "file exceeds 32 MB relay cap: " + request.LocalPath);
    }
    return std::move(bytes).value();
  }
  return request.Content;
}

platform::Result<SandboxAnswer> relayToCloudSandbox(const cloud::CloudClientConfig& config,
                                                    std::string_view requestBody) {
  auto request = decodeSandboxRelayRequest(requestBody);
  if (!request.ok()) return request.error();
  auto bytes = specimenBytes(request.value());
  if (!bytes.ok()) return bytes.error();
  // The filename C:\tmp\x.ps1, for example, is uploaded as x.ps1.
  auto answer = cloud::uploadSpecimen(config, platform::textAfterLastSeparatorOrDot(request.value().Filename),
                                      bytes.value(), request.value().Token);
  if (!answer.ok()) {
    // Errors other than kUnavailable pass through with their own code and text.
    if (answer.error().code != ErrorCode::kUnavailable) return answer.error();
    return makeError(ErrorCode::kUnavailable, "Failed to reach " + cloud::cloudHostName(config.baseUrl) +
                                                  " cloud sandbox: " + answer.error().message);
  }
  // A body cut short after the answer's head is relayed as far as it came.
  return SandboxAnswer{answer.value().status, std::move(answer.value().body)};
}

}  // namespace host::threats
