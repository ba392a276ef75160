#pragma once

#include "base/password.h"

#include <QString>

// The password of --password-file: the first line of a file, or of standard input for "-".
namespace PasswordFile {

// Longer than any PDF password can be (127 bytes): a first line this long is no password.
constexpr qsizetype longestPassword = 1024;

struct Result
{
    Password password;
    QString error; // what is wrong with the file, ready to print; empty when the password was read
};

// Reads up to the first line end ("\n" or "\r\n"), never further, so that the rest of standard
// input is left as it was.
Result read(const QString &path);

} // namespace PasswordFile
