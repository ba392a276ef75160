/*
 * Tests a check that compares a copied PDF with its source page by page and reports a verdict, the
 * page at fault and how much was read and rendered. Ghostscript makes the source from a PostScript
 * program once, and faulty copies are produced on demand, by Ghostscript or by editing with
 * libqpdf, and cached in a temporary directory. Other tests build small documents for a single
 * question, such as a moved picture, a lost form field or an oversized content stream. The last
 * group runs the check on several workers and demands the result of a single one. The pool size
 * they set is shared by the process, so it is put back after each test.
 */
#include "engine/check/faithfulnesscheck.h"
#include "engine/check/pagesimilarity.h"
#include "engine/job/workerpool.h"
#include "testsupport.h"
#include "verdictnames.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QImage>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/resource.h>

using namespace FaithfulnessCheck;

// Origin is used as a test data column, and those values travel through QMetaType. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(FaithfulnessCheck::Origin)

namespace {

// Short enough that each page of a redrawn copy is rendered, which check() counts on.
// OneWordChanged needs a page 5 and the outline a page 3.
constexpr int kPages = 8;

enum class Content {
    Text,           // black text and a blue block on every page, a picture on the last
    ShiftedText,    // the same, every letter shifted by one: garbled text of the same length
    WhiteText,      // the same text painted white: it still extracts, but nothing shows
    OneWordChanged, // "notes" reads "nodes" in one line of page 5
};

// Each candidate the check is tried on, made from the source.
enum class Mutation {
    GhostscriptRewrite,
    LosslessRewrite,
    FewerPages,
    GarbledText,
    InvisibleText,
    OneWordChanged,
    PictureWhitened,
    PageEmptied,
    OutlinesRemoved,
    LinksRemoved,
    LinkTargetsRemoved,
    NotPdf,
    Truncated,
    Encrypted,
    Missing,
};

QByteArray shiftLetters(const QByteArray &text)
{
    // The letters wrap, "z" to "a", while digits, blanks and punctuation stay. "notes" becomes
    // "opuft": the same length and the same word breaks, but another text.
    QByteArray shifted = text;
    for (char &c : shifted) {
        if (c >= 'a' && c <= 'z')
            c = char('a' + (c - 'a' + 1) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = char('A' + (c - 'A' + 1) % 26);
    }
    return shifted;
}

// Letter-size pages of Helvetica text. The first page carries two links (to a page, to a web
// address); the outline has a chapter with a section. The last page also shows an 80 x 80 grey
// picture, large enough to be kept as an image object.
QByteArray documentProgram(int pages, Content content)
{
    // These marks apply to the whole document and stand ahead of the first page. /Count 1 makes
    // Section a child of Chapter, so the outline has two items.
    QByteArray program = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "/Helvetica findfont 11 scalefont setfont\n"
                         "[ /Count 1 /Title (Chapter) /Page 1 /OUT pdfmark\n"
                         "[ /Title (Section) /Page 3 /OUT pdfmark\n";
    for (int page = 1; page <= pages; ++page) {
        // Chosen on each page because showpage resets the colour. The font set in the prologue
        // stays in force.
        program += content == Content::WhiteText ? "1 setgray\n" : "0 setgray\n";
        for (int line = 1; line <= 30; ++line) {
            QByteArray text = "Page " + QByteArray::number(page) + ", line " + QByteArray::number(line)
                + ": quarterly figures and the notes that go with them.";
            if (content == Content::ShiftedText)
                text = shiftLetters(text);
            if (content == Content::OneWordChanged && page == 5 && line == 7)
                text.replace("notes", "nodes");
            program += "50 " + QByteArray::number(740 - 20 * line) + " moveto (" + text + ") show\n";
        }
        if (content != Content::WhiteText)
            program += "0.2 0.4 0.7 setrgbcolor 360 40 200 100 rectfill\n";
        // The row holds 3 times the column number, 0 to 237, and is supplied 80 times, which gives
        // a ramp from black to light grey. It is drawn at 240 points square, whichever content was
        // asked for, so PictureWhitened has an image to replace.
        if (page == pages)
            program += "gsave 300 120 translate 240 240 scale /row 80 string def\n"
                       "0 1 79 { row exch dup 3 mul put } for 80 80 8 [80 0 0 80 0 0] { row } image grestore\n";
        // Annotation marks belong to the page under construction, so they must come before
        // showpage.
        if (page == 1)
            program += "[ /Rect [50 50 200 80] /Page 2 /Subtype /Link /ANN pdfmark\n"
                       "[ /Rect [50 130 200 160] /Action << /Subtype /URI /URI (https://example.org) >>"
                       " /Subtype /Link /ANN pdfmark\n";
        program += "showpage\n";
    }
    return program;
}

// A letter page with five lines of text and a 160 x 160 picture of fine grain, one sample per
// pixel at the compare resolution (72 dpi: a point is a pixel), moved by (dx, dy) points; the
// picture's top `whiteRows` rows white, and "notes" reading "nodes" when `wordChanged`.
QByteArray movedPictureProgram(int dx, int dy, bool wordChanged = false, int whiteRows = 0)
{
    QByteArray samples;
    for (int y = 0; y < 160; ++y) {
        // The values lie between 30 and 229, so grain never reaches the 255 of the whitened rows.
        // For x = 1 and y = 1 the sum is 37 + 91 + 1 = 129, which gives 159. Neighbours differ a
        // lot, so a shift by a single pixel changes nearly the whole picture.
        for (int x = 0; x < 160; ++x)
            samples += char(y < whiteRows ? 255 : (x * 37 + y * 91 + (x * y) % 23) % 200 + 30);
    }
    QByteArray program = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "/Helvetica findfont 11 scalefont setfont\n";
    for (int line = 1; line <= 5; ++line) {
        // Only the third of the five lines changes, and by one letter, so the page looks almost
        // the same and its text has to reveal the change.
        const QByteArray text = wordChanged && line == 3 ? QByteArray("the nodes that go with the figures")
                                                         : QByteArray("the notes that go with the figures");
        program += "50 " + QByteArray::number(740 - 20 * line) + " moveto (" + text + ") show\n";
    }
    // The negative height in the matrix puts the first sample row at the top, which makes
    // `whiteRows` count from the top edge. The picture covers y from 300 to 460 and the lowest
    // text line stands at 640, so a small move never touches the text.
    program += "gsave " + QByteArray::number(200 + dx) + " " + QByteArray::number(300 + dy)
        + " translate 160 160 scale 160 160 8 [160 0 0 -160 0 160] <" + samples.toHex()
        + "> image grestore showpage\n";
    return program;
}

// Eight letter pages of text. Page 2 also draws a 2000 x 2000 picture of stripes, slow to render;
// in the copy its stripes are inverted and page 7 carries a black block, so that page 7 is found
// different long before page 2 when pages are rendered at once.
QByteArray heavyPageProgram(bool copy)
{
    // Each byte of the row is 7 times its index, cut to 8 bits: index 40 gives 280 and 255, which
    // is 24. The copy's extra step turns that into 255 - 24 = 231.
    QByteArray program = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "/Helvetica findfont 11 scalefont setfont /row 2000 string def\n"
                         "0 1 1999 { row exch dup 7 mul 255 and ";
    program += copy ? "255 exch sub " : "";
    program += "put } for\n";
    for (int page = 1; page <= 8; ++page) {
        for (int line = 1; line <= 10; ++line)
            program += "50 " + QByteArray::number(740 - 20 * line) + " moveto (Page " + QByteArray::number(page)
                + ": the notes that go with the figures) show\n";
        // The picture reaches up to y = 500 and the lowest text line is at 540. The text of page 2
        // is thus equal in source and copy, and only a render shows the difference.
        if (page == 2)
            program += "gsave 100 100 translate 400 400 scale 2000 2000 8 [2000 0 0 2000 0 0] { row } image grestore\n";
        // Covers y from 100 to 400, below the text, so this page too differs in its looks alone.
        if (page == 7 && copy)
            program += "50 100 500 300 rectfill\n";
        program += "showpage\n";
    }
    return program;
}

bool runGhostscript(const QString &input, const QString &output, const QStringList &options = {})
{
    QProcess gs;
    // Extra options go before the output and input names, because Ghostscript applies an option
    // only to the files that follow it.
    gs.start(QStringLiteral("gs"), QStringList{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                               QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite")}
                 + options + QStringList{QStringLiteral("-sOutputFile=") + output, input});
    // Failing to start, running longer than 60 seconds, crashing or ending with an error code all
    // count as failure.
    return gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
}

bool writeProgramPdf(const QString &path, const QByteArray &program)
{
    // The PostScript is written beside the PDF under the same name with .ps added. The && keeps
    // Ghostscript from running on a program that was not written.
    return TestSupport::writeFile(path + QStringLiteral(".ps"), program) && runGhostscript(path + QStringLiteral(".ps"), path);
}

// UserPassword makes a file that cannot be opened without its password, the locked case.
// OwnerPasswordOnly makes one that opens but withholds rights, which partsKept() uses as the
// restrictions of a document.
enum class Encryption { None, UserPassword, OwnerPasswordOnly };

// Reads `input` with libqpdf, lets `change` edit it and writes the result to `output`.
bool rewriteWithQpdf(const QString &input, const QString &output, const std::function<void(QPDF &)> &change,
                     Encryption encryption = Encryption::None)
{
    // Exceptions from libqpdf, and from an edit that asks for a page that is not there, end as a
    // logged message and false, so the calling test fails with a plain condition.
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(input).constData());
        change(pdf);
        QPDFWriter writer(pdf, QFile::encodeName(output).constData());
        writer.setObjectStreamMode(qpdf_o_generate);
        if (encryption != Encryption::None) {
            // Owner-only: anyone opens it, but copying and changing are withheld.
            const bool ownerOnly = encryption == Encryption::OwnerPasswordOnly;
            // The flags that depend on `ownerOnly` are those for extracting content and for other
            // changes. The rights for accessibility, assembling, annotating, form filling and
            // printing are granted in both cases.
            writer.setR6EncryptionParameters(ownerOnly ? "" : "user", "owner", true, !ownerOnly, true, true,
                                             true, !ownerOnly, qpdf_r3p_full, true);
        }
        writer.write();
        return true;
    } catch (const std::exception &error) {
        qWarning() << error.what();
        return false;
    }
}

long peakMemoryKiB()
{
    // Linux reports this value in KiB. It is the highest resident size the process has reached and
    // never falls, so the difference of two readings is the growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestFaithfulnessCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void samplePages_data();
    void samplePages();
    void samplePages_spreadEvenly();

    void missingWords_data();
    void missingWords();

    void blockSimilarity_data();
    void blockSimilarity();

    void sourceRead();
    void partsReadingHearsAStop();
    void sourceRead_unreadable_data();
    void sourceRead_unreadable();
    void structureCounts_data();
    void structureCounts();

    void check_data();
    void check();
    void check_scaledCopy();
    void check_turnedPage();
    void check_movedPicture_data();
    void check_movedPicture();
    void partsKept_data();
    void partsKept();
    void signatureRecognised();
    void decompressionBomb();
    void stopped();
    void check_concurrently();
    void check_sameOnAnyNumberOfWorkers_data();
    void check_sameOnAnyNumberOfWorkers();
    void check_stopWhileWorkersRun();
    void cleanup();

private:
    QString candidate(Mutation mutation);
    // A one-page document made from the plain page by `change`.
    QString plainVariant(const QString &name, const std::function<void(QPDF &)> &change,
                         Encryption encryption = Encryption::None);

    // The directory and the files in it live as long as the test object; m_dir is declared before
    // m_source, so the source is released first.
    QTemporaryDir m_dir;
    QString m_sourcePath;
    // The source as read once in initTestCase(). It keeps texts and renders for later checks, so
    // tests that are about threads read a source of their own.
    std::unique_ptr<Source> m_source;
};

void TestFaithfulnessCheck::initTestCase()
{
    // Directory, source PDF and its reading depend on each other in this order. If one fails, Qt
    // Test skips the test functions.
    QVERIFY(m_dir.isValid());
    m_sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(writeProgramPdf(m_sourcePath, documentProgram(kPages, Content::Text)));
    m_source = Source::read(m_sourcePath);
    QVERIFY(m_source->readable());
}

// The candidate for `mutation`, made once per run.
QString TestFaithfulnessCheck::candidate(Mutation mutation)
{
    // Named by the enum's number, so a candidate is built on first use and found again by later
    // tests and rows.
    const QString path = m_dir.filePath(QStringLiteral("candidate-%1.pdf").arg(int(mutation)));
    // Missing returns a path where no file is made. The path is not empty, so it is not confused
    // with a candidate that failed to build.
    if (QFile::exists(path) || mutation == Mutation::Missing)
        return path;
    bool made = false;
    switch (mutation) {
    case Mutation::GhostscriptRewrite:
        made = runGhostscript(m_sourcePath, path);
        break;
    case Mutation::LosslessRewrite:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &) {});
        break;
    case Mutation::FewerPages:
        made = writeProgramPdf(path, documentProgram(kPages - 1, Content::Text));
        break;
    case Mutation::GarbledText:
        made = writeProgramPdf(path, documentProgram(kPages, Content::ShiftedText));
        break;
    case Mutation::InvisibleText:
        made = writeProgramPdf(path, documentProgram(kPages, Content::WhiteText));
        break;
    case Mutation::OneWordChanged:
        made = writeProgramPdf(path, documentProgram(kPages, Content::OneWordChanged));
        break;
    case Mutation::PictureWhitened:
        // The picture is still there, same size, but shows nothing: only a render can tell.
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            for (QPDFObjectHandle object : pdf.getAllObjects()) {
                // The grey picture has one byte per pixel, so 80 * 80 = 6400 bytes of 0xff make it
                // white. The null filter says that the data is not compressed. Width, height and
                // the page's drawing commands stay, so a count of images finds nothing missing.
                if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                    object.replaceStreamData(std::string(80 * 80, '\xff'), QPDFObjectHandle::newNull(),
                                             QPDFObjectHandle::newNull());
            }
        });
        break;
    case Mutation::PageEmptied:
        // What a pass that dropped an unreadable content stream writes.
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            // Index 2 is the third page. It stays in the page tree with an empty content stream,
            // so the page count still matches and the loss has to be found on the page itself.
            QPDFObjectHandle page = pdf.getAllPages().at(2);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string()));
        });
        break;
    case Mutation::OutlinesRemoved:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) { pdf.getRoot().removeKey("/Outlines"); });
        break;
    case Mutation::LinksRemoved:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            // Handles refer to the object in the document, so editing the loop's copy of the
            // handle changes the page that is written out.
            for (QPDFObjectHandle page : pdf.getAllPages())
                page.removeKey("/Annots");
        });
        break;
    case Mutation::LinkTargetsRemoved:
        // What Ghostscript does to some links: the annotation stays, its destination goes.
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            for (QPDFObjectHandle page : pdf.getAllPages()) {
                QPDFObjectHandle annotations = page.getKey("/Annots");
                // Pages without links have no /Annots, and the key then reads as null.
                if (!annotations.isArray())
                    continue;
                for (QPDFObjectHandle link : annotations.getArrayAsVector()) {
                    link.removeKey("/Dest");
                    link.removeKey("/A");
                }
            }
        });
        break;
    case Mutation::NotPdf:
        // 200 lines of 30 bytes: a file of 6000 bytes that is neither empty nor a PDF.
        made = TestSupport::writeFile(path, QByteArray("Quarterly figures, not a PDF.\n").repeated(200));
        break;
    case Mutation::Truncated: {
        QFile source(m_sourcePath);
        // The trailer and the pointer to the cross-reference data stand at the end of a PDF, so
        // they are gone with the second half.
        made = source.open(QIODevice::ReadOnly) && TestSupport::writeFile(path, source.read(source.size() / 2));
        break;
    }
    case Mutation::Encrypted:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &) {}, Encryption::UserPassword);
        break;
    case Mutation::Missing:
        break;
    }
    // Empty means that a tool failed. Callers test for it first, so a broken setup does not pass
    // for a verdict.
    return made ? path : QString();
}

QString TestFaithfulnessCheck::plainVariant(const QString &name, const std::function<void(QPDF &)> &change,
                                       Encryption encryption)
{
    // The plain document has three pages reading "Page 1" to "Page 3", and no outline, links or
    // names. It is made on the first call, and only copies of it are edited, so whatever a variant
    // contains was put there by `change`.
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    if (!QFile::exists(plain)
        && !writeProgramPdf(plain, "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
                                   "1 1 3 { 50 700 moveto (Page ) show 3 string cvs show showpage } for\n"))
        return QString();
    const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
    // Unlike candidate(), this writes the file anew on each call, so the same name may be used
    // again with another edit. An empty result means that the edit or the writing failed.
    return rewriteWithQpdf(plain, path, change, encryption) ? path : QString();
}

void TestFaithfulnessCheck::samplePages_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("maxSamples");
    QTest::addColumn<QList<int>>("expected");

    // No pages or no samples must give an empty list, not an error.
    QTest::newRow("no page") << 0 << 6 << QList<int>{};
    QTest::newRow("no sample") << 5 << 0 << QList<int>{};
    QTest::newRow("one page") << 1 << 6 << QList<int>{0};
    QTest::newRow("one sample") << 10 << 1 << QList<int>{0};
    QTest::newRow("two pages") << 2 << 6 << QList<int>{0, 1};
    QTest::newRow("as many pages as samples") << 6 << 6 << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("one page more") << 7 << 6 << QList<int>{0, 1, 2, 4, 5, 6};
    // The ideal step is 99 / 5 = 19.8, so the positions 19.8, 39.6, 59.4 and 79.2 round to 20, 40,
    // 59 and 79 between the fixed ends 0 and 99.
    QTest::newRow("hundred pages") << 100 << 6 << QList<int>{0, 20, 40, 59, 79, 99};
    QTest::newRow("long document, three samples") << 520 << 3 << QList<int>{0, 260, 519};
}

void TestFaithfulnessCheck::samplePages()
{
    QFETCH(int, pageCount);
    QFETCH(int, maxSamples);
    QFETCH(QList<int>, expected);
    QCOMPARE(FaithfulnessCheck::samplePages(pageCount, maxSamples), expected);
}

void TestFaithfulnessCheck::samplePages_spreadEvenly()
{
    for (int pageCount = 1; pageCount <= 60; ++pageCount) {
        // At least two samples are needed for both ends to be included; a single one is the first
        // page only. The page count also falls below the sample count here, and then each page
        // must come exactly once.
        for (int maxSamples = 2; maxSamples <= 8; ++maxSamples) {
            const QList<int> pages = FaithfulnessCheck::samplePages(pageCount, maxSamples);
            const QByteArray context = QByteArray::number(pageCount) + " pages, " + QByteArray::number(maxSamples)
                + " samples";
            QVERIFY2(pages.size() == std::min(pageCount, maxSamples), context);
            QVERIFY2(pages.first() == 0 && pages.last() == pageCount - 1, context);
            int smallestGap = pageCount;
            int largestGap = 0;
            for (qsizetype i = 1; i < pages.size(); ++i) {
                smallestGap = std::min(smallestGap, pages.at(i) - pages.at(i - 1));
                largestGap = std::max(largestGap, pages.at(i) - pages.at(i - 1));
            }
            // A list of one page has no gaps. For longer ones, a smallest gap of 1 or more rules
            // out repeated or descending pages, and a spread of at most 1 means that no stretch of
            // the document is skipped in favour of another.
            if (pages.size() > 1)
                QVERIFY2(smallestGap >= 1 && largestGap - smallestGap <= 1, context);
        }
    }
}

void TestFaithfulnessCheck::missingWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QStringList>("missing");

    const QString sentence = QStringLiteral("Quarterly figures and the notes that go with them, page 12.");
    QTest::newRow("equal") << sentence << sentence << QStringList();
    QTest::newRow("both empty") << QString() << QString() << QStringList();
    QTest::newRow("spacing and line breaks")
        << QStringLiteral("the notes that\ngo with them") << QStringLiteral("the  notes\tthat go with\r\nthem ")
        << QStringList();
    // The search is for words, wherever they stand in the copy, so a tool that writes the lines in
    // another order loses nothing.
    QTest::newRow("lines in another order")
        << QStringLiteral("first line\nsecond line\nthird line") << QStringLiteral("third line\nfirst line\nsecond line")
        << QStringList();
    QTest::newRow("ligatures") << QStringLiteral("the ofﬁce's ﬂuﬀy ﬁgures") << QStringLiteral("the office's fluffy figures")
                               << QStringList();
    QTest::newRow("dash variants and soft hyphen")
        << QStringLiteral("re\u2010examined \u2212 5 quar\u00adterly") << QStringLiteral("re-examined - 5 quarterly")
        << QStringList();
    // Tools guess word breaks from the distance between glyphs, so a lost blank must not make both
    // words count as missing.
    QTest::newRow("word break moved") << QStringLiteral("quarterly figures") << QStringLiteral("quarterlyfigures")
                                      << QStringList();
    // The comparison has one direction: extra words in the copy are no loss.
    QTest::newRow("words added in the copy") << QStringLiteral("the notes") << QStringLiteral("all the notes here")
                                             << QStringList();
    QTest::newRow("one word changed") << sentence << QString(sentence).replace(QStringLiteral("notes"), QStringLiteral("nodes"))
                                      << QStringList{QStringLiteral("notes")};
    // Ghostscript's copy of a real manual: the glyphs are right, the text behind them is not.
    QTest::newRow("ligature mapped to other characters")
        << QStringLiteral("configure the firewall") << QStringLiteral("con\u6600\u6901gure the \u6600\u6901rewall")
        << QStringList{QStringLiteral("configure"), QStringLiteral("firewall")};
    // The missing words are reported in the order of the source text.
    QTest::newRow("copy empty") << QStringLiteral("two words") << QString()
                                << QStringList{QStringLiteral("two"), QStringLiteral("words")};
    QTest::newRow("case matters") << QStringLiteral("Notes") << QStringLiteral("notes") << QStringList{QStringLiteral("Notes")};
}

void TestFaithfulnessCheck::missingWords()
{
    QFETCH(QString, text);
    QFETCH(QString, copy);
    QFETCH(QStringList, missing);
    QCOMPARE(FaithfulnessCheck::missingWords(text, copy), missing);
}

void TestFaithfulnessCheck::blockSimilarity_data()
{
    QTest::addColumn<QImage>("a");
    QTest::addColumn<QImage>("b");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");

    // A page of "text": short dark strokes in lines, on white.
    const auto page = [](int shift, int lines, int grey) {
        // Lines are 12 pixels apart and 6 high; words start every 15 pixels and are 3 to 11 wide,
        // so strokes never touch. Twenty lines end at 10 + 19 * 12 + 6 = 244, within the height of
        // 260.
        QImage image(200, 260, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int line = 0; line < lines; ++line) {
            for (int word = 0; word < 12; ++word)
                painter.fillRect(10 + word * 15 + shift, 10 + line * 12, 3 + (word * 7 + line) % 9, 6, QColor(grey, grey, grey));
        }
        return image;
    };
    const QImage text = page(0, 20, 0);
    QImage blank(text.size(), QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    QImage noisy = text.copy();
    // Flips one bit in a single pixel of every third row, a change of 8 grey levels: 0 becomes 8
    // and 255 becomes 247. Such specks must hardly lower the score.
    for (int y = 0; y < noisy.height(); y += 3)
        noisy.scanLine(y)[(y * 7) % noisy.width()] ^= 0x08;
    QImage greyFill = blank.copy();
    greyFill.fill(QColor(128, 128, 128));

    QTest::newRow("identical") << text << text << 1.0 << 1.0;
    QTest::newRow("both blank") << blank << blank << 1.0 << 1.0;
    QTest::newRow("slight noise") << text << noisy << 0.97 << 1.0;
    // Most of the page is white in both images, so a plain count of equal pixels would score high
    // here. The bound of 0.1 demands that the lost ink decides.
    QTest::newRow("text gone") << text << blank << 0.0 << 0.1;
    QTest::newRow("half of the lines gone") << text << page(0, 10, 0) << 0.3 << 0.7;
    QTest::newRow("lighter ink") << text << page(0, 20, 90) << 0.6 << 0.95;
    QTest::newRow("a grey fill lost") << greyFill << blank << 0.0 << 0.9;
    // Images of unequal size score 0 and are not scaled to fit, although these two show the same
    // page. Callers have to render both at the same size.
    QTest::newRow("sizes differ") << text << text.scaled(100, 130) << 0.0 << 0.0;
}

void TestFaithfulnessCheck::blockSimilarity()
{
    QFETCH(QImage, a);
    QFETCH(QImage, b);
    QFETCH(double, least);
    QFETCH(double, most);
    const double forward = PageSimilarity::blockSimilarity(a, b);
    QVERIFY2(forward >= least && forward <= most, QByteArray::number(forward));
    // Swapping the images must give the same score, so it does not matter which of them is the
    // source.
    QCOMPARE(PageSimilarity::blockSimilarity(b, a), forward);
}

void TestFaithfulnessCheck::sourceRead()
{
    QVERIFY(!m_source->locked());
    QCOMPARE(m_source->pageCount(), kPages);
    QCOMPARE(int(m_source->contents().size()), kPages);
    // The last page also draws the picture.
    QCOMPARE(m_source->contents().back().images, 1);
    // Pages count from 0: the picture belongs to the last page alone, and the first must not be
    // charged with it.
    QCOMPARE(m_source->contents().front().images, 0);
    QVERIFY(m_source->contents().front().size > 1000);
    // Index 2 is the page printed as "Page 3". The text keeps its blanks here.
    QVERIFY(m_source->text(2).startsWith(QStringLiteral("Page 3, line 1: quarterly figures")));
    const DocumentParts &parts = m_source->parts();
    QCOMPARE(parts.outlineItems, 2);
    QCOMPARE(parts.linkAnnotations, 2);
    // Both links count as resolving, the one to a web address as well as the one to a page.
    QCOMPARE(parts.resolvingLinks, 2);
    QVERIFY(!parts.isSigned);
    QCOMPARE(parts.restrictions, 0);
}

void TestFaithfulnessCheck::partsReadingHearsAStop()
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(m_sourcePath).constData());
    std::atomic<bool> stop{false};
    // The first reading has the flag down and shows that the document can be read to the end, so
    // the exception below can only come from the stop.
    QCOMPARE(DocumentParts::read(pdf, &stop).resolvingLinks, 2);
    // Resolving a manual's links takes seconds: a stop raised meanwhile ends the reading.
    stop = true;
    bool stopped = false;
    // A stop leaves the reading as an exception, not as a half-filled result that could be taken
    // for a document with few links.
    try {
        DocumentParts::read(pdf, &stop);
    } catch (const PageContents::Stopped &) {
        stopped = true;
    }
    QVERIFY(stopped);
}

void TestFaithfulnessCheck::sourceRead_unreadable_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<bool>("locked");

    QTest::newRow("not a PDF") << Mutation::NotPdf << false;
    QTest::newRow("truncated") << Mutation::Truncated << false;
    QTest::newRow("missing") << Mutation::Missing << false;
    QTest::newRow("user password") << Mutation::Encrypted << true;
}

void TestFaithfulnessCheck::sourceRead_unreadable()
{
    QFETCH(Mutation, mutation);
    QFETCH(bool, locked);
    const QString path = candidate(mutation);
    QVERIFY(!path.isEmpty());
    // A source object comes back even for a file that cannot be opened; its readable() and
    // locked() tell what happened. Only the file with a user password is locked.
    const std::unique_ptr<Source> source = Source::read(path);
    QVERIFY(!source->readable());
    QCOMPARE(source->locked(), locked);
}

void TestFaithfulnessCheck::structureCounts_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("resolving");

    // %page is the second page, %orphan a page object outside the page tree. Named destinations:
    // (tree-bare) and (tree-wrapped) in /Root /Names /Dests, /bare and /wrapped in /Root /Dests.
    QTest::newRow("explicit destination") << QByteArray("/Dest") << QByteArray("[%page /Fit]") << 1;
    QTest::newRow("name tree, bare array") << QByteArray("/Dest") << QByteArray("(tree-bare)") << 1;
    QTest::newRow("name tree, wrapped") << QByteArray("/Dest") << QByteArray("(tree-wrapped)") << 1;
    QTest::newRow("catalog dictionary, bare array") << QByteArray("/Dest") << QByteArray("/bare") << 1;
    QTest::newRow("catalog dictionary, wrapped") << QByteArray("/Dest") << QByteArray("/wrapped") << 1;
    QTest::newRow("go-to action") << QByteArray("/A") << QByteArray("<< /S /GoTo /D [%page /Fit] >>") << 1;
    QTest::newRow("go-to action, named") << QByteArray("/A") << QByteArray("<< /S /GoTo /D (tree-wrapped) >>") << 1;
    QTest::newRow("unknown name") << QByteArray("/Dest") << QByteArray("(nowhere)") << 0;
    QTest::newRow("page outside the document") << QByteArray("/Dest") << QByteArray("[%orphan /Fit]") << 0;
    // Only a reference to a page object counts as a target inside the document, so a page given by
    // its number does not resolve.
    QTest::newRow("page number") << QByteArray("/Dest") << QByteArray("[1 /Fit]") << 0;
    QTest::newRow("empty destination") << QByteArray("/Dest") << QByteArray("[]") << 0;
}

// One outline item and one link on the first page, both with the same target: each counts as a
// part whether or not it leads anywhere, and separately when it does.
void TestFaithfulnessCheck::structureCounts()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, target);
    QFETCH(int, resolving);

    const QString path = plainVariant(QStringLiteral("structure-%1").arg(QTest::currentDataTag()), [&](QPDF &pdf) {
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        const QByteArray page = QByteArray::fromStdString(pages.at(1).unparse());
        // The page gets an object number but no place in the page tree, so a reference to it is
        // valid and still leads to no page.
        const QByteArray orphan = QByteArray::fromStdString(
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")).unparse());
        const auto parse = [&](QByteArray text) {
            // "%" starts a comment in PDF syntax, so both placeholders must be replaced by
            // references before the text is parsed.
            text.replace("%page", page).replace("%orphan", orphan);
            return QPDFObjectHandle::parse(&pdf, text.toStdString());
        };
        QPDFObjectHandle root = pdf.getRoot();
        // The names in a name tree have to be sorted, and "tree-bare" comes before "tree-wrapped".
        // These two and the two in /Dests below make the four named destinations counted at the
        // end.
        root.replaceKey("/Names", parse("<< /Dests << /Names [(tree-bare) [%page /Fit] "
                                        "(tree-wrapped) << /D [%page /Fit] >>] >> >>"));
        root.replaceKey("/Dests", parse("<< /bare [%page /Fit] /wrapped << /D [%page /Fit] >> >>"));

        QPDFObjectHandle outlineRoot = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 1 >>"));
        QPDFObjectHandle item = pdf.makeIndirectObject(parse("<< /Title (Item) >>"));
        item.replaceKey("/Parent", outlineRoot);
        // Item and link get the same entry, so a single expected number serves for both counts of
        // resolving parts.
        item.replaceKey(key.toStdString(), parse(target));
        outlineRoot.replaceKey("/First", item);
        outlineRoot.replaceKey("/Last", item);
        root.replaceKey("/Outlines", outlineRoot);

        QPDFObjectHandle link = pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Link /Rect [50 50 200 80] >>"));
        link.replaceKey(key.toStdString(), parse(target));
        pages.at(0).replaceKey("/Annots", QPDFObjectHandle::newArray({link}));
    });
    QVERIFY(!path.isEmpty());

    const std::unique_ptr<Source> source = Source::read(path);
    QVERIFY(source->readable());
    const DocumentParts &parts = source->parts();
    // The totals stay at 1 even in rows where the target leads nowhere. Comparing the two kinds of
    // count is how a copy that kept its links but lost their targets can be told apart.
    QCOMPARE(parts.outlineItems, 1);
    QCOMPARE(parts.resolvingOutlineItems, resolving);
    QCOMPARE(parts.linkAnnotations, 1);
    QCOMPARE(parts.resolvingLinks, resolving);
    QCOMPARE(parts.namedDestinations, 4);
}

void TestFaithfulnessCheck::check_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<Origin>("origin");
    QTest::addColumn<Verdict>("expected");
    QTest::addColumn<int>("page");

    // Page is counted from 0, and -1 stands for a verdict on the document as a whole, such as a
    // lost part or a file that cannot be read.
    QTest::newRow("Ghostscript rewrite") << Mutation::GhostscriptRewrite << Origin::Redrawn << Verdict::Faithful << -1;
    QTest::newRow("lossless rewrite") << Mutation::LosslessRewrite << Origin::Lossless << Verdict::Faithful << -1;
    // The same file is tried under both origins. The origin changes how much is read and rendered,
    // as check() verifies, but not the verdict.
    QTest::newRow("lossless rewrite, read as redrawn") << Mutation::LosslessRewrite << Origin::Redrawn
                                                       << Verdict::Faithful << -1;
    QTest::newRow("fewer pages") << Mutation::FewerPages << Origin::Redrawn << Verdict::PageCountDiffers << -1;
    QTest::newRow("garbled text") << Mutation::GarbledText << Origin::Redrawn << Verdict::TextDiffers << 0;
    // Index 4 is page 5. The pages before it are equal, so the finding must name the page that
    // differs and not just the first one.
    QTest::newRow("one word on page 5") << Mutation::OneWordChanged << Origin::Redrawn << Verdict::TextDiffers << 4;
    // The text still extracts as it was: only the renders see that nothing shows.
    QTest::newRow("invisible text") << Mutation::InvisibleText << Origin::Redrawn << Verdict::LooksDifferent << 0;
    QTest::newRow("picture whitened") << Mutation::PictureWhitened << Origin::Redrawn << Verdict::LooksDifferent
                                      << kPages - 1;
    QTest::newRow("picture whitened, lossless") << Mutation::PictureWhitened << Origin::Lossless
                                                << Verdict::LooksDifferent << kPages - 1;
    // The emptied page has lost its text as well as its looks. The text is what gets reported.
    QTest::newRow("page emptied, lossless") << Mutation::PageEmptied << Origin::Lossless << Verdict::TextDiffers << 2;
    QTest::newRow("outlines removed") << Mutation::OutlinesRemoved << Origin::Lossless << Verdict::PartsLost << -1;
    QTest::newRow("links removed") << Mutation::LinksRemoved << Origin::Lossless << Verdict::PartsLost << -1;
    QTest::newRow("link targets removed") << Mutation::LinkTargetsRemoved << Origin::Lossless << Verdict::PartsLost
                                          << -1;
    QTest::newRow("not a PDF") << Mutation::NotPdf << Origin::Redrawn << Verdict::Unreadable << -1;
    QTest::newRow("truncated") << Mutation::Truncated << Origin::Redrawn << Verdict::Unreadable << -1;
    QTest::newRow("user password") << Mutation::Encrypted << Origin::Redrawn << Verdict::Unreadable << -1;
    QTest::newRow("missing") << Mutation::Missing << Origin::Redrawn << Verdict::Unreadable << -1;
}

void TestFaithfulnessCheck::check()
{
    QFETCH(Mutation, mutation);
    QFETCH(Origin, origin);
    QFETCH(Verdict, expected);
    QFETCH(int, page);
    // Built once and shared, so the rows that try one mutation under two origins compare the same
    // file.
    const QString path = candidate(mutation);
    QVERIFY(!path.isEmpty());
    Options options;
    options.origin = origin;
    const Finding finding = FaithfulnessCheck::check(*m_source, path, options);
    QCOMPARE(finding.verdict, expected);
    QCOMPARE(finding.page, page);
    if (expected == Verdict::Faithful) {
        QVERIFY2(finding.lowestSimilarity >= 0.95, QByteArray::number(finding.lowestSimilarity));
        // A short document has every redrawn page rendered; a lossless copy that kept every
        // content stream needs no page read.
        QCOMPARE(finding.pagesRendered, origin == Origin::Redrawn ? kPages : 2);
        QCOMPARE(finding.pagesRead, mutation == Mutation::LosslessRewrite && origin == Origin::Lossless ? 0 : kPages);
    }
    // The word reported is the one the source had, "notes", and not the "nodes" found in the copy.
    if (mutation == Mutation::OneWordChanged)
        QCOMPARE(finding.missingWord, QStringLiteral("notes"));
    if (expected != Verdict::Faithful)
        QVERIFY(!finding.description().isEmpty());
}

// Ghostscript turns a page whose text runs sideways. Its text is all there, and in a long
// document the page is rarely among those rendered: the turn itself must have it rendered.
void TestFaithfulnessCheck::check_turnedPage()
{
    constexpr int pages = 30;
    constexpr int turned = 14; // not among the sampled pages of 30
    // Eight samples of 30 pages lie 29 / 7 = 4.14 apart and round to 0, 4, 8, 12, 17, 21, 25 and
    // 29. Index 14 falls between 12 and 17, so plain sampling would not render it. The line guards
    // the test against a change in the sampling.
    QVERIFY(!FaithfulnessCheck::samplePages(pages, 8).contains(turned));
    const QString source = m_dir.filePath(QStringLiteral("long.pdf"));
    QVERIFY(writeProgramPdf(source, documentProgram(pages, Content::Text)));
    const QString copy = m_dir.filePath(QStringLiteral("long-turned.pdf"));
    QVERIFY(rewriteWithQpdf(source, copy, [](QPDF &pdf) {
        QPDFObjectHandle page = pdf.getAllPages().at(turned);
        // Turns the page by 90 degrees without touching its content stream, so text and page count
        // stay equal and only the orientation differs.
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    }));
    Options options;
    options.origin = Origin::Redrawn;
    auto longSource = Source::read(source);
    const Finding finding = FaithfulnessCheck::check(*longSource, copy, options);
    QCOMPARE(finding.verdict, Verdict::LooksDifferent);
    QCOMPARE(finding.page, turned);
}

// The fixed-size modes: pages scaled to 30 % and fitted into the first page's size, images
// downsampled. Compared at the copy's own resolution, it is the same document.
void TestFaithfulnessCheck::check_scaledCopy()
{
    const QString scaled = m_dir.filePath(QStringLiteral("scaled.pdf"));
    // At pdfwrite's default of 720 dpi, 1836 x 2376 pixels are 183.6 x 237.6 points, which is 30 %
    // of 612 x 792. This has to match the pageScale given below.
    QVERIFY(runGhostscript(m_sourcePath, scaled,
                           {QStringLiteral("-dPDFSETTINGS=/ebook"), QStringLiteral("-g1836x2376"),
                            QStringLiteral("-dPDFFitPage")}));
    Options options;
    options.pageScale = 0.3;
    const Finding finding = FaithfulnessCheck::check(*m_source, scaled, options);
    QVERIFY2(finding.verdict == Verdict::Faithful,
             qPrintable(finding.description() + QStringLiteral(", similarity %1").arg(finding.lowestSimilarity)));
    QCOMPARE(finding.pagesRendered, kPages);

    // Scaled or not, a page that shows nothing is not the same page.
    const QString blank = m_dir.filePath(QStringLiteral("scaled-blank.pdf"));
    // The candidate with white text is scaled in the same way, so the scale is right and only the
    // missing ink can cause the verdict.
    QVERIFY(runGhostscript(candidate(Mutation::InvisibleText), blank,
                           {QStringLiteral("-dPDFSETTINGS=/ebook"), QStringLiteral("-g1836x2376"),
                            QStringLiteral("-dPDFFitPage")}));
    QCOMPARE(FaithfulnessCheck::check(*m_source, blank, options).verdict, Verdict::LooksDifferent);
}

void TestFaithfulnessCheck::check_movedPicture_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("wordChanged");
    QTest::addColumn<int>("whiteRows");
    QTest::addColumn<Origin>("origin");
    QTest::addColumn<Verdict>("expected");

    // A point is a pixel at the compare resolution, so these are moves by whole pixels. One pixel
    // in any direction passes on a redrawn copy, three do not.
    QTest::newRow("1 px right") << QPoint(1, 0) << false << 0 << Origin::Redrawn << Verdict::Faithful;
    QTest::newRow("1 px diagonally") << QPoint(-1, 1) << false << 0 << Origin::Redrawn << Verdict::Faithful;
    QTest::newRow("3 px right") << QPoint(3, 0) << false << 0 << Origin::Redrawn << Verdict::LooksDifferent;
    QTest::newRow("1 px right, one word changed") << QPoint(1, 0) << true << 0 << Origin::Redrawn
                                                  << Verdict::TextDiffers;
    // 40 of the picture's 160 rows are white. Allowing for the move must not hide that a quarter
    // of the picture is gone.
    QTest::newRow("1 px right, a quarter of the picture white") << QPoint(1, 0) << false << 40 << Origin::Redrawn
                                                                << Verdict::LooksDifferent;
    // A lossless copy draws the source's objects where they were: a move is a fault there.
    QTest::newRow("1 px right, lossless") << QPoint(1, 0) << false << 0 << Origin::Lossless
                                          << Verdict::LooksDifferent;
}

// A redrawn copy that places a picture one pixel further at the compare resolution shows the
// same page; one that also lost a word or part of the picture does not.
void TestFaithfulnessCheck::check_movedPicture()
{
    QFETCH(QPoint, move);
    QFETCH(bool, wordChanged);
    QFETCH(int, whiteRows);
    QFETCH(Origin, origin);
    QFETCH(Verdict, expected);
    const QString sourcePath = m_dir.filePath(QStringLiteral("picture.pdf"));
    // The unmoved source is the same for all rows and is made once, while each row writes a copy
    // of its own, named by its tag.
    if (!QFile::exists(sourcePath))
        QVERIFY(writeProgramPdf(sourcePath, movedPictureProgram(0, 0)));
    const QString copyPath = m_dir.filePath(QStringLiteral("picture-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(writeProgramPdf(copyPath, movedPictureProgram(move.x(), move.y(), wordChanged, whiteRows)));

    const std::unique_ptr<Source> source = Source::read(sourcePath);
    QVERIFY(source->readable());
    Options options;
    options.origin = origin;
    const Finding finding = FaithfulnessCheck::check(*source, copyPath, options);
    // The message gives the similarity reached, which shows whether a failing row missed its limit
    // narrowly or by far.
    QVERIFY2(finding.verdict == expected,
             qPrintable(finding.description() + QStringLiteral(", similarity %1").arg(finding.lowestSimilarity)));
    if (expected == Verdict::Faithful)
        QVERIFY2(finding.lowestSimilarity >= 0.99, QByteArray::number(finding.lowestSimilarity));
    if (expected != Verdict::Faithful)
        QCOMPARE(finding.page, 0);
}

void TestFaithfulnessCheck::partsKept_data()
{
    QTest::addColumn<QString>("part");

    QTest::newRow("form fields") << QStringLiteral("its form fields");
    QTest::newRow("attachments") << QStringLiteral("its attachments");
    QTest::newRow("tags") << QStringLiteral("its tags");
    QTest::newRow("language") << QStringLiteral("its language");
    QTest::newRow("mark") << QStringLiteral("its tagged-document mark");
    QTest::newRow("page labels") << QStringLiteral("its page labels");
    QTest::newRow("layers") << QStringLiteral("its layers");
    QTest::newRow("named destinations") << QStringLiteral("its named destinations");
    QTest::newRow("restrictions") << QStringLiteral("its restrictions");
}

// A document with one part that is not drawn: a lossless copy keeps it and passes; a copy whose
// pages are the same but without the part is refused, and the part is named.
void TestFaithfulnessCheck::partsKept()
{
    QFETCH(QString, part);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Adds the part that the row's tag names, so a new row needs a branch with exactly its tag.
    // The restrictions have none: they come from the encryption chosen below, not from an object
    // in the document.
    const auto add = [&](QPDF &pdf) {
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        const auto parse = [&](const std::string &text) { return QPDFObjectHandle::parse(&pdf, text); };
        if (tag == QStringLiteral("form fields")) {
            QPDFObjectHandle field = pdf.makeIndirectObject(
                parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann Example) /Rect [50 600 300 630] >>"));
            // The field is also an annotation of the page, so it is entered twice, in the page's
            // /Annots and in the form's /Fields, both times as the same object.
            field.replaceKey("/P", page);
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
            root.replaceKey("/AcroForm", parse("<< /Fields [] >>"));
            // getKey() returns a handle to the array inside the catalog, so appending to it
            // changes the document. The field is added this way because it exists as an object and
            // not as text to parse.
            root.getKey("/AcroForm").getKey("/Fields").appendItem(field);
        } else if (tag == QStringLiteral("attachments")) {
            QPDFObjectHandle file = QPDFObjectHandle::newStream(&pdf, std::string("figures,1,2,3\n"));
            file.getDict().replaceKey("/Type", parse("/EmbeddedFile"));
            QPDFObjectHandle fileEntry = pdf.makeIndirectObject(parse("<< /Type /Filespec /F (figures.csv) /EF << >> >>"));
            fileEntry.getKey("/EF").replaceKey("/F", file);
            root.replaceKey("/Names", parse("<< /EmbeddedFiles << /Names [] >> >>"));
            QPDFObjectHandle names = root.getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
            // The array of a name tree alternates between names and values, so the name has to be
            // appended before its file entry.
            names.appendItem(QPDFObjectHandle::newString("figures.csv"));
            names.appendItem(fileEntry);
        } else if (tag == QStringLiteral("tags")) {
            root.replaceKey("/StructTreeRoot", pdf.makeIndirectObject(parse("<< /Type /StructTreeRoot /K [] >>")));
        } else if (tag == QStringLiteral("language")) {
            root.replaceKey("/Lang", QPDFObjectHandle::newString("en-GB"));
        } else if (tag == QStringLiteral("mark")) {
            root.replaceKey("/MarkInfo", parse("<< /Marked true >>"));
        } else if (tag == QStringLiteral("page labels")) {
            root.replaceKey("/PageLabels", parse("<< /Nums [0 << /S /r >>] >>"));
        } else if (tag == QStringLiteral("layers")) {
            QPDFObjectHandle group = pdf.makeIndirectObject(parse("<< /Type /OCG /Name (Notes) >>"));
            root.replaceKey("/OCProperties", parse("<< /OCGs [] /D << /Order [] >> >>"));
            root.getKey("/OCProperties").getKey("/OCGs").appendItem(group);
        } else if (tag == QStringLiteral("named destinations")) {
            root.replaceKey("/Names", parse("<< /Dests << /Names [(intro) []] >> >>"));
            // The parsed text holds an empty array as a placeholder at index 1, after the name. It
            // is replaced here by a real destination, because the page is at hand as an object.
            root.getKey("/Names").getKey("/Dests").getKey("/Names").setArrayItem(
                1, QPDFObjectHandle::newArray({page, parse("/Fit")}));
        }
    };
    const Encryption encryption = tag == QStringLiteral("restrictions") ? Encryption::OwnerPasswordOnly : Encryption::None;
    const QString withPart = plainVariant(QStringLiteral("part-%1").arg(tag), add, encryption);
    QVERIFY(!withPart.isEmpty());
    const std::unique_ptr<Source> source = Source::read(withPart);
    QVERIFY(source->readable());

    Options lossless;
    lossless.origin = Origin::Lossless;
    const QString kept = m_dir.filePath(QStringLiteral("part-%1-kept.pdf").arg(tag));
    // Written with the encryption of its source, so that in the restrictions row the copy
    // withholds the same rights.
    QVERIFY(rewriteWithQpdf(withPart, kept, [](QPDF &) {}, encryption));
    const Finding keptFinding = FaithfulnessCheck::check(*source, kept, lossless);
    QCOMPARE(keptFinding.verdict, Verdict::Faithful);

    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    // plain.pdf exists by now, as plainVariant() made it above. Its pages are those of the source,
    // so the part is all that is missing.
    const Finding lostFinding = FaithfulnessCheck::check(*source, plain, lossless);
    QCOMPARE(lostFinding.verdict, Verdict::PartsLost);
    // Exactly one entry is expected, so adding the part must not make the document seem to have
    // lost a second one as well.
    QCOMPARE(lostFinding.lostParts, QStringList{part});
    QCOMPARE(lostFinding.description(), QStringLiteral("it would lose ") + part);

    if (tag == QStringLiteral("form fields")) {
        // The field is there, but its value is not.
        const QString emptied = plainVariant(QStringLiteral("part-form-emptied"), [&](QPDF &pdf) {
            // The variant starts from the plain document again, so the field has to be added once
            // more before its value can be cut to one letter. The number of fields is then equal,
            // and only a comparison of the values can find the loss.
            add(pdf);
            QPDFObjectHandle(pdf.getAllPages().at(0)).getKey("/Annots").getArrayItem(0).replaceKey("/V", QPDFObjectHandle::newString("A"));
        });
        QCOMPARE(FaithfulnessCheck::check(*source, emptied, lossless).lostParts, QStringList{part});
    }
}

void TestFaithfulnessCheck::signatureRecognised()
{
    const auto sign = [](bool withValue) {
        // Captured by value, since the returned function is called after `sign` has returned and
        // its parameter is gone.
        return [withValue](QPDF &pdf) {
            QPDFObjectHandle page = pdf.getAllPages().at(0);
            QPDFObjectHandle field = pdf.makeIndirectObject(
                QPDFObjectHandle::parse(&pdf, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] >>"));
            if (withValue)
                field.replaceKey("/V", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                           &pdf, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 1 2 3] >>")));
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
            // The signature flags are the same in both documents, so they cannot be what tells
            // them apart. The /V entry of the field has to decide.
            pdf.getRoot().replaceKey("/AcroForm", QPDFObjectHandle::parse(&pdf, "<< /Fields [] /SigFlags 3 >>"));
            pdf.getRoot().getKey("/AcroForm").getKey("/Fields").appendItem(field);
        };
    };
    const QString signedPath = plainVariant(QStringLiteral("signed"), sign(true));
    const QString unsignedPath = plainVariant(QStringLiteral("signature-field-only"), sign(false));
    QVERIFY(!signedPath.isEmpty() && !unsignedPath.isEmpty());
    QVERIFY(Source::read(signedPath)->parts().isSigned);
    // An empty signature field is only a form field: a copy that keeps it loses nothing.
    QVERIFY(!Source::read(unsignedPath)->parts().isSigned);
}

// A page whose content stream inflates to far more than any real page (twice deflated, so the
// file stays small): reading it stays within the cap, and a redrawn copy is not trusted.
void TestFaithfulnessCheck::decompressionBomb()
{
    const QByteArray once = TestSupport::deflatedSpaces(qint64(200) << 20);
    // qCompress puts a 4-byte length in front of its zlib data, which a PDF filter does not
    // expect, so it is cut off. Deflating the already deflated data again makes the file small
    // enough for the size check below.
    const QByteArray twice = qCompress(once, 9).mid(4);
    const QString bomb = plainVariant(QStringLiteral("bomb"), [&](QPDF &pdf) {
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf);
        // Naming the filter twice makes a reader inflate the data twice to get at the content.
        contents.replaceStreamData(twice.toStdString(), QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"),
                                   QPDFObjectHandle::newNull());
        QPDFObjectHandle(pdf.getAllPages().at(1)).replaceKey("/Contents", contents);
    });
    QVERIFY(!bomb.isEmpty());
    QVERIFY(QFileInfo(bomb).size() < 256 * 1024);

    // Taken before the reading, so that the limit at the end covers reading and both checks.
    const long before = peakMemoryKiB();
    const std::unique_ptr<Source> source = Source::read(bomb);
    QVERIFY(source->readable());
    // Only the page with the oversized stream is marked. The document as a whole stays readable,
    // and its other pages are judged as usual.
    QVERIFY(source->contents().at(1).overCap);
    QVERIFY(!source->contents().at(0).overCap);

    Options redrawn;
    // The file is compared with itself, so nothing differs. The verdict shows that a page whose
    // content was not read in full is not passed as faithful when the copy is said to be redrawn.
    const Finding finding = FaithfulnessCheck::check(*source, bomb, redrawn);
    QCOMPARE(finding.verdict, Verdict::TooComplex);
    QCOMPARE(finding.page, 1);
    // The same streams copied byte for byte need no reading, and the heavy page is not drawn.
    Options lossless;
    lossless.origin = Origin::Lossless;
    const Finding kept = FaithfulnessCheck::check(*source, bomb, lossless);
    QCOMPARE(kept.verdict, Verdict::Faithful);
    // The document has three pages, and the two that are rendered are the ones around the heavy
    // page.
    QCOMPARE(kept.pagesRendered, 2);
    const long grownMiB = (peakMemoryKiB() - before) / 1024;
    // The argument of 200 << 20 stands for 200 MiB of content. Growth below 200 MiB means that the
    // inflated stream was never held as a whole.
    QVERIFY2(grownMiB < 200, QByteArray::number(qlonglong(grownMiB)) + " MiB");
}

void TestFaithfulnessCheck::stopped()
{
    const QString path = candidate(Mutation::GhostscriptRewrite);
    QVERIFY(!path.isEmpty());
    std::atomic<bool> stop = true;
    // The flag is up before the call. The last check of this test uses the same source with the
    // flag down, so a stopped check must leave the source fit for further use.
    QCOMPARE(FaithfulnessCheck::check(*m_source, path, Options(), &stop).verdict, Verdict::Stopped);
    QVERIFY(!Source::read(m_sourcePath, &stop)->readable());
    stop = false;
    QCOMPARE(FaithfulnessCheck::check(*m_source, path, Options(), &stop).verdict, Verdict::Faithful);
}

// The check runs on worker threads, one document each.
void TestFaithfulnessCheck::check_concurrently()
{
    const QString faithful = candidate(Mutation::GhostscriptRewrite);
    const QString garbled = candidate(Mutation::GarbledText);
    QVERIFY(!faithful.isEmpty() && !garbled.isEmpty());
    std::atomic<int> wrong = 0;
    const auto run = [&](const QString &path, Verdict expected) {
        // Each thread reads a source of its own and shares only the path, because a source gathers
        // texts and renders while it is being checked.
        const std::unique_ptr<Source> source = Source::read(m_sourcePath);
        for (int round = 0; round < 3; ++round) {
            if (FaithfulnessCheck::check(*source, path, Options()).verdict != expected)
                ++wrong;
        }
    };
    std::thread first(run, faithful, Verdict::Faithful);
    std::thread second(run, garbled, Verdict::TextDiffers);
    first.join();
    second.join();
    QCOMPARE(wrong.load(), 0);
}

void TestFaithfulnessCheck::cleanup()
{
    // Qt Test calls this after each test function and each data row, also when one failed and
    // returned early, so a worker count set by a test does not carry over to the next.
    WorkerPool::setSize(0);
}

void TestFaithfulnessCheck::check_sameOnAnyNumberOfWorkers_data()
{
    QTest::addColumn<Mutation>("mutation"); // Missing: the heavy pages' copy
    QTest::addColumn<Origin>("origin");

    QTest::newRow("Ghostscript rewrite") << Mutation::GhostscriptRewrite << Origin::Redrawn;
    QTest::newRow("lossless rewrite") << Mutation::LosslessRewrite << Origin::Lossless;
    QTest::newRow("lossless rewrite, read as redrawn") << Mutation::LosslessRewrite << Origin::Redrawn;
    QTest::newRow("garbled text") << Mutation::GarbledText << Origin::Redrawn;
    QTest::newRow("one word on page 5") << Mutation::OneWordChanged << Origin::Redrawn;
    QTest::newRow("invisible text") << Mutation::InvisibleText << Origin::Redrawn;
    QTest::newRow("picture whitened") << Mutation::PictureWhitened << Origin::Redrawn;
    QTest::newRow("page emptied, lossless") << Mutation::PageEmptied << Origin::Lossless;
    // Reuses Missing as a marker for documents of its own. A check that judged pages as they
    // finish would report page 7 here.
    QTest::newRow("slow page 2 and quick page 7 differ") << Mutation::Missing << Origin::Redrawn;
}

// Pages are read and rendered on several threads, and judged in page order: the verdict, its
// page and its figures are those of one thread, and progress is told on the calling thread,
// counting up.
void TestFaithfulnessCheck::check_sameOnAnyNumberOfWorkers()
{
    QFETCH(Mutation, mutation);
    QFETCH(Origin, origin);
    QString sourcePath = m_sourcePath, path = candidate(mutation);
    if (mutation == Mutation::Missing) {
        sourcePath = m_dir.filePath(QStringLiteral("heavy.pdf"));
        path = m_dir.filePath(QStringLiteral("heavy-copy.pdf"));
        // The copy is written after its source, and only if that worked, so finding the copy means
        // that both are there.
        QVERIFY(QFile::exists(path) || (writeProgramPdf(sourcePath, heavyPageProgram(false))
                                        && writeProgramPdf(path, heavyPageProgram(true))));
    }
    QVERIFY(!path.isEmpty());

    std::optional<Finding> single;
    // The run with one worker gives the reference. Four workers are tried three times, because the
    // order in which threads finish varies from run to run.
    for (const int workers : {1, 4, 4, 4}) {
        WorkerPool::setSize(workers);
        // A fresh source each time: its cached texts and renders would hide the threads' work.
        const std::unique_ptr<Source> source = Source::read(sourcePath);
        QList<int> told;
        bool onCallingThread = true;
        Options options;
        options.origin = origin;
        options.pageRendered = [&](int done, int) {
            // The list is filled without a lock. That is sound only if progress is told on the
            // thread that called the check, which is verified as soon as the check returns.
            told.append(done);
            onCallingThread = onCallingThread && QThread::currentThread() == thread();
        };
        const Finding finding = FaithfulnessCheck::check(*source, path, options);
        QVERIFY(onCallingThread);
        for (int i = 0; i < told.size(); ++i)
            QCOMPARE(told.at(i), i + 1);
        // The page that differs counts as rendered but is not told as progress, so there is one
        // call less. In the heavy document two pages are rendered and only the first is told.
        QCOMPARE(told.size(), finding.pagesRendered - (finding.verdict == Verdict::LooksDifferent ? 1 : 0));
        if (!single) {
            single = finding;
            continue;
        }
        QCOMPARE(finding.verdict, single->verdict);
        QCOMPARE(finding.page, single->page);
        QCOMPARE(finding.pagesRead, single->pagesRead);
        QCOMPARE(finding.pagesRendered, single->pagesRendered);
        // The lowest similarity covers the pages judged in order. A render of a later page that
        // happened to finish early must not lower it.
        QCOMPARE(finding.lowestSimilarity, single->lowestSimilarity);
        QCOMPARE(finding.missingWord, single->missingWord);
    }
    if (mutation == Mutation::Missing) {
        QCOMPARE(single->verdict, Verdict::LooksDifferent);
        QCOMPARE(single->page, 1);
        // Pages 1 and 2 count and no others. Page 7 may well have been rendered by then, but its
        // result must not show in the finding.
        QCOMPARE(single->pagesRendered, 2);
    }
}

// A stop raised while workers render ends the check at once: the pages in flight finish, no
// other starts, and no worker is left running.
void TestFaithfulnessCheck::check_stopWhileWorkersRun()
{
    WorkerPool::setSize(4);
    const QString path = candidate(Mutation::GhostscriptRewrite);
    QVERIFY(!path.isEmpty());
    const std::unique_ptr<Source> source = Source::read(m_sourcePath);
    std::atomic<bool> stop = false;
    QElapsedTimer sinceStop;
    Options options;
    options.pageRendered = [&](int, int) {
        // The flag goes up from within the check, when the first page is told and the workers may
        // be busy with others. Nothing else raises it, so a verdict of Stopped also proves that
        // this callback ran.
        stop = true;
        sinceStop.start();
    };
    const Finding finding = FaithfulnessCheck::check(*source, path, options, &stop);
    QCOMPARE(finding.verdict, Verdict::Stopped);
    // Pages that finish after the stop are not counted, however many were in flight.
    QCOMPARE(finding.pagesRendered, 1);
    // A guard against a hang, far above a page's render.
    QVERIFY2(sinceStop.elapsed() < 5000, QByteArray::number(sinceStop.elapsed()));
    // Waits for the pool to drain, with the same limit against a hang, before the count of active
    // threads is read.
    QVERIFY(WorkerPool::pool().waitForDone(5000));
    QCOMPARE(WorkerPool::pool().activeThreadCount(), 0);
}

// Uses a QCoreApplication, so the tests run without a display. Filling rectangles on a QImage, as
// blockSimilarity_data() does, needs no more than that.
QTEST_GUILESS_MAIN(TestFaithfulnessCheck)
#include "tst_faithfulnesscheck.moc"
