#include "PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

TPasswordDigest::TPasswordDigest(std::string_view password) {
    if (RAND_bytes(FSalt.data(), static_cast<int>(FSalt.size())) != 1)
        throw std::runtime_error("no random bytes for a password's salt");
    FDigest = digest(password);
}

bool TPasswordDigest::Matches(std::string_view password) const {
    const TBytes other = digest(password);
    return CRYPTO_memcmp(other.data(), FDigest.data(), FDigest.size()) == 0;
}

TPasswordDigest::TBytes TPasswordDigest::digest(std::string_view password) const {
    TBytes out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), FSalt.data(), static_cast<int>(FSalt.size()),
              reinterpret_cast<const unsigned char*>(password.data()), password.size(), out.data(),
              &length) ||
        length != out.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return out;
}
