#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>

namespace host::platform {
namespace {

std::string digestHex(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  return toHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Connection and job threads are detached and can still be finishing when the process exits.
// The library's exit-time clean-up would free state those threads use and delete the
// per-thread keys whose destructors free what each thread holds (its error queue), so a
// thread ending after it leaks and one still working reads freed memory. The system reclaims
// everything at exit, so that clean-up is left out; this must be the library's first start.
[[maybe_unused]] const bool kStartedWithoutExitCleanup = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

std::string sha256Hex(std::string_view data) { return digestHex(EVP_sha256(), data); }
std::string md5Hex(std::string_view data) { return digestHex(EVP_md5(), data); }

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), u8(data), data.size(), out, &len)) {
    std::abort();  // a MAC that cannot be computed must never pass for one
  }
  return toHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    std::abort();  // a broken random source must never yield a predictable key or token
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plaintext,
                               std::string_view associatedData) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, "crypto/aes: invalid key or nonce size");
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  std::string out(plaintext.size() + kGcmTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) == 1 &&
            (associatedData.empty() || EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(associatedData),
                                                         static_cast<int>(associatedData.size())) == 1);
  if (ok && !plaintext.empty()) {
    ok = EVP_EncryptUpdate(ctx.get(), o, &len, u8(plaintext), static_cast<int>(plaintext.size())) == 1;
  }
  int tail = 0;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + plaintext.size(), &tail) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes), o + plaintext.size()) == 1;
  if (!ok) return makeError(ErrorCode::kInternal, "crypto/aes: encryption failed");
  return out;
}

Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view ciphertextAndTag,
                               std::string_view associatedData) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, "crypto/aes: invalid key or nonce size");
  }
  if (ciphertextAndTag.size() < kGcmTagBytes) {
    return makeError(ErrorCode::kInvalidInput, "cipher: message authentication failed");
  }
  const size_t n = ciphertextAndTag.size() - kGcmTagBytes;
  std::string tag(ciphertextAndTag.substr(n));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) == 1 &&
            (associatedData.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &len, u8(associatedData),
                                                         static_cast<int>(associatedData.size())) == 1);
  if (ok && n > 0) ok = EVP_DecryptUpdate(ctx.get(), o, &len, u8(ciphertextAndTag), static_cast<int>(n)) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) == 1;
  int tail = 0;
  if (!ok || EVP_DecryptFinal_ex(ctx.get(), o + n, &tail) != 1) {
    return makeError(ErrorCode::kInvalidInput, "cipher: message authentication failed");
  }
  return out;
}

}  // namespace host::platform
