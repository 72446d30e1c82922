#ifndef QD_COMMON_SECURE_CRYPT_LIB_CRYPT_H
#define QD_COMMON_SECURE_CRYPT_LIB_CRYPT_H

// Encryption of byte strings with two-key triple DES (encrypt with the first
// key, decrypt with the second, encrypt with the first again) in ECB mode,
// keyed from a pass phrase, with optional hexadecimal text for the cipher;
// and the traditional DES-based crypt(3) password hash.
//
// Without a pass phrase setkey uses the one in the environment variable
// QD_CRYPT_PASSPHRASE: an installation that must read data written under a
// shared default sets it to that value.

#include <openssl/des.h>

#include "common/utils/str.h"

class Crypt {
  public:
    Crypt();
    // Overwrites both key schedules.
    virtual ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    // Derives the two keys from the pass phrase (null: the setting
    // QD_CRYPT_PASSPHRASE) and builds their schedules. False, with the key in
    // use unchanged, when there is no pass phrase or a schedule fails.
    bool setkey(const char* passPhrase = nullptr);

    // The cipher of all bytes of plain, its last block filled up with zero
    // bytes; as upper-case hexadecimal text when hex is set. A key must be set.
    RString encrypt(const RString& plain, bool hex);
    // The plain text up to its first NUL byte; empty for a cipher that is not
    // whole blocks or not hexadecimal text when hex is set. A key must be set.
    RString decrypt(const RString& cipher, bool hex);

    // The 13-character crypt(3) hash of key with the two-character salt;
    // empty for a salt shorter than two characters or one the hash refuses
    // (bytes above 127).
    static RString crypt(const char* key, const char* salt);

    // Turns the text, in place, into two upper-case hexadecimal digits per
    // byte. Always true.
    static bool str2hex(RString& text);
    // Turns pairs of upper-case hexadecimal digits back into bytes, in place;
    // false, with the text unchanged, for an odd length or another character.
    static bool hex2str(RString& text);

  private:
    int keySet_ = 0;
    DES_key_schedule schedule1_;
    DES_key_schedule schedule2_;
};

#endif
