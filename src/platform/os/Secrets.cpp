/*
 * Hashes passwords in libsodium's Argon2id string format, makes random hexadecimal tokens and
 * their unkeyed BLAKE2b digests, and reads a password from a file, an environment variable or the
 * terminal. Every public function that calls libsodium first runs EnsureSodium, which initialises
 * the library once per process. ReadPassword tries its sources in a fixed order and passes each
 * result through Checked, so every source obeys the same rules for empty and overlong passwords.
 */
#include "platform/os/Secrets.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/core/Exceptions.h"

namespace os {

namespace {

void EnsureSodium()
{
    // A function-local static, so sodium_init runs once, on the first call; later calls only test
    // its stored result, where a negative value means the library could not start.
    static const int ready = sodium_init();
    if (ready < 0) throw EOSError("The cryptographic library cannot be initialised", 0);
}

std::string Hex(const unsigned char* bytes, std::size_t n)
{
    // sodium_bin2hex writes two digits per byte plus a terminating NUL, hence the extra byte,
    // which pop_back drops again; 32 bytes give 64 digits.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// Drops a trailing line end.
std::string Chomp(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string Checked(std::string password, const std::string& from)
{
    if (password.empty()) throw EOSError("The password from " + from + " is empty", 0);
    if (password.size() > MaxPasswordLength)
        throw EOSError("The password from " + from + " is longer than " + std::to_string(MaxPasswordLength) +
                           " bytes",
                       0);
    return password;
}

// One line from the terminal with echo off.
std::string ReadHidden(const std::string& prompt)
{
    if (!isatty(STDIN_FILENO))
        throw EOSError("No password given: no terminal to ask, no password file, no environment variable", 0);
    std::cerr << prompt << std::flush;
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n' && line.size() <= MaxPasswordLength) line += static_cast<char>(c);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << std::endl;
    return Chomp(line);
}

} // namespace

std::string HashPassword(const std::string& password)
{
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    // Argon2id with 19 MiB and two passes: slow enough against guessing,
    // small enough that a server checking logins one at a time stays small.
    // The cost is stored in the hash, so older hashes keep verifying.
    constexpr unsigned long long passes = 2;
    // 19 << 20 is 19,922,944 bytes, that is 19 MiB.
    constexpr std::size_t memory = 19u << 20;
    if (crypto_pwhash_str(out, password.data(), password.size(), passes, memory) != 0)
        throw EOSError("The password cannot be hashed: out of memory", 0);
    // crypto_pwhash_str leaves a NUL-terminated string in out, and the returned std::string takes
    // the text up to that NUL.
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password)
{
    EnsureSodium();
    // A string of crypto_pwhash_STRBYTES characters or more cannot fit the library's buffer
    // together with its NUL, so it is refused before verifying.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& DummyPasswordHash()
{
    // Made on the first call and then kept, so only that call pays the hashing cost; the random
    // input means no real password matches it.
    static const std::string hash = HashPassword(RandomToken());
    return hash;
}

std::string RandomToken()
{
    EnsureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string TokenDigest(const std::string& token)
{
    EnsureSodium();
    unsigned char digest[crypto_generichash_BYTES];
    // No key is given, so the same token always gives the same digest, and a stored digest can be
    // found again from a presented token.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return Hex(digest, sizeof digest);
}

std::string ReadPassword(const TPasswordSource& source)
{
    if (!source.File.empty()) {
        std::ifstream in(source.File, std::ios::binary);
        if (!in) throw EOSError("The password file '" + source.File + "' cannot be read", 0);
        std::string line;
        char c;
        // Reads at most MaxPasswordLength + 1 bytes of the first line; the file is opened in
        // binary mode, so a Windows line end leaves a '\r' that Chomp drops.
        while (in.get(c) && c != '\n') {
            line += c;
            if (line.size() > MaxPasswordLength) break;
        }
        return Checked(Chomp(line), "the file '" + source.File + "'");
    }
    // A variable that is set but empty fails in Checked instead of falling through to the
    // terminal; only an unset variable falls through.
    if (!source.EnvName.empty())
        if (const char* value = std::getenv(source.EnvName.c_str()))
            return Checked(value, "the environment variable " + source.EnvName);
    std::string first = Checked(ReadHidden(source.Prompt), "the terminal");
    if (source.ConfirmOnTerminal && ReadHidden("Again: ") != first)
        throw EOSError("The two passwords differ", 0);
    return first;
}

} // namespace os
