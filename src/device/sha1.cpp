#include "device/sha1.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace vek {

namespace {
// libcrypto fails these calls only when it cannot allocate (or is broken). That is the one
// failure that ends the program outside its entry: a digest cannot be half made, no
// caller could act on a value saying so, and reporting it would need memory too. Running
// out of memory is honestly answered by stopping at once.
void check(int ok) {
  if (ok != 1) std::abort();
}
}  // namespace

void Sha1::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha1::Sha1() : context_(EVP_MD_CTX_new()) {
  if (!context_) std::abort();
  reset();
}

void Sha1::reset() { check(EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr)); }

void Sha1::update(std::span<const std::uint8_t> bytes) {
  check(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()));
}

Sha1Digest Sha1::digest() const {
  std::unique_ptr<evp_md_ctx_st, Free> copy(EVP_MD_CTX_new());
  if (!copy) std::abort();
  check(EVP_MD_CTX_copy_ex(copy.get(), context_.get()));
  Sha1Digest digest{};
  unsigned int size = 0;
  check(EVP_DigestFinal_ex(copy.get(), digest.data(), &size));
  return digest;
}

}  // namespace vek
