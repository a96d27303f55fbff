#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

// Hashes, the secure random source and AES-256-GCM. Byte strings travel as std::string.
namespace host::platform {

// Lowercase hexadecimal digests.
std::string sha256Hex(std::string_view data);
std::string md5Hex(std::string_view data);
std::string toHex(std::string_view bytes);
// Standard Base64 (RFC 4648 alphabet) with "=" padding.
std::string toBase64(std::string_view bytes);
// HMAC-SHA-256 of data under key, lowercase hexadecimal.
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// n bytes from the operating system's cryptographically secure source. Taken not to fail.
std::string randomBytes(std::size_t n);

// Constant-time equality for secrets (lengths are compared first; that leaks only the length).
bool constantTimeEquals(std::string_view a, std::string_view b);

inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// AES-256-GCM with a 32-byte key and a 12-byte nonce: returns ciphertext followed by the tag.
Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plaintext,
                               std::string_view associatedData);
// Inverse of aesGcmSeal; fails with "cipher: message authentication failed" on any tampering.
Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view ciphertextAndTag,
                               std::string_view associatedData);

}  // namespace host::platform
