#include "vault/vault.h"

#include <cerrno>
#include <system_error>

#include "platform/crypto.h"
#include "platform/paths.h"

namespace host::vault {
namespace {

using platform::ErrorCode;
using platform::makeError;

std::string containerPath(const core::DesktopCore& core, const std::string& id) {
  return platform::joinPath(core.vaultDir(), id + std::string(kContainerExtension));
}

// The file layer reports failure as a plain bool; errno still holds the reason on POSIX.
std::string fileErrorText(std::string_view op, const std::string& path) {
  const int err = errno;
  return std::string(op) + " " + path + ": " +
         (err != 0 ? std::error_code(err, std::generic_category()).message() : std::string("failed"));
}

}  // namespace

bool isValidQuarantineId(std::string_view id) {
  if (id.size() < 3 || id.substr(0, 2) != "q-") return false;
  for (char c : id.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

platform::Result<std::string> encryptQuarantineContainer(const core::DesktopCore& core, const std::string& id,
                                                         std::string_view plaintext) {
  if (!isValidQuarantineId(id)) return makeError(ErrorCode::kInvalidInput, "invalid quarantine id");
  std::string nonce = platform::randomBytes(platform::kGcmNonceBytes);
  auto sealed = platform::aesGcmSeal(core.vaultKey(), nonce, plaintext, id);
  if (!sealed) return sealed.error();

  std::string container = std::move(nonce);
  container.reserve(platform::kGcmNonceBytes + sealed.value().size());
  container += sealed.value();
  sealed.value().clear();
  sealed.value().shrink_to_fit();

  const std::string path = containerPath(core, id);
  errno = 0;
  if (!platform::writeFileAtomic(path, container, 0600)) {
    return makeError(ErrorCode::kUnavailable, fileErrorText("write", path));
  }
  return path;
}

platform::Result<std::string> decryptQuarantineContainer(const core::DesktopCore& core, const std::string& id) {
  if (!isValidQuarantineId(id)) return makeError(ErrorCode::kInvalidInput, "invalid quarantine id");
  const std::string path = containerPath(core, id);
  errno = 0;
  auto data = platform::readFile(path);
  if (!data) return makeError(ErrorCode::kNotFound, fileErrorText("read", path));
  if (data->size() < platform::kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, std::string(kCorruptedContainer));
  }
  const std::string_view bytes(*data);
  return platform::aesGcmOpen(core.vaultKey(), bytes.substr(0, platform::kGcmNonceBytes),
                              bytes.substr(platform::kGcmNonceBytes), id);
}

void shredQuarantineContainer(const core::DesktopCore& core, const std::string& id) {
  if (!isValidQuarantineId(id)) return;  // such an id never named a container of ours
  const std::string path = containerPath(core, id);
  auto info = platform::statPath(path);
  if (info && info->isRegularFile && info->size > 0) {
    // One pass of random bytes over the whole length; a failed overwrite still ends in the delete.
    (void)platform::writeFile(path, platform::randomBytes(static_cast<std::size_t>(info->size)), 0600);
  }
  (void)platform::removeFile(path);  // a container that will not go away is left as it is
}

}  // namespace host::vault
