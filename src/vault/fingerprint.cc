/*
 * Computes SHA-256 fingerprints of bytes in memory and of files. fingerprint hashes in one call,
 * fileFingerprint feeds chunks to an OpenSSL context, and both end in Format, so equal bytes give
 * equal text either way.
 */
#include "vault/fingerprint.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

#include "base/fs.h"

namespace vellumix::vault {
namespace {

std::string Format(const unsigned char* digest, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "sha256:";
  // 7 is the length of "sha256:"; a 32-byte digest makes 7 + 64 = 71 characters.
  out.reserve(7 + 2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first, and a leading zero is kept: byte 10 becomes "0a".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string fingerprint(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return Format(digest, sizeof digest);
}

Result<std::string> fileFingerprint(const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Fail(Error("cannot start a SHA-256 digest"));
  }
  auto s = fs::StreamFile(path, [&](std::string_view chunk) {
    EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size());
  });
  // After a failed read the context may have seen only part of the file, so no fingerprint is
  // given.
  if (!s) return Fail(s.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // The buffer has room for OpenSSL's largest digest; n becomes the 32 bytes in use, and only
  // those are formatted.
  EVP_DigestFinal_ex(ctx.get(), digest, &n);
  return Format(digest, n);
}

}  // namespace vellumix::vault
