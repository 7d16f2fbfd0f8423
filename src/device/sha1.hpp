#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

struct evp_md_ctx_st;

namespace vek {

using Sha1Digest = std::array<std::uint8_t, 20>;

// A running SHA-1 (FIPS 180-4) over libcrypto's EVP interface.
class Sha1 {
 public:
  Sha1();
  Sha1(Sha1&&) noexcept = default;
  Sha1& operator=(Sha1&&) noexcept = default;

  void reset();
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed since the last reset; the running state is unchanged.
  Sha1Digest digest() const;

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};

}  // namespace vek
