/*
 * Runs the compression job on PDFs made on the spot and checks which copy it keeps, what it
 * reports when it keeps none, and what is left in its working folder. Sources are printed by
 * Ghostscript, then rewritten in place with libqpdf to add the one property a test is about;
 * results are read back with libqpdf and poppler. The sources stay in m_dir for the whole run, and
 * compressible.pdf there serves most tests. init() gives each row an empty m_folder to work in and
 * points Bundle at the built bundle again, so a script set by useFakeScript() lasts for one row.
 * Many tests first check their own premise, for instance that a planted file really is smaller
 * than the source, so that a failure points at the right side.
 */
#include "base/bundle.h"
#include "base/temporarynames.h"
#include "engine/fit/sizesearch.h"
#include "engine/job/candidatechoice.h"
#include "engine/job/compressionjob.h"
#include "engine/pdf/documentscripts.h"
#include "engine/pdf/pdfaclaim.h"
#include "fontfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <sys/stat.h>

namespace {

// PostScript pages of text; `shift` moves every letter along the alphabet, so the same layout
// carries other text.
QByteArray textPages(int pages, int linesPerPage, int shift = 0)
{
    const QByteArrayList fonts = {"Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"};
    QByteArray ps("%!PS\n");
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < linesPerPage; ++line) {
            // The text holds no parenthesis or backslash, so it can stand between ( and ) as a
            // PostScript string without escaping.
            QByteArray text = "Page " + QByteArray::number(page + 1) + " line "
                + QByteArray::number(line + 1) + ": the quick brown fox jumps over the lazy dog";
            for (char &c : text) {
                // Only lower-case letters move; the capital of "Page", the digits and the spaces
                // stay. With shift 7, "fox" becomes "mve": x is letter 23, 23 + 7 = 30, and 30 %
                // 26 = 4 gives e. The shift must not be negative, or the remainder could fall
                // before 'a'.
                if (c >= 'a' && c <= 'z')
                    c = char('a' + (c - 'a' + shift) % 26);
            }
            ps += "/" + fonts.at(line % fonts.size()) + " findfont 10 scalefont setfont 60 "
                + QByteArray::number(760 - line * 13) + " moveto (" + text + ") show\n";
        }
        // Each showpage ends one page, so the PDF has exactly `pages` of them, the number the
        // tests compare against.
        ps += "showpage\n";
    }
    return ps;
}

// Ghostscript's pdfwrite turns PostScript into a PDF.
bool writePostScriptPdf(const QString &path, const QByteArray &postScript,
                        const QStringList &options = {})
{
    // The PostScript goes beside the PDF under a name of its own and is removed once Ghostscript
    // is done, whether or not that worked.
    const QString psPath = path + QStringLiteral(".ps");
    if (!TestSupport::writeFile(psPath, postScript))
        return false;
    QProcess gs;
    // Ghostscript takes its arguments in order, so the caller's options have to come before the
    // input file to apply to it. Without -dNOPAUSE and -dBATCH it would wait for a key after each
    // page and for commands at the end.
    gs.start(QStringLiteral("gs"), QStringList{QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                               QStringLiteral("-dBATCH"),
                                               QStringLiteral("-sDEVICE=pdfwrite")}
                 + options + QStringList{QStringLiteral("-sOutputFile=") + path, psPath});
    // waitForFinished() is false after two minutes and also when gs could not be started; the exit
    // status is asked only after that, and a crash counts as failure just like a non-zero exit
    // code.
    const bool ok = gs.waitForFinished(120000) && gs.exitStatus() == QProcess::NormalExit
        && gs.exitCode() == 0;
    QFile::remove(psPath);
    return ok;
}

// Rewrites `path` in place with object streams: a compact source that Ghostscript writes larger.
void useObjectStreams(const QString &path)
{
    // libqpdf takes file names as bytes, so the name is passed in the encoding Qt uses for the
    // file system.
    const std::string name = QFile::encodeName(path).toStdString();
    const std::string temporary = name + ".tmp";
    {
        // libqpdf reads objects from the source as it needs them, also while writing. The output
        // therefore goes to a second file, and this block closes the source before it is replaced.
        QPDF pdf;
        pdf.processFile(name.c_str());
        QPDFWriter writer(pdf, temporary.c_str());
        // Packs objects that are not streams into compressed object streams. Ghostscript's plain
        // objects shrink this way without a change to the pages.
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    }
    // QFile::rename() does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(QString::fromStdString(temporary), path);
}

// Gives `path` an XMP stream of `bytes` that no compression makes smaller: a part that is not
// drawn and that no check counts, which every lossless copy keeps.
void addIncompressibleMetadata(const QString &path, int bytes)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const std::string temporary = name + ".tmp";
    {
        QPDF pdf;
        pdf.processFile(name.c_str());
        // A xorshift generator fills the stream with bytes that look random, which deflate cannot
        // shorten. The state starts at a fixed non-zero value, so the bytes are the same in each
        // run; from zero it would stay zero and the data would compress to almost nothing.
        std::string data(size_t(bytes), '\0');
        quint32 state = 2463534242u;
        for (char &c : data) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Keeps the low eight bits of the 32-bit state: one byte for each step.
            c = char(state);
        }
        QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, data);
        // The names mark the stream as the document's XMP metadata, although its bytes are no XML.
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        pdf.getRoot().replaceKey("/Metadata", metadata);
        QPDFWriter writer(pdf, temporary.c_str());
        // Without this the writer would compress the page contents too, and a source made from the
        // compressible document would lose the size that the job is meant to save.
        writer.setCompressStreams(false);
        writer.write();
    }
    QFile::remove(path);
    QFile::rename(QString::fromStdString(temporary), path);
}

// Gives `path` scripts of its own in the three places a document keeps them; with `namingAPage`,
// the opening script goes on to show the first page.
void addDocumentScripts(const QString &path, bool namingAPage)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const std::string temporary = name + ".tmp";
    {
        QPDF pdf;
        pdf.processFile(name.c_str());
        // Parses PDF syntax with `pdf` as the context for what it makes. The doubled backslashes
        // in the texts below end up as \( and \), which keep the parentheses inside a PDF string.
        const auto parse = [&](const std::string &text) { return QPDFObjectHandle::parse(&pdf, text); };
        QPDFObjectHandle root = pdf.getRoot();
        // First of three scripts: this one runs on opening, the others stand in the name tree and
        // under /AA. documentScriptsAreKept() counts on three, whether or not a page is named, as
        // the GoTo action below is no script.
        QPDFObjectHandle opening = pdf.makeIndirectObject(parse("<< /S /JavaScript /JS (this.print\\(\\);) >>"));
        if (namingAPage) {
            // The text cannot name the page's object, so null holds its place and is replaced by
            // the page itself. getKey() hands out the same array, not a copy, so setting its item
            // changes `show`.
            QPDFObjectHandle show = parse("<< /S /GoTo /D [null /Fit] >>");
            show.getKey("/D").setArrayItem(0, pdf.getAllPages().at(0));
            // /Next chains the GoTo behind the script, so whoever copies the script along with
            // what it refers to reaches a page and, through it, the page tree.
            opening.replaceKey("/Next", show);
        }
        root.replaceKey("/OpenAction", opening);
        // Replaces the whole /Names dictionary, with any named destinations in it. A source that
        // needs both would have to merge them.
        root.replaceKey("/Names", parse("<< /JavaScript << /Names [(init) << /S /JavaScript /JS (var ready = 1;) >>] >> >>"));
        root.replaceKey("/AA", parse("<< /WC << /S /JavaScript /JS (app.alert\\('bye'\\);) >> >>"));
        QPDFWriter writer(pdf, temporary.c_str());
        writer.setCompressStreams(false);
        writer.write();
    }
    QFile::remove(path);
    QFile::rename(QString::fromStdString(temporary), path);
}

// Makes `path` claim PDF/A of `part`, conformance B, with an output intent; a part 1 file is
// written as PDF 1.4 without object streams, as that part asks.
void claimPdfA(const QString &path, int part)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const std::string temporary = name + ".tmp";
    {
        QPDF pdf;
        pdf.processFile(name.c_str());
        // The claim is made of the two pdfaid properties, for instance part "1" and conformance
        // "B". The file is only marked this way; its pages and fonts stay as Ghostscript wrote
        // them.
        const std::string xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                                "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                                "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\""
            + std::to_string(part) + "\" pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
        QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, xmp);
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        pdf.getRoot().replaceKey("/Metadata", metadata);
        pdf.getRoot().replaceKey("/OutputIntents",
                                 QPDFObjectHandle::parse("[<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>]"));
        QPDFWriter writer(pdf, temporary.c_str());
        // Keeps the page contents uncompressed, so that there is something to save while the claim
        // is kept.
        writer.setCompressStreams(false);
        // Holds for part 2 as well, although that part permits object streams. When the copy kept
        // in pdfAClaimsStayTrue() has them, the job put them there.
        writer.setObjectStreamMode(qpdf_o_disable);
        // Forcing sets the version even where libqpdf would write a higher one; asking for a
        // minimum version could not bring the file down to 1.4.
        writer.forcePDFVersion(part == 1 ? "1.4" : "1.7");
        writer.write();
    }
    QFile::remove(path);
    QFile::rename(QString::fromStdString(temporary), path);
}

// Writes `from` to `to` with an attachment and an encryption that covers the attachment alone
// (/EFF; strings and streams /Identity), as mail programs make: a reader opens the pages without
// a password, a rewrite needs one. The attachment's bytes stand for its ciphertext.
void encryptAttachmentOnly(const QString &from, const QString &to)
{
    const std::string target = QFile::encodeName(to).toStdString();
    {
        // First pass: a plain file that already has the attachment, written in full before the
        // update is appended to it.
        QPDF pdf;
        pdf.processFile(QFile::encodeName(from).constData());
        // AES data in a PDF begins with a 16-byte initialisation vector, followed by whole 16-byte
        // blocks. 16 + 64 bytes have that shape, although nothing was ever encrypted.
        QPDFObjectHandle data = QPDFObjectHandle::newStream(&pdf, std::string(16 + 64, '\x5a'));
        data.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
        QPDFObjectHandle fileEntry = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Filespec /F (notes.txt) >>"));
        // The file entry leads to the stream through /EF /F. The stream is an object of its own,
        // so it is put in by handle and not as parsed text.
        fileEntry.replaceKey("/EF", QPDFObjectHandle::newDictionary());
        fileEntry.getKey("/EF").replaceKey("/F", data);
        // A name tree lists its keys and values in one flat array: the name first, then the file
        // entry.
        QPDFObjectHandle names = QPDFObjectHandle::newArray({QPDFObjectHandle::newString("notes.txt"), fileEntry});
        pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::parse("<< /EmbeddedFiles << >> >>"));
        pdf.getRoot().getKey("/Names").getKey("/EmbeddedFiles").replaceKey("/Names", names);
        QPDFWriter writer(pdf, target.c_str());
        // A static /ID makes libqpdf write the same bytes in each run.
        writer.setStaticID(true);
        // Without object streams the file ends in a plain cross-reference table and trailer, the
        // form in which the update below is written and to which its /Prev must lead.
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
    }
    // The encryption goes on as an incremental update.
    QPDF plain;
    // Opened again after writing, because the ID, the object count and the root's number are those
    // of the finished file.
    plain.processFile(target.c_str());
    const std::string id = plain.getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
    std::string key, owner, user, ownerKey, userKey, permissions;
    // Computes the password entries for V 5, R 6, a 32-byte key and permissions -4. The dictionary
    // below must state the same values: 32 bytes are its /Length 256. The file key itself is not
    // used afterwards, as no data is encrypted with it.
    QPDF::compute_encryption_parameters_V5("attachment secret", "owner secret", 5, 6, 32, -4, true, id, key, owner, user,
                                           ownerKey, userKey, permissions);
    // Writes binary values as hexadecimal strings: they may hold any byte, and <...> needs no
    // escaping.
    const auto hex = [](const std::string &bytes) { return "<" + QByteArray::fromStdString(bytes).toHex().toStdString() + ">"; };
    QByteArray bytes = TestSupport::readFile(to);
    // /Size is one more than the highest object number, so it is itself the first free number.
    // With /Size 20 the encryption dictionary becomes object 20 and the new trailer says 21.
    const int size = plain.getTrailer().getKey("/Size").getIntValueAsInt();
    // Takes the number between the last "startxref", nine characters long, and the end marker:
    // "\n1234\n%%EOF\n" gives "1234". That is where the existing cross-reference table starts.
    const QByteArray previous = bytes.mid(bytes.lastIndexOf("startxref") + 9).trimmed().split('\n').first();
    // The new object is appended, so its offset is the length of the file so far. This must be
    // taken before anything is added to `bytes`.
    const qsizetype offset = bytes.size();
    // /StmF and /StrF name the Identity filter, so pages and strings are read as they stand; only
    // embedded files go through StdCF, and /AuthEvent /EFOpen asks for the password only when one
    // of them is opened.
    const QByteArray encrypt = QByteArray::number(size) + " 0 obj\n<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O "
        + QByteArray::fromStdString(hex(owner) + " /U " + hex(user) + " /OE " + hex(ownerKey) + " /UE " + hex(userKey)
                                    + " /Perms " + hex(permissions))
        + " /CF << /StdCF << /CFM /AESV3 /AuthEvent /EFOpen /Length 32 >> >> /StmF /Identity /StrF /Identity"
          " /EFF /StdCF >>\nendobj\n";
    bytes += encrypt;
    const qsizetype xref = bytes.size();
    // A table entry is exactly 20 bytes: ten digits of offset, five of generation, the letter, and
    // a two-byte line end, here a space and a newline. An offset of 1234 is written 0000001234.
    // The section covers only the one new object.
    bytes += "xref\n" + QByteArray::number(size) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Prev leads back to the first table, where every other object is still found. /Encrypt in
    // this last trailer is what makes the document an encrypted one.
    bytes += "trailer\n<< /Size " + QByteArray::number(size + 1) + " /Root " + QByteArray::number(plain.getRoot().getObjectID())
        + " 0 R /Prev " + previous + " /Encrypt " + QByteArray::number(size) + " 0 R /ID ["
        + QByteArray::fromStdString(hex(id) + hex(id)) + "] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    TestSupport::writeFile(to, bytes);
}

// Adds named destinations held as bare arrays (/Names /Dests), outline items and link
// annotations that reach pages through them.
void addNamedDestinations(const QString &path, int count)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const std::string temporary = name + ".tmp";
    {
        QPDF pdf;
        pdf.processFile(name.c_str());
        QPDFObjectHandle root = pdf.getRoot();
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // A name tree has to be sorted by key, and the keys are added in the order of their
        // numbers. Up to ten entries that is also the order of the strings; "section.10" would
        // have to stand before "section.2", so keep `count` at ten or less.
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        QPDFObjectHandle previous;
        for (int i = 0; i < count; ++i) {
            // Destinations go round the pages: with six pages, entry 6 would lead to the first
            // page again.
            const QPDFObjectHandle page = pages.at(size_t(i) % pages.size()).getObjectHandle();
            const std::string key = "section." + std::to_string(i);
            QPDFObjectHandle destination = QPDFObjectHandle::newArray();
            destination.appendItem(page);
            destination.appendItem(QPDFObjectHandle::newName("/XYZ"));
            // The nulls stand for left, top and zoom and leave each of them as the viewer has it.
            destination.appendItem(QPDFObjectHandle::newNull());
            destination.appendItem(QPDFObjectHandle::newNull());
            destination.appendItem(QPDFObjectHandle::newNull());
            names.appendItem(QPDFObjectHandle::newString(key));
            // The tree's value is the bare array and not a dictionary with /D: the form these
            // tests are about.
            names.appendItem(pdf.makeIndirectObject(destination));

            QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Section " + std::to_string(i)));
            item.replaceKey("/Parent", outlines);
            // The item holds the name, not the page. If the name tree is lost on the way, the item
            // leads nowhere.
            item.replaceKey("/Dest", QPDFObjectHandle::newString(key));
            // Outline items form a chain linked both ways. Handles refer to the same object, so
            // adding /Next to `previous` changes the item already in the chain.
            if (previous.isInitialized()) {
                item.replaceKey("/Prev", previous);
                previous.replaceKey("/Next", item);
            } else {
                outlines.replaceKey("/First", item);
            }
            // Overwritten in each turn, so that after the loop it names the last item.
            outlines.replaceKey("/Last", item);
            previous = item;

            QPDFObjectHandle link = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Link /Rect [50 50 200 80] /Border [0 0 0] >>"));
            link.replaceKey("/Dest", QPDFObjectHandle::newString(key));
            // All links sit on the first page, whatever page they lead to, so finding them again
            // needs that page alone to keep its annotations.
            QPDFObjectHandle firstPage = pages.front().getObjectHandle();
            if (!firstPage.hasKey("/Annots"))
                firstPage.replaceKey("/Annots", QPDFObjectHandle::newArray());
            firstPage.getKey("/Annots").appendItem(link);
        }
        // A positive /Count says that the items are shown open; as the outline has one level, it
        // is simply the number of items.
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        // The tree is a single node holding all names, so it needs neither children nor limits.
        QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
        tree.replaceKey("/Names", names);
        QPDFObjectHandle nameDictionary = QPDFObjectHandle::newDictionary();
        nameDictionary.replaceKey("/Dests", pdf.makeIndirectObject(tree));
        root.replaceKey("/Names", nameDictionary);
        root.replaceKey("/Outlines", outlines);
        QPDFWriter writer(pdf, temporary.c_str());
        writer.write();
    }
    QFile::remove(path);
    QFile::rename(QString::fromStdString(temporary), path);
}

// Both counts are compared with the number that addNamedDestinations() put in.
struct Structure
{
    int outlines = 0;
    int links = 0;
};

// Outline items and link annotations that still reach a page.
Structure resolvedStructure(const QString &path)
{
    Structure structure;
    QPDF pdf;
    // Keeps libqpdf's warnings out of the test output; an error it cannot get over still throws.
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFOutlineDocumentHelper outlines(pdf);
    // By hand: libqpdf does not unwrap a named destination held as << /D [...] >>.
    const auto reachesPage = [&](QPDFObjectHandle destination) {
        // A string is looked up in the name tree, a name in the old /Dests dictionary. If nothing
        // is found, the result is no array and the destination does not count.
        if (destination.isString() || destination.isName())
            destination = outlines.resolveNamedDest(destination);
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        // A destination may survive while its page does not, so the first array item has to be a
        // page object and not just be there.
        return destination.isArray() && destination.getArrayNItems() > 0
            && destination.getArrayItem(0).isPageObject();
    };
    // Adds 1 or 0 for each item. Only the top level is visited, which is where
    // addNamedDestinations() puts all of its items.
    for (QPDFOutlineObjectHelper &item : outlines.getTopLevelOutlines())
        structure.outlines += reachesPage(item.getDest());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // A link counts only by its /Dest. One that leads on through an action in /A would be
        // taken as lost.
        for (QPDFAnnotationObjectHelper &annotation : page.getAnnotations("/Link"))
            structure.links += reachesPage(annotation.getObjectHandle().getKey("/Dest"));
    }
    return structure;
}

// The default, no pages and no text, also stands for a file that could not be opened.
struct Reading
{
    int pages = 0;
    std::string text;
};

// Reads the page count and the text of all pages in one string, as poppler sees them, so two
// documents can be compared by what a reader gets.
Reading readPdf(const QString &path)
{
    // load_from_file() hands over ownership of a raw pointer, which is null for a file poppler
    // cannot open.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    // A document that wants a password is treated like an unreadable one: zero pages make the
    // comparison fail and nothing is read through a null pointer.
    if (!document || document->is_locked())
        return {};
    Reading reading{document->pages(), {}};
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        const std::vector<char> utf8 = page->text().to_utf8();
        // The converted text is a plain vector of bytes with its own length, so it is appended by
        // range and not as a C string.
        reading.text.append(utf8.begin(), utf8.end());
    }
    return reading;
}

// The lines a job logs in its own category, below debug; every message still reaches the test's
// own output.
struct JobLog
{
    // With `debug`, the job's debug lines are collected too.
    explicit JobLog(bool debug = false)
    {
        // The handler is a bare function pointer and reaches its target only through statics, so
        // no more than one JobLog may exist at a time. They are set before the handler is
        // installed, as a message may arrive right afterwards.
        s_lines = &lines;
        s_debug = debug;
        if (debug)
            QLoggingCategory::setFilterRules(QStringLiteral("brimlow.engine.job.debug=true"));
        s_previous = qInstallMessageHandler(collect);
    }
    ~JobLog()
    {
        // Taken down in reverse: the handler goes first, so that no message finds s_lines cleared
        // or pointing to a list that is gone.
        qInstallMessageHandler(s_previous);
        if (s_debug)
            QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    // A copy would take down the handler a second time, while s_lines points to the lines of the
    // first object.
    JobLog(const JobLog &) = delete;
    JobLog &operator=(const JobLog &) = delete;

    // Type and text of each message, in the order of arrival.
    QList<QPair<QtMsgType, QString>> lines;

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // The category is compared by its exact name, so lines of other categories, and of
        // sub-categories, are not collected.
        if (s_lines && (s_debug || type != QtDebugMsg) && qstrcmp(context.category, "brimlow.engine.job") == 0)
            s_lines->append({type, text});
        s_previous(type, context, text);
    }
    static inline QList<QPair<QtMsgType, QString>> *s_lines = nullptr;
    static inline bool s_debug = false;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// The compression job with the real Ghostscript and libqpdf; fake scripts only where Ghostscript
// cannot be made to misbehave on purpose.
class TestCompressionJob : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before everything, and init() and cleanup() around each
    // data row. Each slot ending in _data fills the table for the slot of the same name without
    // it.
    void initTestCase();
    void init();
    void cleanup();

    void choice_data();
    void choice();
    void outputNames_data();
    void outputNames();
    void temporaryNamesAreTheJobsNames();

    void documentGhostscriptGrowsIsReducedLosslessly();
    void compressibleDocumentIsReduced_data();
    void compressibleDocumentIsReduced();
    void bareNamedDestinationsKeepOutlinesAndLinks_data();
    void bareNamedDestinationsKeepOutlinesAndLinks();
    void ghostscriptReadsThePreparedCopyOnlyWhenItWrapped_data();
    void ghostscriptReadsThePreparedCopyOnlyWhenItWrapped();
    void passOverGhostscriptIsSkippedWhenItCannotWin_data();
    void passOverGhostscriptIsSkippedWhenItCannotWin();
    void ghostscriptIsStoppedOnceItCannotWin_data();
    void ghostscriptIsStoppedOnceItCannotWin();
    void smallGhostscriptCopyWrittenFastIsKept();
    void documentScriptsAreKept_data();
    void documentScriptsAreKept();
    void pdfAClaimsStayTrue_data();
    void pdfAClaimsStayTrue();
    void endlessGhostscriptIsStoppedAtItsTimeLimit_data();
    void endlessGhostscriptIsStoppedAtItsTimeLimit();
    void partsThatAreNotDrawn_data();
    void partsThatAreNotDrawn();
    void privateDataOfOtherApplications_data();
    void privateDataOfOtherApplications();
    void wholeFontsAreSubsetAndChecked_data();
    void wholeFontsAreSubsetAndChecked();
    void repairedSourcesAreJudgedByEveryPage_data();
    void repairedSourcesAreJudgedByEveryPage();
    void unfaithfulGhostscriptOutputIsRefused_data();
    void unfaithfulGhostscriptOutputIsRefused();
    void unreadableSources_data();
    void unreadableSources();
    void missingGhostscript_data();
    void missingGhostscript();
    void stoppedJobLeavesNothing_data();
    void stoppedJobLeavesNothing();
    void whyNothingWasKeptIsLoggedOnce_data();
    void whyNothingWasKeptIsLoggedOnce();
    void sourceSwappedDuringTheJob_data();
    void sourceSwappedDuringTheJob();
    void resultsThatCannotBeWrittenSaySo_data();
    void resultsThatCannotBeWrittenSaySo();

private:
    // Builds the request that most tests run as it is; a test that needs a time limit, another
    // folder or a check of every candidate changes the returned copy.
    CompressionRequest request(const QString &source, bool automatic = true) const;
    void useFakeScript(const QByteArray &body);
    QStringList folderEntries() const;

    // Removed with the test object. Sources that are costly to make are kept here and used again
    // by later rows.
    QTemporaryDir m_dir;
    // The job's working folder for the current row. Job sources are kept outside it, so whatever
    // is found here after a run was left by the job.
    QString m_folder;
    QString m_compressible; // uncompressed pages: everything makes it smaller
    // Counts fake bundles, so that each script gets a folder of its own.
    int m_bundles = 0;
};

void TestCompressionJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_compressible = m_dir.filePath(QStringLiteral("compressible.pdf"));
    // Three pages of 50 lines: the page counts of 3 in the tests below come from here. Ghostscript
    // is told not to compress the page contents.
    QVERIFY(writePostScriptPdf(m_compressible, textPages(3, 50), {QStringLiteral("-dCompressPages=false")}));
}

void TestCompressionJob::init()
{
    // Bundle's folder is set for the whole process, so a fake one from the row before has to be
    // replaced here.
    TestSupport::useBuiltBundle();
    // Without data rows the tag is empty. In an output file name Ghostscript takes a percent sign
    // as the start of a page-number format; the underscore keeps it out of the path. A slash
    // stays: the tag "PDF/A-1b, automatic" gives a folder "A-1b, automatic" inside "work PDF".
    m_folder = m_dir.filePath(QStringLiteral("work %1").arg(QTest::currentDataTag()).replace(QLatin1Char('%'), QLatin1Char('_')));
    // Several tests have rows with the same tag, such as "automatic", and so share a path. Each
    // must start with an empty folder, or the job would choose another output name than
    // output.pdf.
    QDir(m_folder).removeRecursively();
    // mkpath() also makes the parent folders, which a tag with a slash needs.
    QVERIFY(QDir().mkpath(m_folder));
}

void TestCompressionJob::cleanup()
{
    // Removes what a failed row left as well, since Qt Test calls cleanup() after a failure too.
    QDir(m_folder).removeRecursively();
}

CompressionRequest TestCompressionJob::request(const QString &source, bool automatic) const
{
    CompressionRequest request;
    request.source = source;
    request.workingFolder = m_folder;
    // The page size is a US Letter page in points.
    request.pageWidth = 612;
    request.pageHeight = 792;
    // Ebook stands for the fixed sizes in general: with it the lossless copy alone is never a
    // result, while Automatic may keep it.
    request.settings = {automatic ? Quality::Automatic : Quality::Ebook, 0.5};
    return request;
}

void TestCompressionJob::useFakeScript(const QByteArray &body)
{
    // The counter goes up with each call, so a second script never lands in the folder of the
    // first.
    const QString bundle = m_dir.filePath(QStringLiteral("fake bundle %1").arg(++m_bundles));
    QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
    // The loop leaves the last argument in $out and the one before it in $in, whatever options
    // come first. For "-x a.pdf b.pdf" the pairs are ("", -x), (-x, a.pdf) and (a.pdf, b.pdf). The
    // body can then use both by name.
    QVERIFY(!TestSupport::writeScript(bundle + QStringLiteral("/Contents/Resources/ps2pdfwr"),
                                      "#!/bin/sh\nfor a; do in=$out; out=$a; done\n" + body + "\n")
                 .isEmpty());
    // From here on the job finds this script in place of the real one, until init() sets the built
    // bundle again.
    Bundle::setFolder(bundle);
}

QStringList TestCompressionJob::folderEntries() const
{
    // Lists folders and hidden files too, so that a forgotten temporary folder shows up as well as
    // a forgotten PDF.
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestCompressionJob::choice_data()
{
    using K = CandidateKind;
    QTest::addColumn<QList<Candidate>>("candidates");
    QTest::addColumn<QList<bool>>("faithful");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<FailureReason>("ghostscript");
    QTest::addColumn<int>("winner");
    QTest::addColumn<FailureReason>("reason");
    // An index is the position in `candidates`. An empty list means that the choice was made by
    // size and reason alone, without opening a copy.
    QTest::addColumn<QList<int>>("checked"); // which candidates were checked, in order

    const FailureReason ran = FailureReason::None;
    // All three are smaller than the source, which choice() takes as 1000. Their sizes fall along
    // the list, so trying the smallest first means the order 2, 1, 0.
    const QList<Candidate> three = {{K::Prepared, 900}, {K::Ghostscript, 800}, {K::GhostscriptPassed, 700}};
    // Index 2, at 700, passes at once, and the others are not checked at all: each check costs a
    // comparison of documents.
    QTest::newRow("smallest faithful wins") << three << QList<bool>{true, true, true} << true << ran
                                            << 2 << FailureReason::None << QList<int>{2};
    // 700 and 800 fail their check, so the turn comes to the prepared copy at 900.
    QTest::newRow("unfaithful smallest gives way") << three << QList<bool>{true, false, false} << true
                                                   << ran << 0 << FailureReason::None
                                                   << QList<int>{2, 1, 0};
    // With a fixed size the prepared copy is not asked, although it is faithful and smaller. Both
    // Ghostscript copies were smaller but failed, hence NotFaithful.
    QTest::newRow("fixed size: prepared copy cannot win")
        << three << QList<bool>{true, false, false} << false << ran << -1
        << FailureReason::NotFaithful << QList<int>{2, 1};
    // The prepared copy is by far the smallest at 500 but is passed over; of the two others 700
    // beats 710, so the pass over Ghostscript's copy brought nothing.
    QTest::newRow("fixed size: Ghostscript's own output when the pass does not help")
        << QList<Candidate>{{K::Prepared, 500}, {K::Ghostscript, 700}, {K::GhostscriptPassed, 710}}
        << QList<bool>{true, true, true} << false << ran << 1 << FailureReason::None << QList<int>{1};
    // Both Ghostscript copies are larger than 1000. The prepared copy at 900 is still checked,
    // because the reason tells the user that Automatic would help, and that has to be true.
    QTest::newRow("fixed size: only the lossless way is smaller")
        << QList<Candidate>{{K::Prepared, 900}, {K::Ghostscript, 1300}, {K::GhostscriptPassed, 1250}}
        << QList<bool>{true, true, true} << false << ran << -1 << FailureReason::OnlyAutomaticSmaller
        << QList<int>{0};
    // Here that check fails, so the reason must not point to Automatic and falls back to
    // NotSmaller.
    QTest::newRow("fixed size: the lossless way is smaller but not faithful")
        << QList<Candidate>{{K::Prepared, 900}, {K::GhostscriptPassed, 1250}} << QList<bool>{false, true}
        << false << ran << -1 << FailureReason::NotSmaller << QList<int>{0};
    QTest::newRow("nothing smaller") << QList<Candidate>{{K::Prepared, 1000}, {K::GhostscriptPassed, 1200}}
                                     << QList<bool>{true, true} << true << ran << -1
                                     << FailureReason::NotSmaller << QList<int>{};
    // 1000 against 1000: a copy has to be strictly smaller to be worth keeping, and one that is
    // not is never checked.
    QTest::newRow("equal size is not smaller") << QList<Candidate>{{K::Prepared, 1000}}
                                               << QList<bool>{true} << true << ran << -1
                                               << FailureReason::NotSmaller << QList<int>{};
    // The only copy below 1000 is the garbled one at 400. The reason is NotFaithful and not
    // NotSmaller, since a smaller copy did exist.
    QTest::newRow("smaller but garbled, faithful one larger than the source")
        << QList<Candidate>{{K::Prepared, 1100}, {K::GhostscriptPassed, 400}} << QList<bool>{true, false}
        << true << ran << -1 << FailureReason::NotFaithful << QList<int>{1};
    QTest::newRow("Ghostscript missing, prepared copy wins") << QList<Candidate>{{K::Prepared, 900}}
                                                             << QList<bool>{true} << true
                                                             << FailureReason::GhostscriptMissing << 0
                                                             << FailureReason::None << QList<int>{0};
    // Nothing is smaller, but Ghostscript never had its turn, so its absence is the reason given.
    QTest::newRow("Ghostscript missing, nothing smaller")
        << QList<Candidate>{{K::Prepared, 1000}} << QList<bool>{true} << true << FailureReason::GhostscriptMissing
        << -1 << FailureReason::GhostscriptMissing << QList<int>{};
    // The prepared copy would be smaller, yet a fixed size needs Ghostscript: the missing program
    // is named and nothing is checked.
    QTest::newRow("Ghostscript missing, fixed size") << QList<Candidate>{{K::Prepared, 900}}
                                                     << QList<bool>{true} << false
                                                     << FailureReason::GhostscriptMissing << -1
                                                     << FailureReason::GhostscriptMissing << QList<int>{};
    QTest::newRow("Ghostscript failed, no candidate") << QList<Candidate>{} << QList<bool>{} << true
                                                      << FailureReason::GhostscriptFailed << -1
                                                      << FailureReason::GhostscriptFailed << QList<int>{};
    // A failure to write outranks NotSmaller in the same way, as it is something the user can
    // change.
    QTest::newRow("Ghostscript could not write, nothing smaller")
        << QList<Candidate>{{K::Prepared, 1000}} << QList<bool>{true} << true << FailureReason::CannotWrite
        << -1 << FailureReason::CannotWrite << QList<int>{};
    // The reason Ghostscript failed for is dropped as soon as another copy wins.
    QTest::newRow("Ghostscript could not write, prepared copy wins")
        << QList<Candidate>{{K::Prepared, 900}} << QList<bool>{true} << true << FailureReason::CannotWrite
        << 0 << FailureReason::None << QList<int>{0};
    // A stop comes before everything: three faithful and smaller copies are neither checked nor
    // chosen.
    QTest::newRow("stopped") << three << QList<bool>{true, true, true} << true << FailureReason::Stopped
                             << -1 << FailureReason::Stopped << QList<int>{};
}

void TestCompressionJob::choice()
{
    QFETCH(QList<Candidate>, candidates);
    QFETCH(QList<bool>, faithful);
    QFETCH(bool, automatic);
    QFETCH(FailureReason, ghostscript);
    QFETCH(int, winner);
    QFETCH(FailureReason, reason);
    QFETCH(QList<int>, checked);

    // Records each index the choice asks about, which shows both the order and that it asks no
    // more than it needs.
    QList<int> asked;
    // 1000 is the size of the source that all rows are written for. The answer is looked up in the
    // row, so no file is opened.
    const Choice choice = chooseCandidate(candidates, 1000, automatic, ghostscript, [&](int index) {
        asked.append(index);
        return faithful.at(index);
    });
    QCOMPARE(choice.winner, winner);
    QCOMPARE(choice.reason, reason);
    QCOMPARE(asked, checked);
}

void TestCompressionJob::outputNames_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("inUse");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringLiteral("output.pdf");
    QTest::newRow("numbered after output.pdf")
        << QStringList{QStringLiteral("output.pdf"), QStringLiteral("output0.pdf")} << QStringList{}
        << QStringLiteral("output1.pdf");
    // The lowest free number is taken, not the one after the highest: with output.pdf and
    // output1.pdf there, output0.pdf is next.
    QTest::newRow("a freed name is reused")
        << QStringList{QStringLiteral("output.pdf"), QStringLiteral("output1.pdf")} << QStringList{}
        << QStringLiteral("output0.pdf");
    // A failed record's removed output must never be handed to the next document.
    QTest::newRow("a name a record points at is skipped")
        << QStringList{} << QStringList{QStringLiteral("output.pdf"), QStringLiteral("output0.pdf")}
        << QStringLiteral("output1.pdf");
    // output.pdf itself is free here, but a job of that name would write its own
    // output.ghostscript.pdf over the file.
    QTest::newRow("a leftover intermediate occupies its name")
        << QStringList{QStringLiteral("output.ghostscript.pdf")} << QStringList{}
        << QStringLiteral("output0.pdf");
}

void TestCompressionJob::outputNames()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, inUse);
    QFETCH(QString, expected);

    // Only the presence of the names matters, so one byte of content will do.
    for (const QString &name : present)
        QVERIFY(TestSupport::writeFile(m_folder + QLatin1Char('/') + name, "x"));
    // The names in use are full paths and need no file behind them, as the row with an empty
    // folder shows.
    QSet<QString> outputsInUse;
    for (const QString &name : inUse)
        outputsInUse.insert(m_folder + QLatin1Char('/') + name);
    QCOMPARE(CompressionJob::chooseOutputPath(m_folder, outputsInUse), m_folder + QLatin1Char('/') + expected);
}

void TestCompressionJob::temporaryNamesAreTheJobsNames()
{
    // Every file a job of output3.pdf writes, named as the job names it: the clean-ups after a
    // killed run know each one, and the list holds no other.
    const QString output = m_folder + QStringLiteral("/output3.pdf");
    // stepPath() takes the output path without its ending, so the four characters of ".pdf" are
    // cut off first.
    QStringList written{SizeSearch::stepPath(output.chopped(4)), CompressionJob::unlockedPath(output)};
    for (const CandidateKind kind : {CandidateKind::None, CandidateKind::Prepared, CandidateKind::Ghostscript,
                                     CandidateKind::GhostscriptPassed, CandidateKind::ImagesOptimized,
                                     CandidateKind::SizeFitted})
        written.append(CompressionJob::intermediatePath(output, kind));
    QStringList suffixes;
    for (const QString &path : std::as_const(written)) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(TemporaryNames::isOutput(name), qPrintable(name));
        QVERIFY2(name.startsWith(QStringLiteral("output3")) && name.endsWith(QStringLiteral(".pdf")), qPrintable(name));
        // "output3" has seven characters and ".pdf" four: "output3.prepared.pdf" leaves
        // ".prepared".
        suffixes.append(name.mid(7).chopped(4));
    }
    // Both lists are sorted, as only their content is compared. A suffix that is missing, left
    // over or given twice on either side fails the test; a new intermediate file therefore has to
    // be added to TemporaryNames and to `written`.
    suffixes.sort();
    QStringList listed = TemporaryNames::outputSuffixes();
    listed.sort();
    QCOMPARE(suffixes, listed);

    // And each name of the list holds its number: no job takes it while that file is there.
    for (const QString &suffix : TemporaryNames::outputSuffixes()) {
        const QString left = m_folder + QStringLiteral("/output") + suffix + QStringLiteral(".pdf");
        QVERIFY(TestSupport::writeFile(left, "x"));
        QCOMPARE(CompressionJob::chooseOutputPath(m_folder, {}), m_folder + QStringLiteral("/output0.pdf"));
        // Removed before the next turn, so that each suffix is shown to block the name on its own.
        QVERIFY(QFile::remove(left));
    }
}

void TestCompressionJob::documentGhostscriptGrowsIsReducedLosslessly()
{
    // Many pages of text in several fonts, with object streams: Ghostscript writes it larger.
    const QString source = m_dir.filePath(QStringLiteral("compact text.pdf"));
    // 40 pages of 55 lines, so that there are many small objects for the object streams to pack.
    QVERIFY(writePostScriptPdf(source, textPages(40, 55)));
    useObjectStreams(source);
    const Reading before = readPdf(source);

    CompressionJob job(request(source));
    QString chosen;
    // Catches the path as it is announced during the run, to be compared with the one in the
    // result.
    job.outputChosen = [&](const QString &path) { chosen = path; };
    const CompressionResult result = job.run();

    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::Prepared);
    QCOMPARE(result.outputPath, m_folder + QStringLiteral("/output.pdf"));
    QCOMPARE(chosen, result.outputPath);
    QVERIFY(result.outputSize < QFileInfo(source).size());
    // The copies that lost are reported too, so the size Ghostscript reached can be looked up
    // although its file is gone.
    const auto ghostscript = std::find_if(result.candidates.cbegin(), result.candidates.cend(),
                                          [](const CandidateReport &c) { return c.kind == CandidateKind::Ghostscript; });
    QVERIFY(ghostscript != result.candidates.cend());
    // Checks the premise: should Ghostscript come to write this text smaller, the message says so
    // and the win of the lossless copy is not in doubt.
    QVERIFY2(ghostscript->size > QFileInfo(source).size(), "Ghostscript was expected to grow this document");

    const Reading after = readPdf(result.outputPath);
    QCOMPARE(after.pages, 40);
    QCOMPARE(after.text, before.text);
    // The intermediate copies and the job's temporary folder are gone, and the output has its
    // plain name.
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("output.pdf")});
}

void TestCompressionJob::compressibleDocumentIsReduced_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic") << true;
    QTest::newRow("fixed size") << false;
}

void TestCompressionJob::compressibleDocumentIsReduced()
{
    QFETCH(bool, automatic);
    // Kept in memory to show afterwards that the job did not touch its source.
    const QByteArray sourceBytes = TestSupport::readFile(m_compressible);

    const CompressionResult result = CompressionJob(request(m_compressible, automatic)).run();

    QCOMPARE(result.reason, FailureReason::None);
    // With a fixed size a lossless copy must not pass for Ghostscript's result. In Automatic
    // either may win, so nothing is asked there.
    if (!automatic)
        QVERIFY(result.winner != CandidateKind::Prepared);
    QVERIFY(result.outputSize < sourceBytes.size());
    QCOMPARE(QFileInfo(result.outputPath).size(), result.outputSize);
    QCOMPARE(readPdf(result.outputPath).pages, 3);
    QCOMPARE(TestSupport::readFile(m_compressible), sourceBytes);
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("output.pdf")});
}

void TestCompressionJob::bareNamedDestinationsKeepOutlinesAndLinks_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic") << true;
    // Here only Ghostscript's way can win: it must have kept them.
    QTest::newRow("fixed size") << false;
}

void TestCompressionJob::bareNamedDestinationsKeepOutlinesAndLinks()
{
    QFETCH(bool, automatic);
    const QString source = m_dir.filePath(QStringLiteral("named destinations.pdf"));
    // Made by the first row and used again by the second; m_dir outlives both.
    if (!QFileInfo::exists(source)) {
        QVERIFY(writePostScriptPdf(source, textPages(6, 50), {QStringLiteral("-dCompressPages=false")}));
        addNamedDestinations(source, 6);
    }
    // Makes sure the source has all six of each, so that a loss found later is the job's doing.
    QCOMPARE(resolvedStructure(source).outlines, 6);
    QCOMPARE(resolvedStructure(source).links, 6);

    const CompressionResult result = CompressionJob(request(source, automatic)).run();

    QCOMPARE(result.reason, FailureReason::None);
    if (!automatic)
        QVERIFY(result.winner != CandidateKind::Prepared);
    const Structure kept = resolvedStructure(result.outputPath);
    QCOMPARE(kept.outlines, 6);
    QCOMPARE(kept.links, 6);
}

void TestCompressionJob::ghostscriptReadsThePreparedCopyOnlyWhenItWrapped_data()
{
    QTest::addColumn<bool>("namedDestinations");
    // Ghostscript reads the source faster than a copy with object streams, to the same result.
    QTest::newRow("nothing to wrap") << false;
    QTest::newRow("bare named destinations") << true;
}

void TestCompressionJob::ghostscriptReadsThePreparedCopyOnlyWhenItWrapped()
{
    QFETCH(bool, namedDestinations);
    const QString source = m_dir.filePath(QStringLiteral("read by Ghostscript.pdf"));
    QFile::remove(source);
    // QFile::copy() does not overwrite, hence the removal above. The copy is needed as the named
    // destinations are written into the file itself.
    QVERIFY(QFile::copy(m_compressible, source));
    if (namedDestinations)
        addNamedDestinations(source, 3);
    const QString seen = m_dir.filePath(QStringLiteral("input seen"));
    const QString read = m_dir.filePath(QStringLiteral("input read"));
    // Notes the name under which the input arrived and its bytes, then passes the input on as the
    // output, so that the job can go on. The notes lie in m_dir and outlive the job's own files.
    useFakeScript("printf '%s' \"$in\" > '" + QFile::encodeName(seen) + "'\ncat \"$in\" > '"
                  + QFile::encodeName(read) + "'\ncp \"$in\" \"$out\"");

    CompressionJob(request(source)).run();

    // The source reaches Ghostscript as the descriptor the job opened, never by its name.
    const QString input = QString::fromUtf8(TestSupport::readFile(seen));
    // The prepared copy is removed by the end of the job, so its name is all that can be compared.
    // A descriptor's name says nothing about its file, so there the bytes are compared.
    if (namedDestinations) {
        QCOMPARE(input, m_folder + QStringLiteral("/output.prepared.pdf"));
    } else {
        QVERIFY2(input.startsWith(QStringLiteral("/dev/fd/")), qPrintable(input));
        QCOMPARE(TestSupport::readFile(read), TestSupport::readFile(source));
    }
}

void TestCompressionJob::passOverGhostscriptIsSkippedWhenItCannotWin_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("farLarger");
    QTest::addColumn<bool>("passed");
    // Far more than 1.5 times the source and the prepared copy: no pass can bring it below them.
    QTest::newRow("automatic, far larger") << true << true << false;
    QTest::newRow("fixed size, far larger") << false << true << false;
    QTest::newRow("automatic, the source's size") << true << false << true;
    QTest::newRow("fixed size, the source's size") << false << false << true;
}

void TestCompressionJob::passOverGhostscriptIsSkippedWhenItCannotWin()
{
    QFETCH(bool, automatic);
    QFETCH(bool, farLarger);
    QFETCH(bool, passed);
    const QString source = m_dir.filePath(QStringLiteral("compact.pdf"));
    if (!QFileInfo::exists(source)) {
        // Default options compress the pages, and the object streams make the file smaller still:
        // against this source the uncompressed document counts as far larger.
        QVERIFY(writePostScriptPdf(source, textPages(3, 50)));
        useObjectStreams(source);
    }
    // Both files hold the same 3 pages of 50 lines, so they differ in size but not in what they
    // show. The other rows use a copy of the source, which is exactly its size and leaves the pass
    // a chance.
    const QString ghostscriptWrites = farLarger ? m_compressible : m_dir.filePath(QStringLiteral("compact-copy.pdf"));
    if (!farLarger && !QFileInfo::exists(ghostscriptWrites))
        QVERIFY(QFile::copy(source, ghostscriptWrites));
    useFakeScript("cp '" + QFile::encodeName(ghostscriptWrites) + "' \"$out\"");

    const CompressionResult result = CompressionJob(request(source, automatic)).run();

    QList<CandidateKind> kinds;
    for (const CandidateReport &candidate : result.candidates)
        kinds.append(candidate.kind);
    // A report with this kind exists only if the pass over Ghostscript's copy was made.
    QCOMPARE(kinds.contains(CandidateKind::GhostscriptPassed), passed);
    QVERIFY(kinds.contains(CandidateKind::Ghostscript));
    // Which copy wins, if any, is left open; either way at most the output may remain.
    QVERIFY(folderEntries().size() <= 1);
}

void TestCompressionJob::ghostscriptIsStoppedOnceItCannotWin_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<double>("sourcesWritten"); // how much Ghostscript writes, in source sizes
    QTest::addColumn<bool>("hangs");            // then waits for ever instead of exiting
    QTest::addColumn<QStringList>("against"); // what the log may name as the size beaten; none: not stopped

    const QString source = QStringLiteral("the source");
    const QString prepared = QStringLiteral("the prepared copy");
    // Over 1.5 times the source from the start: stopped then, or once the prepared copy was judged.
    QTest::newRow("automatic, past the source") << true << 3.0 << true << QStringList{source, prepared};
    // Below 1.5 times the source, but the prepared copy, written meanwhile, is far smaller.
    QTest::newRow("automatic, past the smallest faithful copy") << true << 1.2 << true << QStringList{prepared};
    // Ghostscript's copy is the product of a fixed-size mode: never stopped for its size.
    QTest::newRow("fixed size, runs to its end") << false << 3.0 << false << QStringList{};
}

void TestCompressionJob::ghostscriptIsStoppedOnceItCannotWin()
{
    QFETCH(bool, automatic);
    QFETCH(double, sourcesWritten);
    QFETCH(bool, hangs);
    QFETCH(QStringList, against);
    const qint64 sourceSize = QFileInfo(m_compressible).size();
    // Whole pieces of 4096 bytes, rounded up past the aim: for a source of 20000 bytes and a
    // factor of 3.0, 60000 / 4096 gives 14, and one more makes 15 pieces or 61440 bytes.
    const qint64 chunks = qint64(sourcesWritten * double(sourceSize)) / 4096 + 1;
    // Written slowly, a piece at a time, as Ghostscript writes its pages.
    useFakeScript("n=0\nwhile [ $n -lt " + QByteArray::number(chunks)
                  + " ]; do head -c 4096 /dev/zero >> \"$out\"; n=$((n+1)); sleep 0.01; done\n"
                  + (hangs ? "sleep 600 &\nwait" : ""));
    // The line that gives the reason for the stop is a debug message, so those are collected as
    // well.
    JobLog log(true);

    const CompressionResult result = CompressionJob(request(m_compressible, automatic)).run();

    const auto ghostscript = std::find_if(result.candidates.cbegin(), result.candidates.cend(),
                                          [](const CandidateReport &c) { return c.kind == CandidateKind::Ghostscript; });
    QVERIFY(ghostscript != result.candidates.cend());
    // The row expects a stop exactly when it names a size that may be beaten.
    QCOMPARE(ghostscript->outgrown, !against.isEmpty());
    const QStringList files = folderEntries();
    // The files are looked for by parts of their names: Ghostscript's copy and the job's temporary
    // folder, both of which must go even after a stop in mid-writing.
    QVERIFY2(files.filter(QStringLiteral("ghostscript")).isEmpty() && files.filter(QStringLiteral("job-")).isEmpty(),
             qPrintable(files.join(QLatin1Char(' '))));
    if (against.isEmpty()) {
        // Not stopped, so the reported size is all that the script wrote. The zeros it wrote are
        // no PDF, so nothing is asked about the rest of the result.
        QCOMPARE(ghostscript->size, chunks * 4096);
        return;
    }
    // The job goes on as if Ghostscript's copy were larger: the lossless copy is kept.
    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::Prepared);
    QCOMPARE(files, QStringList{QStringLiteral("output.pdf")});
    // Ghostscript's report comes last in the list, after those of the lossless way that ran beside
    // it.
    QCOMPARE(&*ghostscript, &result.candidates.constLast());
    QVERIFY(ghostscript->size <= chunks * 4096);
    // A copy that was stopped is incomplete, so no pass may be made over it.
    QVERIFY(std::none_of(result.candidates.cbegin(), result.candidates.cend(),
                         [](const CandidateReport &c) { return c.kind == CandidateKind::GhostscriptPassed; }));
    // The log says why, and the size it was stopped at is beyond the pass's reach of that one.
    const QRegularExpression why(QStringLiteral("^ghostscript stopped at (\\d+) bytes: over 1.5 times (.+) \\((\\d+) bytes\\)"));
    QRegularExpressionMatch said;
    // Takes the first line that fits; the other debug lines of the job are passed over.
    for (const auto &line : std::as_const(log.lines)) {
        if (!said.hasMatch())
            said = why.match(line.second);
    }
    QVERIFY(said.hasMatch());
    QCOMPARE(said.captured(1).toLongLong(), ghostscript->size);
    QVERIFY2(against.contains(said.captured(2)), qPrintable(said.captured(0)));
    const qint64 beaten = said.captured(3).toLongLong();
    // The prepared copy won, so its size is that of the output. The source's size is known from
    // the start.
    QCOMPARE(beaten, said.captured(2) == QStringLiteral("the source") ? sourceSize : result.outputSize);
    // The factor 1.5 in whole numbers: against 1000 bytes, 1500 gives 3000 > 3000 and is not over
    // yet, while 1501 is.
    QVERIFY2(2 * ghostscript->size > 3 * beaten, qPrintable(said.captured(0)));
}

void TestCompressionJob::smallGhostscriptCopyWrittenFastIsKept()
{
    // A source every lossless copy keeps 200 kB of metadata in; Ghostscript's copy (here the same
    // pages without it) is far smaller, written at once, and faithful: it stays the choice.
    const QString source = m_dir.filePath(QStringLiteral("with metadata.pdf"));
    const QString small = m_dir.filePath(QStringLiteral("small copy.pdf"));
    QFile::remove(source);
    QFile::remove(small);
    QVERIFY(QFile::copy(m_compressible, source));
    // Since the metadata does not compress, a lossless copy stays above 200000 bytes, whatever it
    // saves on the pages.
    addIncompressibleMetadata(source, 200000);
    QVERIFY(QFile::copy(m_compressible, small));
    useObjectStreams(small);
    useFakeScript("cp '" + QFile::encodeName(small) + "' \"$out\"");

    const CompressionResult result = CompressionJob(request(source)).run();

    QCOMPARE(result.reason, FailureReason::None);
    // The pass over Ghostscript's copy may save a little more or not, so either of the two may
    // win.
    QVERIFY2(result.winner == CandidateKind::Ghostscript || result.winner == CandidateKind::GhostscriptPassed,
             qPrintable(candidateName(result.winner)));
    // A thousand bytes are left for what a further pass may add. That is far below 200000, so the
    // metadata cannot be in the output.
    QVERIFY(result.outputSize < QFileInfo(small).size() + 1000);
    // The small copy must not be taken for one that had grown too large, however soon it was
    // complete.
    QVERIFY(std::none_of(result.candidates.cbegin(), result.candidates.cend(),
                         [](const CandidateReport &c) { return c.outgrown; }));
    QCOMPARE(readPdf(result.outputPath).text, readPdf(m_compressible).text);
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("output.pdf")});
}

void TestCompressionJob::documentScriptsAreKept_data()
{
    QTest::addColumn<bool>("namingAPage");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QList<CandidateKind>>("winners"); // empty: nothing kept
    // Only the copy after the pass can win: Ghostscript's own lacks the scripts and so is not
    // faithful.
    const QList<CandidateKind> ghostscriptsWay{CandidateKind::GhostscriptPassed};
    // Ghostscript drops every script; the pass over its copy gives them back.
    QTest::newRow("given back after Ghostscript") << false << true << ghostscriptsWay;
    QTest::newRow("given back, fixed size") << false << false << ghostscriptsWay;
    // Scripts that lead to a page cannot be copied alone: only the lossless copy keeps them.
    QTest::newRow("naming a page, automatic") << true << true << QList<CandidateKind>{CandidateKind::Prepared};
    // With a fixed size the lossless copy is not allowed and Ghostscript's cannot get its scripts
    // back, so nothing remains.
    QTest::newRow("naming a page, fixed size") << true << false << QList<CandidateKind>{};
}

// A document whose scripts would be most of what a copy saves: Ghostscript's copy (here the same
// pages without the metadata every lossless copy keeps) is far smaller, but never kept without
// them.
void TestCompressionJob::documentScriptsAreKept()
{
    QFETCH(bool, namingAPage);
    QFETCH(bool, automatic);
    QFETCH(QList<CandidateKind>, winners);
    const QString source = m_dir.filePath(QStringLiteral("scripted.pdf"));
    const QString small = m_dir.filePath(QStringLiteral("small copy.pdf"));
    QFile::remove(source);
    QFile::remove(small);
    QVERIFY(QFile::copy(m_compressible, source));
    // The metadata makes the lossless copy lose on size. If Ghostscript's way does not win, it is
    // because of the scripts.
    addIncompressibleMetadata(source, 200000);
    addDocumentScripts(source, namingAPage);
    QVERIFY(QFile::copy(m_compressible, small));
    useObjectStreams(small);
    useFakeScript("cp '" + QFile::encodeName(small) + "' \"$out\"");

    CompressionRequest asked = request(source, automatic);
    // Normally a candidate is checked only when its turn comes. Here the report on Ghostscript's
    // own copy is needed even when the copy after the pass wins.
    asked.checkEveryCandidate = true;
    const CompressionResult result = CompressionJob(asked).run();

    const auto ghostscript = std::find_if(result.candidates.cbegin(), result.candidates.cend(),
                                          [](const CandidateReport &c) { return c.kind == CandidateKind::Ghostscript; });
    QVERIFY(ghostscript != result.candidates.cend());
    // The copy has the same pages, so the lost scripts are the ground for refusing it, and the
    // report has to name them.
    QCOMPARE(ghostscript->verdict, CandidateReport::Verdict::NotFaithful);
    QVERIFY2(ghostscript->why.contains(QStringLiteral("its scripts")), qPrintable(ghostscript->why));
    if (winners.isEmpty()) {
        // The same words must reach the message for the user, not just the report on one
        // candidate.
        QCOMPARE(result.reason, FailureReason::PartsLost);
        QVERIFY2(failureReasonText(result.reason, result.reasonDetail).contains(QStringLiteral("its scripts")),
                 qPrintable(failureReasonText(result.reason, result.reasonDetail)));
        return;
    }
    QCOMPARE(result.reason, FailureReason::None);
    QVERIFY2(winners.contains(result.winner), qPrintable(candidateName(result.winner)));
    QPDF kept;
    kept.processFile(QFile::encodeName(result.outputPath).constData());
    // One each from /OpenAction, the name tree and /AA, as addDocumentScripts() put them there.
    QCOMPARE(DocumentScripts::count(kept), 3);
}

void TestCompressionJob::pdfAClaimsStayTrue_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("line"); // empty: a copy is kept
    // Part 1 is built on PDF 1.4: the lossless copy stays a 1.4 file without object streams.
    QTest::newRow("PDF/A-1b, automatic") << 1 << true << QString();
    QTest::newRow("PDF/A-2b, automatic") << 2 << true << QString();
    // Ghostscript's copy claims nothing: never kept in its place.
    QTest::newRow("PDF/A-1b, fixed size") << 1 << false
                                          << QStringLiteral("A smaller copy would lose its PDF/A-1b conformance.");
    QTest::newRow("PDF/A-2b, fixed size") << 2 << false
                                          << QStringLiteral("A smaller copy would lose its PDF/A-2b conformance.");
}

void TestCompressionJob::pdfAClaimsStayTrue()
{
    QFETCH(int, part);
    QFETCH(bool, automatic);
    QFETCH(QString, line);
    // Named by its part alone, so both rows of a part use the same file; it is made anew each
    // time.
    const QString source = m_dir.filePath(QStringLiteral("archived-%1.pdf").arg(part));
    QFile::remove(source);
    QVERIFY(QFile::copy(m_compressible, source));
    claimPdfA(source, part);

    const CompressionResult result = CompressionJob(request(source, automatic)).run();

    if (!line.isEmpty()) {
        // The message names part and conformance, and no file stays behind, not even the smaller
        // copy that was refused.
        QCOMPARE(result.reason, FailureReason::PartsLost);
        QCOMPARE(failureReasonText(result.reason, result.reasonDetail), line);
        QCOMPARE(folderEntries(), QStringList());
        return;
    }
    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::Prepared);
    // Ghostscript, whose copy could not keep the claim, was not run.
    QVERIFY(result.candidates.constLast().skipped);
    QVERIFY2(result.candidates.constLast().why.contains(QStringLiteral("conformance")),
             qPrintable(result.candidates.constLast().why));
    QPDF kept;
    kept.processFile(QFile::encodeName(result.outputPath).constData());
    QPDF original;
    original.processFile(QFile::encodeName(source).constData());
    const PdfAClaim claim = PdfAClaim::read(kept);
    QCOMPARE(claim.part, part);
    // The claim of the source is the measure, and the copy has to hold it; asked the other way
    // round, a copy that claims less could pass.
    QVERIFY(PdfAClaim::read(original).heldBy(claim));
    // The source of part 2 was written without object streams too, so finding them shows that the
    // job used what that part permits and part 1 does not.
    QCOMPARE(claim.compressedObjects, part != 1);
}

void TestCompressionJob::endlessGhostscriptIsStoppedAtItsTimeLimit_data()
{
    // `line` is the message shown to the user; it is empty where a copy is kept.
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<qint64>("limitMs");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("line");
    // The lossless copy still counts.
    QTest::newRow("automatic") << true << qint64(400) << FailureReason::None << QString();
    // Ghostscript's copy is the product: nothing is kept, and the reason says why.
    QTest::newRow("fixed size") << false << qint64(400) << FailureReason::GhostscriptTimedOut
                                << QStringLiteral("Ghostscript did not finish this file in 1 minute.");
}

void TestCompressionJob::endlessGhostscriptIsStoppedAtItsTimeLimit()
{
    QFETCH(bool, automatic);
    QFETCH(qint64, limitMs);
    QFETCH(FailureReason, reason);
    QFETCH(QString, line);
    // A document can make Ghostscript loop for ever; here a script that writes a little, and the
    // child it started, never end.
    useFakeScript("head -c 100 \"$in\" > \"$out\"\nsleep 600 &\nwait");
    CompressionRequest asked = request(m_compressible, automatic);
    // Short, so that the test does not have to wait for a limit meant for real documents.
    asked.ghostscriptTimeLimitMs = limitMs;
    QElapsedTimer timer;
    timer.start();

    CompressionJob job(asked);
    CompressionResult result;
    // The job runs in a thread of its own, so that the test can give up after a minute should the
    // limit not work.
    const std::unique_ptr<QThread> worker(QThread::create([&] { result = job.run(); }));
    worker->start();
    // Declared after the job, the result and the worker, so it runs before they are destroyed. A
    // failed check returns early, and the thread would otherwise go on using objects that no
    // longer exist.
    const auto joined = qScopeGuard([&] {
        job.stop();
        worker->wait();
    });
    QVERIFY(worker->wait(60000));

    // Shows that Ghostscript had its full time and was not ended earlier for some other reason.
    QVERIFY(timer.elapsed() >= limitMs);
    QCOMPARE(result.reason, reason);
    QCOMPARE(failureReasonText(result.reason, result.reasonDetail), line);
    // Its unfinished copy does not count as a candidate.
    QVERIFY(std::none_of(result.candidates.cbegin(), result.candidates.cend(),
                         [](const CandidateReport &c) { return c.kind == CandidateKind::Ghostscript; }));
    QCOMPARE(folderEntries(), automatic ? QStringList{QStringLiteral("output.pdf")} : QStringList{});
    if (automatic)
        QCOMPARE(result.winner, CandidateKind::Prepared);
}

// What partsThatAreNotDrawn() adds to the compressible document. None of it shows on the pages, so
// comparing pages alone would not notice its loss.
enum class Part { Signature, OwnerPassword, FilledForm, Language, LanguageAndOwnerPassword, Tags };

void TestCompressionJob::partsThatAreNotDrawn_data()
{
    QTest::addColumn<Part>("part");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("line");

    // Both modes give the same answer: any rewrite breaks a signature, so the lossless way is no
    // way out either.
    const QString signedLine = QStringLiteral("This document is signed; a smaller copy would lose its signature.");
    QTest::newRow("signed, automatic") << Part::Signature << true << FailureReason::Signed << signedLine;
    QTest::newRow("signed, fixed size") << Part::Signature << false << FailureReason::Signed << signedLine;
    // Ghostscript's copy comes back unrestricted; its lossless pass takes the source's encryption.
    QTest::newRow("owner password, fixed size") << Part::OwnerPassword << false << FailureReason::None << QString();
    QTest::newRow("owner password, automatic") << Part::OwnerPassword << true << FailureReason::None << QString();
    // Ghostscript drops the form; in Automatic the lossless copy keeps it.
    QTest::newRow("filled form, fixed size") << Part::FilledForm << false << FailureReason::PartsLost
                                             << QStringLiteral("A smaller copy would lose its form fields.");
    QTest::newRow("filled form, automatic") << Part::FilledForm << true << FailureReason::None << QString();
    // Ghostscript drops the catalog's /Lang; the pass over its copy gives it back, encrypted with
    // the rest where the source is.
    QTest::newRow("language, fixed size") << Part::Language << false << FailureReason::None << QString();
    QTest::newRow("language, automatic") << Part::Language << true << FailureReason::None << QString();
    QTest::newRow("language and owner password, fixed size")
        << Part::LanguageAndOwnerPassword << false << FailureReason::None << QString();
    // Ghostscript drops the structure tree and nothing gives it back: in Automatic it is not run.
    QTest::newRow("tagged, fixed size") << Part::Tags << false << FailureReason::PartsLost
                                        << QStringLiteral("A smaller copy would lose its tags and its tagged-document mark.");
    QTest::newRow("tagged, automatic") << Part::Tags << true << FailureReason::None << QString();
}

void TestCompressionJob::partsThatAreNotDrawn()
{
    QFETCH(Part, part);
    QFETCH(bool, automatic);
    QFETCH(FailureReason, reason);
    QFETCH(QString, line);

    const QString source = m_dir.filePath(QStringLiteral("part-%1.pdf").arg(QTest::currentDataTag()));
    // libqpdf reports errors by exceptions. Caught here, they fail the one row; let through, they
    // would end the whole test program.
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(m_compressible).constData());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        const auto parse = [&](const char *text) { return QPDFObjectHandle::parse(&pdf, text); };
        const bool restricted = part == Part::OwnerPassword || part == Part::LanguageAndOwnerPassword;
        if (part == Part::Language || part == Part::LanguageAndOwnerPassword)
            pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString("de-CH"));
        if (part == Part::Tags) {
            // An empty structure tree is enough: what counts is whether the catalog still has it
            // and the mark beside it.
            pdf.getRoot().replaceKey("/StructTreeRoot", pdf.makeIndirectObject(parse("<< /Type /StructTreeRoot /K [] >>")));
            pdf.getRoot().replaceKey("/MarkInfo", parse("<< /Marked true >>"));
        }
        if (part == Part::Signature || part == Part::FilledForm) {
            // Field and widget annotation in one object, as is usual for a field that appears
            // once. The signature field has an empty rectangle and so is invisible.
            QPDFObjectHandle field = pdf.makeIndirectObject(
                part == Part::Signature
                    ? parse("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] >>")
                    : parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann Example) /Rect [50 600 300 630] >>"));
            // The signature holds no real data. That the field has a value of this type is enough
            // for the document to count as signed.
            if (part == Part::Signature)
                field.replaceKey("/V", pdf.makeIndirectObject(parse(
                                           "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 1 2 3] >>")));
            // The same object is listed on the page and in the form. If only one of the two were
            // set, the form would be incomplete.
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
            pdf.getRoot().replaceKey("/AcroForm", parse("<< /Fields [] >>"));
            pdf.getRoot().getKey("/AcroForm").getKey("/Fields").appendItem(field);
        }
        QPDFWriter writer(pdf, QFile::encodeName(source).constData());
        writer.setCompressStreams(false);
        if (restricted)
            writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full, true);
        writer.write();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    // Read after the writer has finished and closed the file; it is the measure for both the size
    // and the untouched source.
    const QByteArray sourceBytes = TestSupport::readFile(source);

    const CompressionResult result = CompressionJob(request(source, automatic)).run();

    QCOMPARE(result.reason, reason);
    QCOMPARE(failureReasonText(result.reason, result.reasonDetail), line);
    QCOMPARE(TestSupport::readFile(source), sourceBytes);
    // The rows where nothing is kept end here; what follows opens the output.
    if (reason != FailureReason::None) {
        QVERIFY(result.outputPath.isEmpty());
        QCOMPARE(folderEntries(), QStringList());
        if (part == Part::Signature)
            QVERIFY(result.candidates.isEmpty()); // never rewritten at all
        return;
    }
    QVERIFY(result.outputSize < sourceBytes.size());
    QPDF kept;
    kept.processFile(QFile::encodeName(result.outputPath).constData());
    if (part == Part::OwnerPassword || part == Part::LanguageAndOwnerPassword) {
        // A copy without encryption would lift the restrictions the owner had set, so the
        // permissions are checked and not just the encryption.
        QVERIFY(kept.isEncrypted());
        QVERIFY(!kept.allowModifyAll());
        QVERIFY(!kept.allowExtractAll());
    }
    if (part == Part::Language || part == Part::LanguageAndOwnerPassword)
        QCOMPARE(QString::fromStdString(kept.getRoot().getKey("/Lang").getUTF8Value()), QStringLiteral("de-CH"));
    if (part == Part::FilledForm)
        QVERIFY(kept.getRoot().getKey("/AcroForm").isDictionary());
    if (part == Part::Tags) {
        QVERIFY(kept.getRoot().getKey("/StructTreeRoot").isDictionary());
        // Only the Automatic row gets here with tags. Ghostscript's copy could not win without
        // them, so it is reported as skipped, and the list of stages shows that no time was spent
        // on it.
        const CandidateReport &ghostscript = result.candidates.constLast();
        QCOMPARE(ghostscript.kind, CandidateKind::Ghostscript);
        QVERIFY(ghostscript.skipped);
        QCOMPARE(ghostscript.why, QStringLiteral("it would lose its tags and its tagged-document mark"));
        QVERIFY(std::none_of(result.stages.cbegin(), result.stages.cend(),
                             [](const StageTime &time) { return time.stage == QLatin1String("ghostscript"); }));
    }
    // With a fixed size the lossless copy must not step in, also where its parts would be
    // complete.
    if (!automatic)
        QVERIFY(result.winner == CandidateKind::GhostscriptPassed || result.winner == CandidateKind::Ghostscript);
}

void TestCompressionJob::privateDataOfOtherApplications_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("carried");
    // What the result says was left out. It is empty where there was nothing to tell.
    QTest::addColumn<QString>("leftOut");
    const QString pieces = QStringLiteral("other applications' private data");
    QTest::newRow("automatic") << true << true << pieces;
    QTest::newRow("automatic, a source without") << true << false << QString();
    // The fixed sizes keep their way; Ghostscript leaves it out as it always has.
    QTest::newRow("fixed size") << false << true << QString();
}

void TestCompressionJob::privateDataOfOtherApplications()
{
    QFETCH(bool, automatic);
    QFETCH(bool, carried);
    QFETCH(QString, leftOut);
    const QString source = m_dir.filePath(QStringLiteral("pieces-%1.pdf").arg(QTest::currentDataTag()));
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(m_compressible).constData());
        if (carried) {
            QPDFObjectHandle page = pdf.getAllPages().at(0);
            // Sits on the first page alone, which is the page looked at again in the output.
            page.replaceKey("/PieceInfo", QPDFObjectHandle::parse(
                                              "<< /Editor << /LastModified (D:20200101) /Private (editor's own data) >> >>"));
        }
        // With its default settings the writer compresses the page contents, so the job has less
        // to gain here than on the compressible document; it must keep a copy all the same.
        QPDFWriter writer(pdf, QFile::encodeName(source).constData());
        writer.write();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }

    const CompressionResult result = CompressionJob(request(source, automatic)).run();

    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.leftOut, leftOut);
    QPDF kept;
    kept.processFile(QFile::encodeName(result.outputPath).constData());
    QPDFObjectHandle keptPage = kept.getAllPages().at(0);
    // Holds in all rows: with a fixed size the data is gone as well, only without a word about it.
    QVERIFY(!keptPage.hasKey("/PieceInfo"));
}

void TestCompressionJob::wholeFontsAreSubsetAndChecked_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic") << true;
    QTest::newRow("fixed size") << false;
}

// A document embedding a whole font: Automatic's lossless copy stores only the glyphs its pages
// show, says so, and is rendered on the pages that draw the font though their contents are as
// they were; the font reads every code as before, so no page's text needs reading.
void TestCompressionJob::wholeFontsAreSubsetAndChecked()
{
    QFETCH(bool, automatic);
    const QString source = m_dir.filePath(QStringLiteral("whole-font-%1.pdf").arg(QTest::currentDataTag()));
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->emptyPDF();
        // One font object shared by the three pages, hence "1 subset" below and not three.
        QPDFObjectHandle font = FontFixture::simpleFont(
            *pdf, FontFixture::programStream(*pdf, FontFixture::readFile(FontFixture::kDejaVuSans)));
        for (int page = 0; page < 3; ++page)
            FontFixture::addPage(*pdf, "BT /F1 18 Tf 20 100 Td (Quarterly figures) Tj ET",
                                 FontFixture::fontResources({{"/F1", font}}));
        FontFixture::write(*pdf, source);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }

    CompressionRequest asked = request(source, automatic);
    // The prepared copy gets its verdict and its finding even if another candidate wins; the test
    // does not say which one does.
    asked.checkEveryCandidate = true;
    const CompressionResult result = CompressionJob(asked).run();

    // The fixed sizes keep their Ghostscript way.
    if (!automatic) {
        // With a fixed size the lossless way does not touch the fonts, so there is no change to
        // report.
        QCOMPARE(result.fontChanges, QString());
        return;
    }
    QVERIFY2(result.fontChanges.startsWith(QStringLiteral("1 subset (")), qPrintable(result.fontChanges));
    QCOMPARE(result.reason, FailureReason::None);
    const auto prepared = std::find_if(result.candidates.cbegin(), result.candidates.cend(),
                                       [](const CandidateReport &c) { return c.kind == CandidateKind::Prepared; });
    QVERIFY(prepared != result.candidates.cend());
    QCOMPARE(prepared->verdict, CandidateReport::Verdict::Faithful);
    // No page was compared by its text, while at least two of the three had to be rendered.
    QCOMPARE(prepared->finding.pagesRead, 0);
    QVERIFY(prepared->finding.pagesRendered >= 2);
    // Less than a quarter of the source: a whole font is nearly all of this file, and a few glyphs
    // of it are enough for two words.
    QVERIFY(prepared->size * 4 < QFileInfo(source).size());
}

void TestCompressionJob::repairedSourcesAreJudgedByEveryPage_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cross-reference offset wrong") << QStringLiteral("xref");
    QTest::newRow("a /Length past its data") << QStringLiteral("length");
}

// A source libqpdf reads only by repairing it: its lossless copy is no longer refused for that
// alone, but held to the source's every page, text and render.
void TestCompressionJob::repairedSourcesAreJudgedByEveryPage()
{
    QFETCH(QString, damage);
    QByteArray bytes = TestSupport::readFile(m_compressible);
    if (damage == QLatin1String("xref")) {
        // Everything from the last startxref on is replaced by one that points to byte 17, where
        // no table stands. The objects are whole and can be found again by scanning the file.
        const qsizetype at = bytes.lastIndexOf("startxref");
        QVERIFY(at > 0);
        bytes.replace(at, bytes.size() - at, "startxref\n17\n%%EOF\n");
    } else {
        // The same width, so that every offset stays right and only the stream is wrong.
        const qsizetype at = bytes.indexOf("/Length ") + 8;
        QVERIFY(at > 8);
        // Each digit becomes a 9, for instance 3456 becomes 9999, so the stream claims to go on
        // past its end while the file keeps its length.
        for (qsizetype i = at; i < bytes.size() && std::isdigit(uchar(bytes[i])); ++i)
            bytes[i] = '9';
    }
    const QString source = m_dir.filePath(QStringLiteral("repaired-%1.pdf").arg(damage));
    QVERIFY(TestSupport::writeFile(source, bytes));

    CompressionRequest asked = request(source);
    // Makes sure the prepared copy is judged, whichever candidate wins.
    asked.checkEveryCandidate = true;
    const CompressionResult result = CompressionJob(asked).run();

    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(TestSupport::readFile(source), bytes);
    const auto prepared = std::find_if(result.candidates.cbegin(), result.candidates.cend(),
                                       [](const CandidateReport &report) { return report.kind == CandidateKind::Prepared; });
    QVERIFY(prepared != result.candidates.cend());
    QVERIFY2(prepared->verdict == CandidateReport::Verdict::Faithful, qPrintable(prepared->why));
    // The source has three pages: each was compared by text and by render, though the lossless
    // copy leaves page contents as they are.
    QCOMPARE(prepared->finding.pagesRead, 3);
    QCOMPARE(prepared->finding.pagesRendered, 3);
}

void TestCompressionJob::unfaithfulGhostscriptOutputIsRefused_data()
{
    QTest::addColumn<QByteArray>("postScript");

    // The same lines in the same places with the letters moved by seven, so neither the page count
    // nor the layout gives it away.
    QTest::newRow("other text on every page") << textPages(3, 50, 7);
    // Three empty pages: the count is right and the file tiny, but all of the text is lost.
    QTest::newRow("blank pages") << QByteArray("%!PS\nshowpage\nshowpage\nshowpage\n");
}

void TestCompressionJob::unfaithfulGhostscriptOutputIsRefused()
{
    QFETCH(QByteArray, postScript);
    // Same page count, smaller than the source, and not the source: what a damaged source turns into.
    const QString impostor = m_dir.filePath(QStringLiteral("impostor.pdf"));
    QVERIFY(writePostScriptPdf(impostor, postScript));
    // Checks the premise: a copy that was not smaller would be turned down for its size, and the
    // comparison would not be put to the test.
    QVERIFY(QFileInfo(impostor).size() < QFileInfo(m_compressible).size());
    useFakeScript("cp '" + QFile::encodeName(impostor) + "' \"$out\"");

    // In fixed-size mode the prepared copy cannot stand in for Ghostscript's result.
    const CompressionResult result = CompressionJob(request(m_compressible, false)).run();

    QCOMPARE(result.reason, FailureReason::NotFaithful);
    QVERIFY(result.outputPath.isEmpty());
    QVERIFY(folderEntries().isEmpty());
}

void TestCompressionJob::unreadableSources_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FailureReason>("reason");

    // The noise is computed, so it is the same in each run: byte 0 is 13, byte 1 is (7919 + 13) %
    // 251 = 151.
    QByteArray noise(8192, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("not a PDF") << noise << FailureReason::NotPdf;
    QTest::newRow("text file named .pdf") << QByteArray("just some notes\n") << FailureReason::NotPdf;
    QTest::newRow("empty") << QByteArray() << FailureReason::NotPdf;
    // With a header the file passes for a PDF, so it is called damaged and not a wrong kind of
    // file.
    QTest::newRow("header, then garbage") << QByteArray("%PDF-1.7\n") + noise << FailureReason::Damaged;
    // The content is empty as in the row above; the expected reason tells the test to write an
    // encrypted document instead.
    QTest::newRow("password") << QByteArray() << FailureReason::Protected;
    // Its pages open without a password, but no rewrite can read it without one: not damage.
    QTest::newRow("only the attachment encrypted") << QByteArray("attachment") << FailureReason::Protected;
}

void TestCompressionJob::unreadableSources()
{
    QFETCH(QByteArray, content);
    QFETCH(FailureReason, reason);

    const QString source = m_dir.filePath(QStringLiteral("unreadable.pdf"));
    QFile::remove(source);
    // Has to be asked first: this row expects Protected as well and would otherwise end up in the
    // branch for a user password. The content is only a marker here and is not written.
    if (content == "attachment") {
        encryptAttachmentOnly(m_compressible, source);
        const std::unique_ptr<poppler::document> pages(poppler::document::load_from_file(QFile::encodeName(source).toStdString()));
        // Checks the premise: poppler opens the pages without a password, so the refusal comes
        // from the attachment's encryption alone.
        QVERIFY(pages && !pages->is_locked() && pages->pages() > 0);
    } else if (reason == FailureReason::Protected) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(m_compressible).constData());
        QPDFWriter writer(pdf, QFile::encodeName(source).constData());
        // A user password is set, so not even the pages can be opened. All permissions are
        // granted, and none of them helps.
        writer.setR6EncryptionParameters("user secret", "owner secret", true, true, true, true, true,
                                         true, qpdf_r3p_full, true);
        writer.write();
    } else {
        QVERIFY(TestSupport::writeFile(source, content));
    }
    const QByteArray before = TestSupport::readFile(source);
    // The callback must not run: no output name may be announced for a source that cannot be read.
    bool outputChosen = false;

    CompressionJob job(request(source));
    job.outputChosen = [&](const QString &) { outputChosen = true; };
    const CompressionResult result = job.run();

    QCOMPARE(result.reason, reason);
    QVERIFY(!outputChosen);
    QVERIFY(result.outputPath.isEmpty());
    QVERIFY(folderEntries().isEmpty());
    // A source that cannot be used stays byte for byte as it was.
    QCOMPARE(TestSupport::readFile(source), before);
}

void TestCompressionJob::missingGhostscript_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<FailureReason>("reason");

    // The lossless way needs no Ghostscript.
    QTest::newRow("automatic") << true << FailureReason::None;
    QTest::newRow("fixed size") << false << FailureReason::GhostscriptMissing;
}

void TestCompressionJob::missingGhostscript()
{
    QFETCH(bool, automatic);
    QFETCH(FailureReason, reason);
    const QString bundle = m_dir.filePath(QStringLiteral("bundle without Ghostscript"));
    QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
    // The bundle has its folders but no script in them.
    Bundle::setFolder(bundle);
    // PATH leads to the same empty place, so a Ghostscript installed on the machine is not found
    // either. The old value returns at the end of the test.
    const TestSupport::ScopedVariable path("PATH", QFile::encodeName(bundle));

    const CompressionResult result = CompressionJob(request(m_compressible, automatic)).run();

    QCOMPARE(result.reason, reason);
    // There is an output path exactly when there is no reason for failure.
    QCOMPARE(result.outputPath.isEmpty(), reason != FailureReason::None);
    if (reason == FailureReason::None)
        QCOMPARE(result.winner, CandidateKind::Prepared);
}

void TestCompressionJob::stoppedJobLeavesNothing_data()
{
    QTest::addColumn<bool>("namedDestinations");
    QTest::addColumn<bool>("automatic");
    // The stop is asked as soon as these files are there, so they decide which phase of the job it
    // hits.
    QTest::addColumn<QStringList>("awaited"); // files that exist once the stop is asked
    const QString ghostscript = QStringLiteral("output.ghostscript.pdf");
    // Ghostscript on the source, started beside the lossless pass.
    QTest::newRow("Ghostscript started") << false << true << QStringList{ghostscript};
    // The job's thread past the pass (judging the lossless copies or waiting) while Ghostscript runs.
    QTest::newRow("beside the lossless copies")
        << false << true << QStringList{ghostscript, QStringLiteral("output.prepared.pdf")};
    // Ghostscript on the prepared copy, started once it was written.
    QTest::newRow("on the prepared copy") << true << true << QStringList{ghostscript};
    QTest::newRow("fixed size") << false << false << QStringList{ghostscript};
}

void TestCompressionJob::stoppedJobLeavesNothing()
{
    QFETCH(bool, namedDestinations);
    QFETCH(bool, automatic);
    QFETCH(QStringList, awaited);
    QString source = m_compressible;
    if (namedDestinations) {
        source = m_dir.filePath(QStringLiteral("stopped with destinations.pdf"));
        QFile::remove(source);
        QVERIFY(QFile::copy(m_compressible, source));
        addNamedDestinations(source, 3);
    }
    // Stopped while Ghostscript runs: the job ends at once and leaves no file behind, not even
    // the pieces Ghostscript keeps in its temporary folder. Its output so far is small, so that it
    // is not stopped for outgrowing the lossless copy first.
    useFakeScript("echo piece > \"$TMPDIR/gs_a1b2c3\"\nhead -c 100 \"$in\" > \"$out\"\nsleep 120 &\nwait");
    // Declared before the worker and the guard, which both use it, and so destroyed after them.
    CompressionJob job(request(source, automatic));
    CompressionResult result;
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<QThread> worker(QThread::create([&] { result = job.run(); }));
    worker->start();
    // However the test ends, the job ends before what it uses goes.
    const auto joined = qScopeGuard([&] {
        // On the normal way this calls stop() a second time, after the job has ended, so stop()
        // has to bear being repeated.
        job.stop();
        worker->wait();
    });

    // Waits for the files and not for a fixed time, so the stop hits the same phase on a slow
    // machine too.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(awaited.cbegin(), awaited.cend(),
                                         [&](const QString &name) {
                                             return QFileInfo::exists(m_folder + QLatin1Char('/') + name);
                                         }),
                             60000);
    job.stop();
    // The script would sleep for two minutes; the job has to end it and return well before that.
    QVERIFY(worker->wait(60000));

    QCOMPARE(result.reason, FailureReason::Stopped);
    QVERIFY(result.outputPath.isEmpty());
    QVERIFY(timer.elapsed() < 60000);
    // The job's temporary folder, with the piece the script put there, would show up here as well.
    QVERIFY(folderEntries().isEmpty());
}

void TestCompressionJob::whyNothingWasKeptIsLoggedOnce_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the compressible document
    QTest::addColumn<bool>("stopFirst");
    // -1 is no value of QtMsgType, so it can stand for silence.
    QTest::addColumn<int>("type");           // of the one line; -1: no line
    QTest::addColumn<QString>("line");

    // The header alone makes it a PDF by its looks; without it the row would give the same answer
    // as plain text.
    const QByteArray garbage = QByteArray("%PDF-1.7\n") + QByteArray(4096, '\x7f');
    QTest::newRow("reduced") << QByteArray() << false << -1 << QString();
    // A wrong kind of file is an everyday mistake and only worth an information line, while a
    // damaged document gives a warning.
    QTest::newRow("not a PDF") << QByteArray("just some notes\n") << false << int(QtInfoMsg)
                               << QStringLiteral("kept nothing: The file is not a PDF document.");
    QTest::newRow("damaged") << garbage << false << int(QtWarningMsg)
                             << QStringLiteral("kept nothing: The file is damaged and cannot be read.");
    QTest::newRow("stopped") << QByteArray() << true << int(QtInfoMsg) << QStringLiteral("stopped: ");
}

void TestCompressionJob::whyNothingWasKeptIsLoggedOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, stopFirst);
    QFETCH(int, type);
    QFETCH(QString, line);
    QString source = m_compressible;
    if (!content.isEmpty()) {
        source = m_dir.filePath(QStringLiteral("logged.pdf"));
        QVERIFY(TestSupport::writeFile(source, content));
    }

    CompressionJob job(request(source));
    // Asked before run(): the job must remember the stop and not clear it when it starts.
    if (stopFirst)
        job.stop();
    // Debug lines are left out, so the count below covers only what the job logs in normal use.
    JobLog log;
    job.run();

    if (type < 0) {
        // A job that kept a copy has nothing to explain and stays silent above debug level.
        QCOMPARE(log.lines.size(), 0);
        return;
    }
    QCOMPARE(log.lines.size(), 1);
    QCOMPARE(int(log.lines.first().first), type);
    QVERIFY2(log.lines.first().second.contains(line), qPrintable(log.lines.first().second));
    // The line names the document, as the log would be of little use without it when many are
    // compressed.
    QVERIFY(log.lines.first().second.contains(source));
}

void TestCompressionJob::sourceSwappedDuringTheJob_data()
{
    QTest::addColumn<QString>("swap"); // "pipe" or "other PDF"
    QTest::addColumn<bool>("beforeStart");
    QTest::addColumn<FailureReason>("reason");

    // The pipe is there before the source is opened. It has no writer, so a plain open for reading
    // would wait for ever; the job has to see that it is no ordinary file.
    QTest::newRow("pipe before the job") << QStringLiteral("pipe") << true << FailureReason::NotPdf;
    // Swapped once the source was read and before Ghostscript starts: everything after reads
    // the file the job opened.
    QTest::newRow("pipe once under way") << QStringLiteral("pipe") << false << FailureReason::None;
    QTest::newRow("other PDF once under way") << QStringLiteral("other PDF") << false << FailureReason::None;
}

void TestCompressionJob::sourceSwappedDuringTheJob()
{
    QFETCH(QString, swap);
    QFETCH(bool, beforeStart);
    QFETCH(FailureReason, reason);

    const QString source = m_dir.filePath(QStringLiteral("swapped.pdf"));
    QFile::remove(source);
    QVERIFY(QFile::copy(m_compressible, source));
    // Differs from the source in both ways that can be measured: five pages and not three, and
    // letters moved by seven.
    const QString other = m_dir.filePath(QStringLiteral("other.pdf"));
    if (!QFileInfo::exists(other))
        QVERIFY(writePostScriptPdf(other, textPages(5, 50, 7), {QStringLiteral("-dCompressPages=false")}));
    // The swap moves the file away, so each row gets a fresh copy and other.pdf is kept.
    const QString otherCopy = m_dir.filePath(QStringLiteral("other copy.pdf"));
    QFile::remove(otherCopy);
    QVERIFY(QFile::copy(other, otherCopy));
    const auto swapSource = [&] {
        // Removes the name and puts a pipe in its place. Who opened the file earlier goes on
        // reading it; who opens it again by name hangs.
        if (swap == QLatin1String("pipe")) {
            QFile::remove(source);
            return ::mkfifo(QFile::encodeName(source).constData(), 0600) == 0;
        }
        // The system's rename() replaces an existing file in one step, which QFile::rename()
        // refuses to do.
        return ::rename(QFile::encodeName(otherCopy).constData(), QFile::encodeName(source).constData()) == 0;
    };
    // Takes away the pipe, or the other document, also when a check fails.
    const auto removeSource = qScopeGuard([&] { QFile::remove(source); });

    if (beforeStart)
        QVERIFY(swapSource());
    bool swapped = false;
    // At a fixed size only Ghostscript's result can win: it must have read the original.
    CompressionJob job(request(source, false));
    // The job announces its output after it has read the source, so this callback is a fixed point
    // in the middle of the run at which to swap.
    job.outputChosen = [&](const QString &) { swapped = swapSource(); };
    const CompressionResult result = job.run();

    QCOMPARE(result.reason, reason);
    // When the swap came first, the job gives up before it chooses an output, so the callback must
    // not have run.
    QCOMPARE(swapped, !beforeStart);
    if (reason == FailureReason::None) {
        QVERIFY(result.winner != CandidateKind::Prepared);
        const Reading output = readPdf(result.outputPath);
        // Three pages and the unmoved words belong to the first file; five pages or moved letters
        // would show that it was opened again by name.
        QCOMPARE(output.pages, 3);
        QVERIFY(output.text.find("quick brown fox") != std::string::npos);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("output.pdf")});
    } else {
        QVERIFY(folderEntries().isEmpty());
    }
}

void TestCompressionJob::resultsThatCannotBeWrittenSaySo_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: the real Ghostscript
    QTest::addColumn<bool>("folderUnderAFile");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("text"); // a pattern; %1 is the working folder

    // A path through a regular file gives ENOTDIR even to root, who may write anywhere else.
    QTest::newRow("working folder cannot be made")
        << QByteArray() << true << FailureReason::CannotWrite
        << QStringLiteral("The folder %1 cannot be written: Not a directory\\.");
    // Leaves a part of a file, an error message and exit code 1. The cause is to be read from
    // Ghostscript's words, as the real disk has space.
    QTest::newRow("disk full, as Ghostscript says")
        << QByteArray("echo '%PDF-1.4 part' > \"$out\"\n"
                      "echo 'GPL Ghostscript: write error: No space left on device' >&2\nexit 1")
        << false << FailureReason::CannotWrite
        << QStringLiteral("There is not enough space in the folder %1\\.");
    // Removes the job's temporary folder first, so that the message is true and the job can find
    // the folder missing. The pattern \w{6} stands for the random end of the folder's name.
    QTest::newRow("temporary folder gone")
        << QByteArray("rm -rf \"$TMPDIR\"\n"
                      "echo \"GPL Ghostscript 10.00.0: **** Could not open temporary file $TMPDIR/gs_XXXXXX\" >&2\n"
                      "exit 1")
        << false << FailureReason::CannotWrite
        << QStringLiteral("The folder %1/job-\\w{6} cannot be written: No such file or directory\\.");
    // Exit code 1 as in the rows above, but the message says nothing about writing, so the fault
    // is put down to the file.
    QTest::newRow("Ghostscript fails on the file")
        << QByteArray("echo '**** Error: cannot find a page tree' >&2\nexit 1") << false
        << FailureReason::GhostscriptFailed << QStringLiteral("Ghostscript failed on this file\\.");
}

void TestCompressionJob::resultsThatCannotBeWrittenSaySo()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, folderUnderAFile);
    QFETCH(FailureReason, reason);
    QFETCH(QString, text);

    if (!script.isEmpty())
        useFakeScript(script);
    // A fixed size, so that no lossless copy can win and hide the reason.
    CompressionRequest wanted = request(m_compressible, false);
    if (folderUnderAFile) {
        // The working folder is to lie below a regular file, so it cannot be made, whatever rights
        // the user has.
        const QString file = m_folder + QStringLiteral("/a file");
        QVERIFY(TestSupport::writeFile(file, "x"));
        wanted.workingFolder = file + QStringLiteral("/work");
    }
    const QByteArray sourceBytes = TestSupport::readFile(m_compressible);

    const CompressionResult result = CompressionJob(wanted).run();

    QCOMPARE(result.reason, reason);
    const QString said = failureReasonText(result.reason, result.reasonDetail);
    // The folder's name is escaped, as it may hold characters with a meaning in patterns, and the
    // pattern has to fit the whole message and not just a part of it.
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(text.arg(QRegularExpression::escape(QFileInfo(wanted.workingFolder).absoluteFilePath()))));
    QVERIFY2(expected.match(said).hasMatch(), qPrintable(said));
    QVERIFY(result.outputPath.isEmpty());
    QCOMPARE(TestSupport::readFile(m_compressible), sourceBytes);
    // The file planted as an obstacle is all that may remain; in the other rows the folder is
    // empty.
    QCOMPARE(folderEntries(), folderUnderAFile ? QStringList{QStringLiteral("a file")} : QStringList{});
}

// Runs the tests under a QCoreApplication, so no display is needed. The test class is declared in
// a source file, so the output of moc for it has to be included below.
QTEST_GUILESS_MAIN(TestCompressionJob)
#include "tst_compressionjob.moc"
