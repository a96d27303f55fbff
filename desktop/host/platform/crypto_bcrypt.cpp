/*
 * Implements the hashes, the random source, constant-time comparison and AES-256-GCM over Windows
 * CNG. Each algorithm provider is opened on first use through a function-local static and then
 * shared. digestHex creates and destroys its own hash object on every call, and each seal or open
 * builds a key from the caller's 32 bytes inside a Key holder that destroys it on return. Seal and
 * open both point CNG at the nonce, associated data and tag through modeInfo. Failures in hashing
 * or randomness abort the process, while cipher failures come back as errors.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdlib>
#include <memory>

#include "platform/crypto.h"

namespace host::platform {
namespace {

// Success and informational NTSTATUS codes are non-negative, and error codes have the high bit
// set, so they read as negative.
bool succeeded(NTSTATUS s) { return s >= 0; }

// Algorithm providers are opened once and shared: CNG allows their concurrent use. Keys and
// hash objects are made per call, so no caller ever shares one.
class Provider {
 public:
  // No exception on failure: handle_ is left null, and every user checks get() before using it.
  // The chaining-mode size counts the terminating NUL, so a mode name of N characters is passed as
  // (N + 1) * 2 bytes.
  Provider(const wchar_t* algorithm, const wchar_t* chainingMode = nullptr, ULONG flags = 0) {
    if (!succeeded(::BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) {
      handle_ = nullptr;
      return;
    }
    if (chainingMode && !succeeded(::BCryptSetProperty(
                            handle_, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chainingMode)),
                            static_cast<ULONG>((wcslen(chainingMode) + 1) * sizeof(wchar_t)), 0))) {
      ::BCryptCloseAlgorithmProvider(handle_, 0);
      handle_ = nullptr;
    }
  }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

const Provider& sha256Provider() {
  // Built on first call, and that construction is thread-safe in C++11. If the open failed, the
  // handle stays null for the rest of the process.
  static const Provider p(BCRYPT_SHA256_ALGORITHM);
  return p;
}
const Provider& md5Provider() {
  static const Provider p(BCRYPT_MD5_ALGORITHM);
  return p;
}
const Provider& hmacSha256Provider() {
  // The HMAC flag makes this provider distinct from the plain SHA-256 one. The MAC key reaches CNG
  // later, as the secret given to BCryptCreateHash.
  static const Provider p(BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return p;
}
const Provider& aesGcmProvider() {
  static const Provider p(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_GCM);
  return p;
}

// CNG takes non-const byte pointers even for buffers it only reads, so the const is cast away here
// for inputs and outputs alike.
PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

std::string digestHex(const Provider& provider, std::size_t digestBytes, std::string_view data,
                      std::string_view secret = {}) {
  // A digest that cannot be computed must never pass for one: the callers key caches on it.
  if (!provider.get()) std::abort();
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!succeeded(
          ::BCryptCreateHash(provider.get(), &hash, nullptr, 0, bytes(secret), static_cast<ULONG>(secret.size()), 0))) {
    std::abort();
  }
  bool ok = true;
  // BCryptHashData takes at most 4 GiB - 1 at a time.
  for (std::string_view rest = data; ok && !rest.empty();) {
    // Data is fed in chunks of 1 GiB (1 << 30), so a 2.5 GiB input goes in as 1, 1 and 0.5 GiB.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(rest.size(), 1u << 30));
    ok = succeeded(::BCryptHashData(hash, bytes(rest), chunk, 0));
    rest.remove_prefix(chunk);
  }
  // digestBytes must match the algorithm's output length (32 for SHA-256, 16 for MD5), since
  // BCryptFinishHash is given exactly this size.
  std::string out(digestBytes, '\0');
  ok = ok && succeeded(::BCryptFinishHash(hash, bytes(out), static_cast<ULONG>(out.size()), 0));
  ::BCryptDestroyHash(hash);
  if (!ok) std::abort();
  return toHex(out);
}

// Owns one CNG key handle and destroys it on every way out of the cipher functions, error returns
// included.
struct Key {
  BCRYPT_KEY_HANDLE h = nullptr;
  ~Key() {
    if (h) ::BCryptDestroyKey(h);
  }
};

// The pointers stored in info refer to the caller's buffers, so those buffers must outlive the
// encrypt or decrypt call. On seal the tag points into the output just after the ciphertext; on
// open it points to a copy of the tag.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO modeInfo(std::string_view nonce, std::string_view associatedData, PUCHAR tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbAuthData = associatedData.empty() ? nullptr : bytes(associatedData);
  info.cbAuthData = static_cast<ULONG>(associatedData.size());
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kGcmTagBytes);
  return info;
}

}  // namespace

std::string sha256Hex(std::string_view data) { return digestHex(sha256Provider(), 32, data); }
std::string md5Hex(std::string_view data) { return digestHex(md5Provider(), 16, data); }
std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  return digestHex(hmacSha256Provider(), 32, data, key);
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t done = 0; done < n;) {
    // Uses the same 1 GiB chunking. With a null algorithm handle and the system-preferred flag,
    // CNG uses its default generator.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(n - done, 1u << 30));
    if (!succeeded(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk,
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();  // a broken random source must never yield a predictable key or token
    }
    done += chunk;
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from turning the OR loop into an early exit at the first differing
  // byte. Every byte is always visited.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plaintext,
                               std::string_view associatedData) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, "crypto/aes: invalid key or nonce size");
  }
  // The limit keeps every length within the ULONG that CNG takes, with room left over for the
  // 16-byte tag.
  if (plaintext.size() > 0xFFFFFFF0u || associatedData.size() > 0xFFFFFFF0u) {
    return makeError(ErrorCode::kInvalidInput, "crypto/aes: message too long");
  }
  Key k;
  // The layout is the ciphertext followed by the tag: a 5-byte plaintext gives 21 bytes, with the
  // tag written at offset 5.
  std::string out(plaintext.size() + kGcmTagBytes, '\0');
  PUCHAR o = reinterpret_cast<PUCHAR>(out.data());
  auto info = modeInfo(nonce, associatedData, o + plaintext.size());
  ULONG written = 0;
  // A zero-length buffer still gets a valid pointer: CNG refuses a null one.
  unsigned char empty = 0;
  // The && chain stops at the first failing step. In every case the Key destructor releases any
  // key that was made.
  const bool ok =
      aesGcmProvider().get() &&
      succeeded(::BCryptGenerateSymmetricKey(aesGcmProvider().get(), &k.h, nullptr, 0, bytes(key), 32, 0)) &&
      succeeded(::BCryptEncrypt(k.h, plaintext.empty() ? &empty : bytes(plaintext),
                                static_cast<ULONG>(plaintext.size()), &info, nullptr, 0, plaintext.empty() ? &empty : o,
                                static_cast<ULONG>(plaintext.size()), &written, 0));
  if (!ok) return makeError(ErrorCode::kInternal, "crypto/aes: encryption failed");
  return out;
}

Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view ciphertextAndTag,
                               std::string_view associatedData) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, "crypto/aes: invalid key or nonce size");
  }
  if (ciphertextAndTag.size() < kGcmTagBytes || ciphertextAndTag.size() > 0xFFFFFFF0u) {
    // Input shorter than a tag gets the same message as a tag mismatch, so the reply does not tell
    // malformed input apart from tampered input.
    return makeError(ErrorCode::kInvalidInput, "cipher: message authentication failed");
  }
  const std::size_t n = ciphertextAndTag.size() - kGcmTagBytes;
  // The tag is copied out into its own buffer, separate from the ciphertext input passed to
  // BCryptDecrypt.
  std::string tag(ciphertextAndTag.substr(n));
  Key k;
  std::string out(n, '\0');
  auto info = modeInfo(nonce, associatedData, bytes(tag));
  ULONG written = 0;
  unsigned char empty = 0;
  // A missing provider or key is an internal error, kept distinct from an authentication failure.
  if (!aesGcmProvider().get() ||
      !succeeded(::BCryptGenerateSymmetricKey(aesGcmProvider().get(), &k.h, nullptr, 0, bytes(key), 32, 0))) {
    return makeError(ErrorCode::kInternal, "crypto/aes: decryption failed");
  }
  const NTSTATUS s =
      ::BCryptDecrypt(k.h, n ? bytes(ciphertextAndTag) : &empty, static_cast<ULONG>(n), &info, nullptr, 0,
                      n ? reinterpret_cast<PUCHAR>(out.data()) : &empty, static_cast<ULONG>(n), &written, 0);
  if (!succeeded(s)) {
    // A tag mismatch, and any other refusal: the caller learns nothing about the content.
    return makeError(ErrorCode::kInvalidInput, "cipher: message authentication failed");
  }
  return out;
}

}  // namespace host::platform
