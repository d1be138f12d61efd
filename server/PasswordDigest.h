// What the attachment pool keeps of the password that opened an attachment: a salted HMAC-SHA-256
// of it, never the password itself, compared in constant time.
#pragma once

#include <array>
#include <string_view>

class TPasswordDigest {
public:
    // A digest of the password under a salt made at random for it.
    explicit TPasswordDigest(std::string_view password);
    // Whether the password is the one the digest was made of; the time taken does not depend
    // on where the two differ.
    bool Matches(std::string_view password) const;

private:
    using TBytes = std::array<unsigned char, 32>;
    TBytes digest(std::string_view password) const;
    std::array<unsigned char, 16> FSalt{};
    TBytes FDigest{};
};
