#include "threats/cloud_relay.h"

#include <array>

#include "core/json_codec.h"
#include "platform/files.h"

namespace host::threats {
namespace {

using platform::ErrorCode;
using platform::makeError;

constexpr std::string_view kInvalidPayload = "invalid payload";

constexpr std::array<std::int8_t, 256> makeBase64Table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase64 = makeBase64Table();

// Standard Base64 with "=" padding; line breaks are skipped, anything else outside the
// alphabet fails.
std::optional<std::string> decodeBase64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    const bool last = i + 4 == clean.size();
    int pad = 0;
    if (last && clean[i + 3] == '=') pad = clean[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = k >= 4u - static_cast<size_t>(pad) ? 0 : kBase64[static_cast<unsigned char>(clean[i + k])];
      if (d < 0) return std::nullopt;
      v = v << 6 | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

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
  if (!in.ok()) return makeError(ErrorCode::kInvalidInput, std::string(kInvalidPayload));
  return r;
}

std::string specimenFileName(std::string_view filename) {
  if (filename.size() >= 2 && filename[1] == ':' &&
      ((filename[0] >= 'A' && filename[0] <= 'Z') || (filename[0] >= 'a' && filename[0] <= 'z'))) {
    filename.remove_prefix(2);
  }
  const size_t sep = filename.find_last_of("/\\");
  if (sep != std::string_view::npos) filename.remove_prefix(sep + 1);
  return filename.empty() ? std::string(".") : std::string(filename);
}

platform::Result<std::string> specimenBytes(const SandboxRelayRequest& request) {
  if (!request.Base64.empty()) {
    auto bytes = decodeBase64(request.Base64);
    if (!bytes) return makeError(ErrorCode::kInvalidInput, std::string(kInvalidPayload));
    return std::move(*bytes);
  }
  if (!request.LocalPath.empty()) {
    auto bytes = platform::readRegularFileUpTo(request.LocalPath, kRelayLocalFileCap);
    if (!bytes.ok()) return makeError(ErrorCode::kInvalidInput, bytes.error().message);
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
  auto answer =
      cloud::uploadSpecimen(config, specimenFileName(request.value().Filename), bytes.value(), request.value().Token);
  if (!answer.ok()) {
    if (answer.error().code != ErrorCode::kUnavailable) return answer.error();
    return makeError(ErrorCode::kUnavailable, "Failed to reach " + cloud::cloudHostName(config.baseUrl) +
                                                  " cloud sandbox: " + answer.error().message);
  }
  // A body cut short after the answer's head is relayed as far as it came.
  return SandboxAnswer{answer.value().status, std::move(answer.value().body)};
}

}  // namespace host::threats
