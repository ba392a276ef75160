/*
 * Finds out whether a file opens with a password by having libqpdf open it and sorting the errors
 * it throws.
 */
#include "engine/pdf/pdflock.h"

#include "engine/pdf/pdffile.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

namespace PdfLock {

Access access(const QString &path, const Password &password)
{
    if (!PdfFile::looksLikePdf(path))
        return Access::Unreadable;
    try {
        // Reads the cross-reference table and the encryption dictionary, not the objects.
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData(), password.bytes().constData());
        return Access::Open;
    } catch (const QPDFExc &e) {
        // QPDFExc is itself a std::exception, so this handler has to come before the general one,
        // or a wrong password would count as unreadable.
        return e.getErrorCode() == qpdf_e_password ? Access::Locked : Access::Unreadable;
    } catch (const std::exception &) {
        return Access::Unreadable;
    }
}

} // namespace PdfLock
