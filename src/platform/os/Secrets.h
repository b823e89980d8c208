#pragma once
// Passwords and session tokens: salted, deliberately slow password hashes
// (Argon2id, each hash holding its own salt and cost), random tokens and
// their digests, and reading a password from where a person or a script
// gives it.
#include <string>

namespace os {

// The hash to store for a password; raises EOSError when the system cannot
// spend the memory the hash needs.
std::string HashPassword(const std::string& password);
// Whether the password matches a hash made by HashPassword. A malformed hash
// matches nothing.
bool VerifyPassword(const std::string& hash, const std::string& password);
// A hash to compare against when there is no user, so that an unknown user
// costs the same time as a wrong password.
const std::string& DummyPasswordHash();

// 32 random bytes as 64 hexadecimal digits.
std::string RandomToken();
// A digest of a token (hexadecimal), kept instead of the token itself.
std::string TokenDigest(const std::string& token);

// Longest password accepted from any source.
inline constexpr std::size_t MaxPasswordLength = 1024;

// Where a password comes from, first match wins: the first line of a file,
// an environment variable (for scripts), or the terminal with echo off.
struct TPasswordSource {
    std::string File;          // path given on the command line; "" for none
    std::string EnvName;       // environment variable consulted when set
    std::string Prompt;        // shown on the terminal
    bool ConfirmOnTerminal = false; // asks twice on the terminal (new passwords)
};
// Raises EOSError naming the problem: unreadable file, no terminal, empty or
// overlong password, the two entries differ.
std::string ReadPassword(const TPasswordSource& source);

} // namespace os
