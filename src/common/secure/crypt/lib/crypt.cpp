/*
 * Encrypts and decrypts byte strings with triple DES, converts them to and from hexadecimal text,
 * and makes crypt(3) hashes. setkey must succeed once before encrypt or decrypt, since both assert
 * keySet_ and work with the two schedules it stores. encrypt turns its finished blocks into digits
 * last, and decrypt undoes the digits first. The hash and the two hexadecimal conversions are
 * static and use no key.
 */
#include "common/secure/crypt/lib/crypt.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

// The DES calls below are the libdes interface, deprecated in OpenSSL 3 but
// still what this class is defined by.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const char* const PASS_PHRASE_SETTING = "QD_CRYPT_PASSPHRASE";
const char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr int BLOCK = 8;

// The value of an upper-case hexadecimal digit, or -1: 'A' gives 10, 'a' gives -1. The NUL check
// is needed because strchr also finds the terminator of HEX_DIGITS, which would pass for a digit
// of value 16.
int hexValue(char c) {
    const char* digit = c != '\0' ? std::strchr(HEX_DIGITS, c) : nullptr;
    return digit != nullptr ? static_cast<int>(digit - HEX_DIGITS) : -1;
}

// Raw bytes of a string for the trace: cipher texts may hold any byte.
struct Bytes {
    const RString& text;
};

std::ostream& operator<<(std::ostream& out, Bytes bytes) {
    return out.write(bytes.text.c_str(), bytes.text.length());
}

}  // namespace

Crypt::Crypt() {
    std::memset(&schedule1_, 0, sizeof schedule1_);
    std::memset(&schedule2_, 0, sizeof schedule2_);
}

Crypt::~Crypt() {
    // OPENSSL_cleanse is used because a plain memset on memory that is about to go away may be
    // optimized out.
    OPENSSL_cleanse(&schedule1_, sizeof schedule1_);
    OPENSSL_cleanse(&schedule2_, sizeof schedule2_);
}

bool Crypt::setkey(const char* passPhrase) {
    // Declared outside the branch because passPhrase may point into it until the keys are derived.
    RString setting;
    if (passPhrase == nullptr) {
        if (!Environ::getenv(PASS_PHRASE_SETTING, setting) || setting.isEmpty()) {
            std::fprintf(stderr, "Crypt::setkey(): no pass phrase given and %s is not set\n",
                         PASS_PHRASE_SETTING);
            return false;
        }
        passPhrase = setting.c_str();
    }
    DES_cblock key1;
    DES_cblock key2;
    DES_string_to_2keys(passPhrase, &key1, &key2);
    // New schedules replace the ones in use only when both could be built.
    DES_key_schedule schedule1;
    DES_key_schedule schedule2;
    bool built = false;
    // DES_set_key returns 0 on success.
    if (DES_set_key(&key1, &schedule1) != 0) {
        QD_TRACE("CRYPT", "Crypt::setkey(): des_set_key(key1) returns an error");
    } else if (DES_set_key(&key2, &schedule2) != 0) {
        QD_TRACE("CRYPT", "Crypt::setkey(): des_set_key(key2) returns an error");
    } else {
        schedule1_ = schedule1;
        schedule2_ = schedule2;
        // Stays 1 from here on: a later call that fails leaves the earlier schedules usable.
        keySet_ = 1;
        built = true;
    }
    // Reached on success and on failure alike, so no copy of the key material stays on the stack.
    OPENSSL_cleanse(key1, sizeof key1);
    OPENSSL_cleanse(key2, sizeof key2);
    OPENSSL_cleanse(&schedule1, sizeof schedule1);
    OPENSSL_cleanse(&schedule2, sizeof schedule2);
    return built;
}

RString Crypt::encrypt(const RString& plain, bool hex) {
    QD_ASSERT(keySet_, "Crypt::encrypt(): no key set!");
    const int length = plain.length();
    QD_TRACE("CRYPT", "Crypt::encrypt(): plainlen=" << length);
    RString cipher;
    DES_cblock in;
    DES_cblock out;
    for (int at = 0; at < length; at += BLOCK) {
        // Ten bytes take two rounds, of 8 and 2 bytes, and give 16 cipher bytes or 32 digits. A
        // length that is already a multiple of 8 gets no extra block, and an empty text gives an
        // empty cipher.
        const int take = length - at < BLOCK ? length - at : BLOCK;
        // Cleared in each round so that a short last block is filled with zeros and not with bytes
        // of the block before.
        std::memset(in, 0, sizeof in);
        std::memcpy(in, plain.c_str() + at, static_cast<size_t>(take));
        // Passing the first schedule again as the third key is what makes this the two-key form;
        // decrypt has to pass the same order.
        DES_ecb3_encrypt(&in, &out, &schedule1_, &schedule2_, &schedule1_, DES_ENCRYPT);
        cipher.append(reinterpret_cast<const char*>(out), BLOCK);
    }
    OPENSSL_cleanse(in, sizeof in);
    QD_TRACE("CRYPT", "Crypt::encrypt(): cipherlen=" << cipher.length() << ", cipher=@"
                                                     << Bytes{cipher} << "@");
    if (hex) str2hex(cipher);
    return cipher;
}

RString Crypt::decrypt(const RString& cipherText, bool hex) {
    QD_ASSERT(keySet_, "Crypt::decrypt(): no key set!");
    // A copy, because hex2str rewrites its argument in place.
    RString cipher = cipherText;
    if (hex && !hex2str(cipher)) return RString();
    const int length = cipher.length();
    QD_TRACE("CRYPT",
             "Crypt::decrypt(): cipherlen=" << length << ", cipher=@" << Bytes{cipher} << "@");
    // Checked on the bytes, after the digits are undone, since the loop below copies a full block
    // in every round.
    if (length % BLOCK != 0) {
        QD_TRACE("CRYPT", "Crypt::decrypt(): cipherlen is not a muliple of 8!");
        return RString();
    }
    std::vector<unsigned char> joined(static_cast<size_t>(length));
    DES_cblock in;
    for (int at = 0; at < length; at += BLOCK) {
        std::memcpy(in, cipher.c_str() + at, BLOCK);
        DES_ecb3_encrypt(&in, reinterpret_cast<DES_cblock*>(joined.data() + at), &schedule1_,
                         &schedule2_, &schedule1_, DES_DECRYPT);
    }
    // The zero filling of the last block ends the text, as does any NUL the
    // plain text held.
    size_t plainLength = 0;
    while (plainLength < joined.size() && joined[plainLength] != 0) ++plainLength;
    // For a ten-byte text the 16 decrypted bytes end in six zeros, so the scan stops at 10 and the
    // filling is left out.
    RString plain(reinterpret_cast<const char*>(joined.data()), static_cast<int>(plainLength));
    OPENSSL_cleanse(joined.data(), joined.size());
    QD_TRACE("CRYPT", "Crypt::decrypt(): plainlen=" << plain.length());
    return plain;
}

RString Crypt::crypt(const char* key, const char* salt) {
    // The hash reads two salt characters; a shorter salt must not make it
    // read past the text's end.
    char twoCharacters[3] = {};
    if (salt != nullptr && salt[0] != '\0') {
        twoCharacters[0] = salt[0];
        // Reading the second character is allowed because the first is not the terminator; for a
        // one-character salt it is the terminator itself.
        twoCharacters[1] = salt[1];
    }
    // A salt the hash refuses gives no hash.
    char result[14] = {};
    if (DES_fcrypt(key != nullptr ? key : "", twoCharacters, result) == nullptr) return RString();
    return RString(result);
}

bool Crypt::str2hex(RString& text) {
    QD_TRACE("CRYPT", "Crypt::str2hex(" << Bytes{text} << ")");
    const int length = text.length();
    std::vector<char> digits(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; ++i) {
        // Without the unsigned cast a byte above 127 could be negative and index outside
        // HEX_DIGITS. The byte 0x4F gives '4' and 'F'.
        const auto byte = static_cast<unsigned char>(text[i]);
        digits[2 * static_cast<size_t>(i)] = HEX_DIGITS[byte >> 4];
        digits[2 * static_cast<size_t>(i) + 1] = HEX_DIGITS[byte & 0x0f];
    }
    text = RString(digits.data(), static_cast<int>(digits.size()));
    QD_TRACE("CRYPT", "Crypt::str2hex(): @" << Bytes{text} << "@");
    return true;
}

bool Crypt::hex2str(RString& text) {
    QD_TRACE("CRYPT", "Crypt::hex2str(" << Bytes{text} << ")");
    const int length = text.length();
    if (length % 2 != 0) {
        QD_TRACE("CRYPT", "Crypt::hex2str(): strlen is not a multiple of 2!");
        return false;
    }
    // The bytes are collected apart from the text, so a bad digit halfway through leaves the text
    // as it was.
    std::vector<char> bytes(static_cast<size_t>(length / 2));
    for (int i = 0; i < length; i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            QD_TRACE("CRYPT", "Crypt::hex2str(): invalid char found!");
            return false;
        }
        // The pair "4F" gives 4 * 16 + 15 = 79.
        bytes[static_cast<size_t>(i / 2)] = static_cast<char>(high * 16 + low);
    }
    text = RString(bytes.data(), static_cast<int>(bytes.size()));
    QD_TRACE("CRYPT", "Crypt::hex2str(): @" << Bytes{text} << "@");
    return true;
}
