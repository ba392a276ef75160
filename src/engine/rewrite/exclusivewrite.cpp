#include "engine/rewrite/exclusivewrite.h"

#include "base/writefailure.h"

#include "engine/enginelog.h"
#include "engine/job/stoprequest.h"
#include "engine/pdf/pagecontents.h"
#include "engine/pdf/pdfaclaim.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Pl_Flate.hh>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace LosslessPass {
namespace {

// What the written document's encryption is: `copiedFrom`'s, none, or (neither set) the input's own.
struct Encryption
{
    QPDF *copiedFrom = nullptr;
    bool dropped = false;
};

// Thrown from the writer's progress reporter to abandon the write when the stop flag is raised.
using Stopping = PageContents::Stopped;

// Removes the files this call created unless the write went through.
class CreatedFiles
{
public:
    ~CreatedFiles()
    {
        if (m_kept)
            return;
        for (const QByteArray &path : m_paths)
            ::unlink(path.constData());
    }
    void add(const QByteArray &path) { m_paths.push_back(path); }
    void keep() { m_kept = true; }

private:
    std::vector<QByteArray> m_paths;
    bool m_kept = false;
};

// Said where it happens, with the system's reason; the caller learns WriteFailed and, when it
// asks, the sentence for a user.
Outcome writeFailed(const QString &output, const char *step, QString *failure, const QString &reason = QString())
{
    const QString why = reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : reason;
    qCWarning(lcEngine).noquote() << QStringLiteral("cannot write %1 (%2): %3").arg(output, QLatin1String(step), why);
    if (failure)
        *failure = WriteFailure::text(QFileInfo(output).absolutePath(), why);
    return Outcome::WriteFailed;
}

// Writes the document into `file`, open at `temporary`; Written when libqpdf went through.
Outcome writeDocument(QPDF &pdf, FILE *file, const QByteArray &temporary, const QString &output,
                      const std::atomic<bool> *stopRequested, const Encryption &encryption, QString *failure)
{
    // Object streams are deflated by the writer itself, at the level set for the whole process.
    static const bool bestLevel = (Pl_Flate::setCompressionLevel(Z_BEST_COMPRESSION), true);
    Q_UNUSED(bestLevel);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputFile(temporary.constData(), file, false);
        if (encryption.copiedFrom)
            writer.copyEncryptionParameters(*encryption.copiedFrom);
        else if (encryption.dropped)
            writer.setPreserveEncryption(false);
        // PDF/A-1 is built on PDF 1.4, which has neither object streams nor cross-reference streams.
        writer.setObjectStreamMode(PdfAClaim::read(pdf).part == 1 ? qpdf_o_disable : qpdf_o_generate);
        // Streams were recompressed by the pass; everything else is copied byte for byte.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>(
            [stopRequested](int) {
                if (stopRaised(stopRequested))
                    throw Stopping();
            }));
        writer.write();
    } catch (const Stopping &) {
        return Outcome::Stopped;
    } catch (const QPDFSystemError &e) {
        // The file system refused the bytes: the folder is what the user can act on.
        return writeFailed(output, "writing", failure, QString::fromLocal8Bit(std::strerror(e.getErrno())));
    } catch (const QPDFExc &e) {
        // Objects are read lazily, so damage can first show while writing.
        if (e.getErrorCode() != qpdf_e_damaged_pdf)
            return writeFailed(output, "writing", nullptr, QString::fromStdString(e.what()));
        qCWarning(lcEngine).noquote() << QStringLiteral("cannot write %1: the document is damaged: %2")
                                             .arg(output, QString::fromStdString(e.what()));
        return Outcome::Damaged;
    } catch (const std::exception &e) {
        // libqpdf's own limits ("max object id is too high"): nothing a folder could change.
        return writeFailed(output, "writing", nullptr, QString::fromStdString(e.what()));
    } catch (...) {
        return writeFailed(output, "writing", nullptr, QStringLiteral("unknown error"));
    }
    return Outcome::Written;
}

// `output` is first created empty with O_EXCL, which claims the name without ever replacing a
// file; the document goes to a temporary file beside it, which takes its place once complete.
Outcome writeClaimed(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested,
                     const Encryption &encryption, QString *failure)
{
    CreatedFiles created;
    const QByteArray target = QFile::encodeName(output);
    const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0)
        return writeFailed(output, "creating it", failure);
    created.add(target);
    // The claimed file's mode is the umask's choice; the temporary file takes it over.
    struct stat claimed;
    const bool statted = ::fstat(claim, &claimed) == 0;
    ::close(claim);
    if (!statted)
        return writeFailed(output, "reading its mode", failure);

    // Named after the output, so that the working folder's clean-up at quit also finds it.
    QByteArray temporary = target + ".partial-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return writeFailed(output, "creating its temporary file", failure);
    created.add(temporary);
    std::unique_ptr<FILE, int (*)(FILE *)> file(::fdopen(fd, "wb"), &std::fclose);
    if (!file) {
        const Outcome outcome = writeFailed(output, "opening its temporary file", failure);
        ::close(fd);
        return outcome;
    }
    if (::fchmod(fd, claimed.st_mode & 0777) != 0)
        return writeFailed(output, "setting its mode", failure);

    const Outcome written = writeDocument(pdf, file.get(), temporary, output, stopRequested, encryption, failure);
    if (written != Outcome::Written)
        return written;

    // libqpdf ignores a failed flush at the end, so the stream's error flag has the last word.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get()) && ::fsync(fd) == 0;
    if (std::fclose(file.release()) != 0 || !flushed)
        return writeFailed(output, "flushing it", failure);
    if (stopRaised(stopRequested))
        return Outcome::Stopped;
    if (::rename(temporary.constData(), target.constData()) != 0)
        return writeFailed(output, "putting it in place", failure);
    created.keep();
    return Outcome::Written;
}

} // namespace

Outcome writeExclusively(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested,
                         QPDF *encryptionSource, QString *failure)
{
    return writeClaimed(pdf, output, stopRequested, {.copiedFrom = encryptionSource}, failure);
}

Outcome writeDecrypted(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested, QString *failure)
{
    return writeClaimed(pdf, output, stopRequested, {.dropped = true}, failure);
}

} // namespace LosslessPass
