/*
 * Compares Crypt with the openssl program for two-key triple DES and with the system's crypt(3)
 * for password hashes, then checks round trips, refused input and trace output. A successful
 * setkey must come before encrypt and decrypt, which otherwise end the process; the hash and the
 * hexadecimal conversions are static and need no key. The tests share the variable
 * QD_CRYPT_PASSPHRASE and the level of Verbose, and reset them after use. The comparison with
 * openssl needs that program and writes two files into the working directory.
 */
#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/secure/crypt/lib/crypt.h"
#include "common/utils/verbose.h"
#include "support/bytes.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Takes unsigned bytes, because a negative char would be widened and print as "ffffffff" instead
// of "ff".
std::string hex(const unsigned char* bytes, size_t n) {
    std::string text;
    // Two digits and the closing NUL of snprintf.
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// Two-key triple DES of the zero-filled text by the openssl program, with
// the two keys the library derives from the pass phrase.
std::string opensslCipher(const std::string& passPhrase, std::string plain) {
    DES_cblock key1;
    DES_cblock key2;
    DES_string_to_2keys(passPhrase.c_str(), &key1, &key2);
    // The outer remainder keeps whole blocks as they are: 9 bytes get 7 zeros, 8 bytes get (8 - 0)
    // % 8 = 0, and the empty text stays empty.
    plain.append((8 - plain.size() % 8) % 8, '\0');
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before openssl reads it.
    std::ofstream("crypt_plain", std::ios::binary) << plain;
    // The text is already filled up to whole blocks, so -nopad keeps openssl from adding padding
    // of its own. The two keys of 8 bytes make 32 digits.
    std::string command = "openssl enc -des-ede-ecb -nopad -K " + hex(key1, 8) + hex(key2, 8) +
                          " -in crypt_plain -out crypt_cipher";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in("crypt_cipher", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Sets the variable for one scope, or removes it when given null. The destructor removes it and
// doesn't bring back an earlier value, so later tests start without a default pass phrase.
class ScopedPassPhraseSetting {
  public:
    explicit ScopedPassPhraseSetting(const char* value) {
        if (value != nullptr) {
            setenv("QD_CRYPT_PASSPHRASE", value, 1);
        } else {
            unsetenv("QD_CRYPT_PASSPHRASE");
        }
    }
    ~ScopedPassPhraseSetting() { unsetenv("QD_CRYPT_PASSPHRASE"); }
};

}  // namespace

TEST(Crypt, CipherEqualsOpensslTwoKeyTripleDes) {
    const std::string phrases[] = {"secret", "x",
                                   "a much longer pass phrase with \xe4 and \x01 bytes in it"};
    // The lengths lie on both sides of the block limit of 8 bytes, and one text holds a NUL and
    // bytes above 0x7f.
    const std::string plains[] = {"",
                                  "a",
                                  "1234567",
                                  "12345678",
                                  "123456789",
                                  std::string("\0\xff\x80 binary\n", 11),
                                  std::string(100, 'x')};
    for (const std::string& phrase : phrases) {
        Crypt crypt;
        ASSERT_TRUE(crypt.setkey(phrase.c_str()));
        for (const std::string& plain : plains) {
            RString cipher = crypt.encrypt(rs(plain), false);
            // The length is rounded up to whole blocks: 9 bytes give (9 + 7) / 8 * 8 = 16, none
            // give 0.
            EXPECT_EQ((plain.size() + 7) / 8 * 8, static_cast<size_t>(cipher.length()));
            EXPECT_TRUE(str(cipher) == opensslCipher(phrase, plain)) << phrase << " / " << plain;
        }
    }
}

TEST(Crypt, HexCipherRoundTrips) {
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey("secret"));
    RString cipher = crypt.encrypt("123456789", true);
    // 9 bytes fill two blocks of 8, and each of the 16 bytes takes two digits.
    ASSERT_EQ(32, cipher.length());
    EXPECT_EQ(std::string::npos, str(cipher).find_first_not_of("0123456789ABCDEF"));
    EXPECT_EQ(RString("123456789"), crypt.decrypt(cipher, true));

    RString binary = crypt.encrypt("123456789", false);
    ASSERT_EQ(16, binary.length());
    // Converts in place; the result must equal what encrypt returns when asked for digits.
    Crypt::str2hex(binary);
    EXPECT_EQ(cipher, binary);
}

TEST(Crypt, DecryptRefusesBrokenCiphers) {
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey("secret"));
    RString hexCipher = crypt.encrypt("123456789", true);
    std::string lower = str(hexCipher);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A cipher made of decimal digits alone would not change in lower case, and the first case
    // would then hold a valid cipher.
    ASSERT_NE(str(hexCipher), lower) << "the cipher needs a letter digit for this test";

    const RString binary = crypt.encrypt("123456789", false);
    struct Case {
        const char* what;
        RString cipher;
        bool hex;
    };
    // The second argument of substring is the index of the last character taken: 0 to 30 gives 31
    // digits, 0 to 11 gives 12 bytes.
    const Case cases[] = {
        {"lower-case hexadecimal", rs(lower), true},
        {"odd hexadecimal length", hexCipher.substring(0, 30), true},
        {"not hexadecimal", "ZZ", true},
        {"12 bytes", binary.substring(0, 11), false},
        {"hexadecimal of 12 bytes", hexCipher.substring(0, 23), true},
    };
    for (const Case& c : cases) EXPECT_EQ(RString(), crypt.decrypt(c.cipher, c.hex)) << c.what;
    // An empty cipher gives an empty text, so the result alone doesn't tell it from a refused one.
    EXPECT_EQ(RString(), crypt.decrypt(RString(), false));
}

// Short texts are filled with zeros before encryption and the cipher holds no length, so decrypt
// ends the text at the first NUL. What follows a NUL inside the data is lost, and a text that
// begins with one comes back empty.
TEST(Crypt, PlainTextEndsAtItsFirstNul) {
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey("secret"));
    EXPECT_EQ(RString("abc"),
              crypt.decrypt(crypt.encrypt(rs(std::string("abc\0def", 7)), false), false));
    EXPECT_EQ(RString(), crypt.decrypt(crypt.encrypt(rs(std::string("\0abc", 4)), false), false));
}

TEST(Crypt, LaterKeyReplacesTheFirst) {
    Crypt first;
    Crypt second;
    ASSERT_TRUE(first.setkey("one"));
    ASSERT_TRUE(second.setkey("two"));
    RString cipher = second.encrypt("message", false);
    // A wrong key isn't reported as such; the test asks only that the message doesn't come out.
    EXPECT_NE(RString("message"), first.decrypt(cipher, false));
    ASSERT_TRUE(first.setkey("two"));
    EXPECT_EQ(RString("message"), first.decrypt(cipher, false));
}

TEST(Crypt, DefaultPassPhraseComesFromTheSetting) {
    const char* const phrase = "the installation's shared pass phrase";
    RString expected;
    {
        // The expected cipher is made with the phrase given directly, before the variable is set,
        // so the second object can match it only by reading the variable.
        Crypt crypt;
        ASSERT_TRUE(crypt.setkey(phrase));
        expected = crypt.encrypt("data under the default key", false);
    }
    ScopedPassPhraseSetting setting(phrase);
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey());
    EXPECT_EQ(expected, crypt.encrypt("data under the default key", false));
}

TEST(Crypt, MissingDefaultPassPhraseIsAnError) {
    // An unset variable and an empty one are treated alike. The cast gives both list elements the
    // same type, without which the loop would not compile.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedPassPhraseSetting setting(value);
        Crypt crypt;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(crypt.setkey(nullptr));
        EXPECT_EQ("Crypt::setkey(): no pass phrase given and QD_CRYPT_PASSPHRASE is not set\n",
                  testing::internal::GetCapturedStderr());
    }
    // A key set before stays in use.
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey("secret"));
    RString cipher = crypt.encrypt("kept", false);
    ScopedPassPhraseSetting unset(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(crypt.setkey());
    // The message was checked above; the call is still needed to end the capture, since only one
    // can run at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(RString("kept"), crypt.decrypt(cipher, false));
}

// The empty pass phrase derives weak DES keys, which the key schedule refuses.
TEST(Crypt, RefusedKeyKeepsTheKeyInUse) {
    Crypt crypt;
    ASSERT_TRUE(crypt.setkey("secret"));
    RString cipher = crypt.encrypt("kept", false);
    // Switches on the category under which the refusal is traced, so that its message can be
    // checked.
    Verbose::instance().setLevel("CRYPT");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(crypt.setkey(""));
    std::string trace = testing::internal::GetCapturedStderr();
    Verbose::instance().setLevel("");
    EXPECT_EQ("Crypt::setkey(): des_set_key(key1) returns an error\n", trace);
    EXPECT_EQ(RString("kept"), crypt.decrypt(cipher, false));

    // An object that never had a key has nothing to fall back on: the refused setkey leaves it
    // without one, and encrypt ends the process.
    Crypt fresh;
    EXPECT_FALSE(fresh.setkey(""));
    EXPECT_DEATH(fresh.encrypt("x", false), "no key set!");
}

TEST(CryptDeathTest, NoKeyIsFatal) {
    Crypt crypt;
    // The pattern is a regular expression, so the parentheses of the message are escaped.
    EXPECT_DEATH(crypt.encrypt("x", false),
                 "Quendle assertion failed: Crypt::encrypt\\(\\): no key set!");
    EXPECT_DEATH(crypt.decrypt("x", false),
                 "Quendle assertion failed: Crypt::decrypt\\(\\): no key set!");
}

// The password hash agrees with the system's crypt(3).
TEST(Crypt, PasswordHashEqualsSystemCrypt) {
    EXPECT_EQ(RString("abNANd1rDfiNc"), Crypt::crypt("secret", "ab"));
    struct Case {
        const char* key;
        const char* salt;
    };
    // The two "longer than" keys share their first eight characters, which are all that the
    // traditional hash reads. The salt "abc" counts as "ab", since two characters are used.
    const Case cases[] = {{"secret", "ab"},
                          {"", "xy"},
                          {"password", "./"},
                          {"longer than eight", "Z9"},
                          {"longer than eXXXX", "Z9"},
                          {"\xe4\xf6\xfc", "q1"},
                          {"secret", "abc"}};
    for (const Case& c : cases) {
        const char* system = ::crypt(c.key, c.salt);
        // crypt(3) may return null for a salt it refuses, and the lines below need a string.
        ASSERT_NE(nullptr, system) << c.key;
        RString ours = Crypt::crypt(c.key, c.salt);
        EXPECT_EQ(RString(system), ours) << c.key << " / " << c.salt;
        // Two characters of salt followed by eleven of hash.
        EXPECT_EQ(13, ours.length());
        EXPECT_EQ(std::string(c.salt, 2), str(ours).substr(0, 2));
    }
    // Short salts are read no further than they go; like invalid ones they
    // give no hash.
    for (const char* salt : {"", "a", "\xe4\xe4", static_cast<const char*>(nullptr)}) {
        // Streaming a null char pointer is undefined, so the message names it instead.
        EXPECT_EQ(RString(), Crypt::crypt("secret", salt)) << (salt != nullptr ? salt : "null");
    }
}

TEST(Crypt, HexTextConversion) {
    struct Case {
        std::string bytes;
        std::string hex;
    };
    const Case cases[] = {
        {"", ""}, {"A", "41"}, {std::string("\0\x0f\xf0\xff", 4), "000FF0FF"}, {"az", "617A"}};
    for (const Case& c : cases) {
        RString text = rs(c.bytes);
        EXPECT_TRUE(Crypt::str2hex(text));
        EXPECT_EQ(c.hex, str(text));
        EXPECT_TRUE(Crypt::hex2str(text));
        EXPECT_TRUE(str(text) == c.bytes);
    }
    // An odd length, lower-case digits, a blank and a sign: a lenient number parser would take
    // some of these. A refused text must stay as it was.
    for (const char* bad : {"ABC", "0g", "0a", " 1", "4-"}) {
        RString text = bad;
        EXPECT_FALSE(Crypt::hex2str(text)) << bad;
        EXPECT_EQ(RString(bad), text) << bad;
    }
}

// The digits are 0-9 and A-F only: both ends of each range, the bytes just
// outside them, and the lower-case letters are refused.
TEST(Crypt, HexDigitRangesEndToEnd) {
    struct Case {
        char digit;
        int value;  // -1: refused
    };
    const Case cases[] = {{'/', -1}, {'0', 0},  {'9', 9},  {':', -1}, {'@', -1}, {'A', 10},
                          {'F', 15}, {'G', -1}, {'a', -1}, {'f', -1}, {'\0', -1}};
    for (const Case& c : cases) {
        // Shown as a number, because one of the cases is the NUL character.
        SCOPED_TRACE(int(c.digit));
        // Each digit is tried in the low and in the high place, next to a valid "4".
        for (const std::string& text :
             {std::string("4") + c.digit, std::string(1, c.digit) + "4"}) {
            RString value = rs(text);
            EXPECT_EQ(Crypt::hex2str(value), c.value >= 0);
            if (c.value >= 0) {
                // A leading "4" shows that the digit under test is in the low place, which holds
                // as long as no case tests "4" itself. For "A" the texts "4A" and "A4" give 0x40 +
                // 10 = 0x4A and 10 * 16 + 4 = 0xA4.
                const int byte = text[0] == '4' ? 0x40 + c.value : c.value * 16 + 4;
                EXPECT_EQ(str(value), std::string(1, char(byte)));
            } else {
                EXPECT_EQ(str(value), text);
            }
        }
    }
}

// With the category CRYPT switched on every operation traces lengths and
// cipher texts, never the plain text or the pass phrase.
TEST(Crypt, TraceShowsCiphersButNoSecrets) {
    Verbose::instance().setLevel("CRYPT");
    testing::internal::CaptureStderr();
    {
        Crypt crypt;
        ASSERT_TRUE(crypt.setkey("PASSPHRASE"));
        RString cipher = crypt.encrypt("PLAINTEXT", true);
        crypt.decrypt(cipher, true);
        // Two failing calls for their messages: three digits are an odd number, and ten digits
        // make 5 bytes, which is no whole block.
        crypt.decrypt("ABC", true);
        crypt.decrypt("0123456789", true);
    }
    std::string trace = testing::internal::GetCapturedStderr();
    Verbose::instance().setLevel("");
    EXPECT_NE(std::string::npos, trace.find("Crypt::encrypt(): plainlen=9\n"));
    EXPECT_NE(std::string::npos, trace.find("Crypt::encrypt(): cipherlen=16, cipher=@"));
    EXPECT_NE(std::string::npos, trace.find("Crypt::str2hex(): @"));
    EXPECT_NE(std::string::npos, trace.find("Crypt::decrypt(): cipherlen=16, cipher=@"));
    EXPECT_NE(std::string::npos, trace.find("Crypt::decrypt(): plainlen=9\n"));
    EXPECT_NE(
        std::string::npos,
        trace.find("Crypt::hex2str(ABC)\nCrypt::hex2str(): strlen is not a multiple of 2!\n"));
    EXPECT_NE(std::string::npos,
              trace.find("Crypt::decrypt(): cipherlen is not a muliple of 8!\n"));
    // Both words contain letters that are not hexadecimal digits, so a cipher printed as digits
    // can't contain them by chance.
    EXPECT_EQ(std::string::npos, trace.find("PLAINTEXT"));
    EXPECT_EQ(std::string::npos, trace.find("PASSPHRASE"));
}
