#pragma once

#include "base/password.h"
#include "engine/rewrite/losslesspass.h"

#include <QString>

#include <atomic>

// A document that needs a password is compressed as an unlocked copy, and the copy kept is
// locked again exactly as the source is: the same encryption dictionary and file key, so the
// user's and the owner's passwords (even one nobody typed) open it as before, with the same
// method, key length and permissions.
namespace LosslessPass {

// `source` opened with `password` and written to `output` without encryption, every object as it
// is. Protected when the password does not open it.
Outcome unlock(const QString &source, const Password &password, const QString &output,
               const std::atomic<bool> *stopRequested, QString *failure = nullptr);

// `input`, an unlocked copy made from `source`, written to `output` with `source`'s encryption.
// Protected when the password no longer opens `source`.
Outcome lockLike(const QString &input, const QString &source, const Password &password, const QString &output,
                 const std::atomic<bool> *stopRequested, QString *failure = nullptr);

} // namespace LosslessPass
