#pragma once

#include "base/password.h"

#include <QString>

// Whether a document opens, with the password given (none: as anyone would open it). Asked of
// libqpdf, which every rewrite reads with: it also wants the password of a document whose
// attachments alone are encrypted, where Poppler opens the pages without one.
namespace PdfLock {

enum class Access {
    Open,      // it opens; encrypted or not
    Locked,    // it needs a password, and the one given (if any) is not it
    Unreadable // not a PDF libqpdf can read; the job says what it is
};

Access access(const QString &path, const Password &password = {});

} // namespace PdfLock
