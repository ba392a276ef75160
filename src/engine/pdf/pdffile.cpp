/*
 * Opens PDF files with Poppler, but only after a look at their first bytes has found a PDF header.
 */
#include "engine/pdf/pdffile.h"

#include <QFile>
#include <QFileInfo>

#include <poppler-document.h>
#include <poppler-global.h>

namespace {

void ignorePopplerMessage(const std::string &, void *)
{
}

} // namespace

namespace PdfFile {

bool looksLikePdf(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}

std::unique_ptr<poppler::document> open(const QString &path, const Password &password)
{
    // A local static is initialised once, even with several threads calling, so the handler is in
    // place before the first document loads here. The comma expression only gives the variable a
    // value.
    static const bool quiet = (poppler::set_debug_error_function(ignorePopplerMessage, nullptr), true);
    Q_UNUSED(quiet);
    if (!looksLikePdf(path))
        return nullptr;
    // Poppler tries it as the owner's and then as the user's.
    const std::string secret = password.bytes().toStdString();
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString(), secret, secret));
}

} // namespace PdfFile
