/*
 * Makes a decrypted copy of a password-protected PDF, or writes a PDF under the encryption of
 * another one. Both paths open documents through one helper that turns libqpdf's exceptions into
 * an Outcome, then return whatever the exclusive writer reports.
 */
#include "engine/rewrite/passwordlock.h"

#include "engine/enginelog.h"
#include "engine/rewrite/exclusivewrite.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <memory>

namespace LosslessPass {
namespace {

// The document at `path`, or null with the outcome in `outcome`. Only libqpdf's own words are
// logged: they never hold the password.
std::unique_ptr<QPDF> opened(const QString &path, const Password &password, Outcome &outcome)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        // Objects are read lazily, so the file must stay in place and unchanged until the caller
        // has finished writing from the returned document.
        pdf->processFile(QFile::encodeName(path).constData(), password.bytes().constData());
        return pdf;
    } catch (const QPDFExc &e) {
        outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
        qCWarning(lcEngine).noquote() << QStringLiteral("cannot open %1: %2").arg(path, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        outcome = Outcome::Damaged;
        qCWarning(lcEngine).noquote() << QStringLiteral("cannot open %1: %2").arg(path, QString::fromStdString(e.what()));
    }
    return nullptr;
}

} // namespace

Outcome unlock(const QString &source, const Password &password, const QString &output,
               const std::atomic<bool> *stopRequested, QString *failure)
{
    Outcome outcome = Outcome::Damaged;
    const std::unique_ptr<QPDF> pdf = opened(source, password, outcome);
    return pdf ? writeDecrypted(*pdf, output, stopRequested, failure) : outcome;
}

Outcome lockLike(const QString &input, const QString &source, const Password &password, const QString &output,
                 const std::atomic<bool> *stopRequested, QString *failure)
{
    Outcome outcome = Outcome::Damaged;
    // Has to outlive the write below, which takes the encryption through a bare pointer.
    const std::unique_ptr<QPDF> locked = opened(source, password, outcome);
    if (!locked)
        return outcome;
    // Opened with a default Password: a password error here gives Protected, just as one on the
    // source does, and only the logged path tells them apart.
    const std::unique_ptr<QPDF> copy = opened(input, {}, outcome);
    return copy ? writeExclusively(*copy, output, stopRequested, locked.get(), failure) : outcome;
}

} // namespace LosslessPass
