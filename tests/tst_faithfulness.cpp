/*
 * Builds PDF copies with known faults and tests that a faithfulness check gives the expected
 * verdict on them. Ghostscript first turns a PostScript program into the source PDF, whose profile
 * is read once and kept for the comparison tests. Altered copies are made from that source, or
 * from a variant of its program, the first time a test asks for one, and are then reused from a
 * temporary directory. Other tests try page sampling, text similarity, blank pages and the
 * counting of outline items and links on small inputs of their own. The gs program has to be
 * installed, since even the source is made with it.
 */
#include "faithfulnesscheck.h"
#include "testsupport.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace FaithfulnessCheck;

namespace FaithfulnessCheck {

// Names the verdict in failure messages.
char *toString(Verdict verdict)
{
    // Indexed by the numeric value of the verdict, so the names must stand in the order of the
    // enum. A verdict added to the enum needs its name here as well, or the lookup reads past the
    // array.
    static const char *const names[] = {"Faithful", "Unreadable", "PageCountDiffers", "TextDiffers",
                                        "BlankPages", "OutlinesLost", "LinksLost", "Stopped"};
    // Qt Test releases the returned string with delete[], so it must be a heap copy and not the
    // literal itself. QCOMPARE finds the function by argument-dependent lookup, which is why it
    // stands in the namespace of Verdict.
    return qstrdup(names[int(verdict)]);
}

} // namespace FaithfulnessCheck

namespace {

// Must stay at 4 or more: the outline points at page 3 even in the copy that has one page fewer.
constexpr int kPages = 8;

enum class Content {
    Text,        // black text and a blue block on every page
    ShiftedText, // the same, every letter shifted by one: garbled text of the same length
    WhiteText,   // the same text painted white, no block: renders blank
};

// Each candidate the check is tried on, made from the source.
enum class Mutation {
    GhostscriptRewrite,
    LosslessRewrite,
    FewerPages,
    GarbledText,
    BlankPages,
    OutlinesRemoved,
    NamedDestinationsRemoved,
    LinksRemoved,
    LinkTargetsRemoved,
    NotPdf,
    Truncated,
    Encrypted,
    Missing,
};

QByteArray shiftLetters(const QByteArray &text)
{
    // Works on a copy and wraps at the end of the alphabet, so "z" becomes "a" and "Page 1"
    // becomes "Qbhf 1". Digits, spaces and punctuation stay, which keeps the length and the word
    // breaks of the original.
    QByteArray shifted = text;
    for (char &c : shifted) {
        if (c >= 'a' && c <= 'z')
            c = char('a' + (c - 'a' + 1) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = char('A' + (c - 'A' + 1) % 26);
    }
    return shifted;
}

// Letter-size pages of Helvetica text. The first page carries three links (to a page, to a named
// destination, to a web address); the outline has a chapter with a section, and an item that
// goes to the named destination. Named destinations are reached through go-to actions: a bare
// /Dest (name) is what Ghostscript 10.0 loses or points at the wrong page.
QByteArray documentProgram(int pages, Content content)
{
    // The /Count 1 of Chapter makes the next outline entry, Section, its child, so the outline
    // holds three items in all. The destination "second" is used twice, by the outline item Named
    // and by one link on page 1, so losing it harms both.
    QByteArray program = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                         "/Helvetica findfont 11 scalefont setfont\n"
                         "[ /Dest /second /Page 2 /View [/XYZ null null null] /DEST pdfmark\n"
                         "[ /Count 1 /Title (Chapter) /Page 1 /OUT pdfmark\n"
                         "[ /Title (Section) /Page 3 /OUT pdfmark\n"
                         "[ /Title (Named) /Action << /S /GoTo /D (second) >> /OUT pdfmark\n";
    for (int page = 1; page <= pages; ++page) {
        // showpage resets the graphics state, colour included, so white has to be chosen again on
        // each page. The font survives showpage and is set only once, in the prologue.
        program += content == Content::WhiteText ? "1 setgray\n" : "0 setgray\n";
        for (int line = 1; line <= 30; ++line) {
            QByteArray text = "Page " + QByteArray::number(page) + ", line " + QByteArray::number(line)
                + ": quarterly figures and the notes that go with them.";
            // Only the text is shifted, before it goes between the PostScript parentheses; the
            // operators around it must stay as they are.
            if (content == Content::ShiftedText)
                text = shiftLetters(text);
            program += "50 " + QByteArray::number(740 - 20 * line) + " moveto (" + text + ") show\n";
        }
        if (content != Content::WhiteText)
            program += "0.2 0.4 0.7 setrgbcolor 360 40 200 100 rectfill\n";
        // An /ANN mark belongs to the page being drawn, so the links must come before that page's
        // showpage.
        if (page == 1)
            program += "[ /Rect [50 50 200 80] /Page 2 /Subtype /Link /ANN pdfmark\n"
                       "[ /Rect [50 90 200 120] /Action << /S /GoTo /D (second) >> /Subtype /Link /ANN pdfmark\n"
                       "[ /Rect [50 130 200 160] /Action << /Subtype /URI /URI (https://example.org) >>"
                       " /Subtype /Link /ANN pdfmark\n";
        program += "showpage\n";
    }
    return program;
}

bool runGhostscript(const QString &input, const QString &output)
{
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                    QStringLiteral("-sOutputFile=") + output, input});
    // A missing program, a timeout after 60 seconds, a crash and a non-zero exit code all give
    // false, so callers need only one test.
    return gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
}

bool writeProgramPdf(const QString &path, const QByteArray &program)
{
    // The program is kept beside its result: source.pdf is made from source.pdf.ps. Ghostscript is
    // not started if the program could not be written.
    return TestSupport::writeFile(path + QStringLiteral(".ps"), program) && runGhostscript(path + QStringLiteral(".ps"), path);
}

// Reads `input` with libqpdf, lets `change` edit it and writes the result to `output`.
bool rewriteWithQpdf(const QString &input, const QString &output, const std::function<void(QPDF &)> &change,
                     bool encrypt = false)
{
    // libqpdf reports failures by throwing. Errors from reading, from `change` and from writing
    // all end up as false with a logged message, so an exception never leaves a test function.
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(input).constData());
        change(pdf);
        QPDFWriter writer(pdf, QFile::encodeName(output).constData());
        // Packs objects into object streams, so even a copy with no edits is laid out anew and is
        // not a plain file copy.
        writer.setObjectStreamMode(qpdf_o_generate);
        // With a user password set, the copy cannot be opened without one. That is the locked case
        // of the unreadable tests.
        if (encrypt)
            writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true,
                                             qpdf_r3p_full, true);
        writer.write();
        return true;
    } catch (const std::exception &error) {
        qWarning() << error.what();
        return false;
    }
}

} // namespace

class TestFaithfulness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void samplePages_data();
    void samplePages();
    void samplePages_spreadEvenly();

    void textSimilarity_data();
    void textSimilarity();

    void readSource_profile();
    void readSource_unreadable_data();
    void readSource_unreadable();
    void readSource_blankPages_data();
    void readSource_blankPages();
    void readSource_structure_data();
    void readSource_structure();

    void check_data();
    void check();
    void stopped();
    void check_concurrently();

private:
    QString candidate(Mutation mutation);

    // Holds every generated file and is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_sourcePath;
    // Read once in initTestCase() and shared by the later tests, including two threads at a time
    // in check_concurrently(). Tests must only read it.
    Profile m_source;
};

void TestFaithfulness::initTestCase()
{
    // Each step needs the one before: the directory, the PDF in it, then its profile. When one of
    // them fails, Qt Test skips the test functions, since they would have nothing to compare with.
    QVERIFY(m_dir.isValid());
    m_sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(writeProgramPdf(m_sourcePath, documentProgram(kPages, Content::Text)));
    m_source = readSource(m_sourcePath);
    QVERIFY(m_source.readable);
}

// The candidate for `mutation`, made once per run.
QString TestFaithfulness::candidate(Mutation mutation)
{
    // The file name carries the enum's number, so each mutation has its own file and several tests
    // can share it.
    const QString path = m_dir.filePath(QStringLiteral("candidate-%1.pdf").arg(int(mutation)));
    // Missing gets a path at which no file is ever made. The path itself is not empty, so callers
    // can still tell it from a candidate that could not be built.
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
        // One page less, 7 instead of 8, with the same text on the pages that remain.
        made = writeProgramPdf(path, documentProgram(kPages - 1, Content::Text));
        break;
    case Mutation::GarbledText:
        made = writeProgramPdf(path, documentProgram(kPages, Content::ShiftedText));
        break;
    case Mutation::BlankPages:
        made = writeProgramPdf(path, documentProgram(kPages, Content::WhiteText));
        break;
    case Mutation::OutlinesRemoved:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) { pdf.getRoot().removeKey("/Outlines"); });
        break;
    case Mutation::NamedDestinationsRemoved:
        // The outline item Named and one link of page 1 go through a name, so they lose their
        // target here while the objects themselves stay. check_data() expects this to be reported
        // as lost outlines, ahead of the lost link.
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) { pdf.getRoot().removeKey("/Names"); });
        break;
    case Mutation::LinksRemoved:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            // The loop variable is a handle that refers to the page object in the document, so
            // removing a key from this copy of the handle edits the page itself.
            for (QPDFObjectHandle page : pdf.getAllPages())
                page.removeKey("/Annots");
        });
        break;
    case Mutation::LinkTargetsRemoved:
        // What Ghostscript does to some links: the annotation stays, its destination goes.
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &pdf) {
            for (QPDFObjectHandle page : pdf.getAllPages()) {
                QPDFObjectHandle annotations = page.getKey("/Annots");
                // Only page 1 carries links. On the other pages the key is absent and reads as
                // null, which is not an array.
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
        // The line is 30 bytes long, so the file has 6000 bytes of plain text and fails for its
        // content, not for being empty.
        made = TestSupport::writeFile(path, QByteArray("Quarterly figures, not a PDF.\n").repeated(200));
        break;
    case Mutation::Truncated: {
        QFile source(m_sourcePath);
        // A PDF is opened from its end, where the trailer and the pointer to the cross-reference
        // data stand. The first half of the file has neither.
        made = source.open(QIODevice::ReadOnly) && TestSupport::writeFile(path, source.read(source.size() / 2));
        break;
    }
    case Mutation::Encrypted:
        made = rewriteWithQpdf(m_sourcePath, path, [](QPDF &) {}, true);
        break;
    case Mutation::Missing:
        break;
    }
    // An empty string tells the caller that the candidate could not be made. Tests check for it
    // before they look at a verdict, so a failed tool is not mistaken for a finding.
    return made ? path : QString();
}

void TestFaithfulness::samplePages_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("maxSamples");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("no page") << 0 << 6 << QList<int>{};
    QTest::newRow("no sample") << 5 << 0 << QList<int>{};
    QTest::newRow("one page") << 1 << 6 << QList<int>{0};
    QTest::newRow("one sample") << 10 << 1 << QList<int>{0};
    QTest::newRow("two pages") << 2 << 6 << QList<int>{0, 1};
    QTest::newRow("as many pages as samples") << 6 << 6 << QList<int>{0, 1, 2, 3, 4, 5};
    // Seven pages and six samples put the ideal positions 6 / 5 = 1.2 apart: 0, 1.2, 2.4, 3.6, 4.8
    // and 6 round to 0, 1, 2, 4, 5 and 6, so page index 3 is the one left out.
    QTest::newRow("one page more") << 7 << 6 << QList<int>{0, 1, 2, 4, 5, 6};
    QTest::newRow("hundred pages") << 100 << 6 << QList<int>{0, 20, 40, 59, 79, 99};
    // The middle lies at 519 / 2 = 259.5 and is expected to round up to 260.
    QTest::newRow("long document, three samples") << 520 << 3 << QList<int>{0, 260, 519};
}

void TestFaithfulness::samplePages()
{
    QFETCH(int, pageCount);
    QFETCH(int, maxSamples);
    QFETCH(QList<int>, expected);
    QCOMPARE(FaithfulnessCheck::samplePages(pageCount, maxSamples), expected);
}

void TestFaithfulness::samplePages_spreadEvenly()
{
    for (int pageCount = 1; pageCount <= 60; ++pageCount) {
        // Starts at 2 because a single sample is the first page alone, so the demand below that
        // the last page is included could not hold for it.
        for (int maxSamples = 2; maxSamples <= 8; ++maxSamples) {
            const QList<int> pages = FaithfulnessCheck::samplePages(pageCount, maxSamples);
            const QByteArray context = QByteArray::number(pageCount) + " pages, " + QByteArray::number(maxSamples)
                + " samples";
            QVERIFY2(pages.size() == std::min(pageCount, maxSamples), context);
            QVERIFY2(pages.first() == 0 && pages.last() == pageCount - 1, context);
            // Starting values that any real gap replaces: no gap can be as large as the page
            // count, and none is as small as 0.
            int smallestGap = pageCount;
            int largestGap = 0;
            for (qsizetype i = 1; i < pages.size(); ++i) {
                smallestGap = std::min(smallestGap, pages.at(i) - pages.at(i - 1));
                largestGap = std::max(largestGap, pages.at(i) - pages.at(i - 1));
            }
            // With one page there is no gap to judge. Otherwise the gaps must be at least 1, so no
            // page comes twice, and may differ by 1 at most, as in 0, 20, 40, 59, 79, 99 with gaps
            // of 20 and 19.
            if (pages.size() > 1)
                QVERIFY2(smallestGap >= 1 && largestGap - smallestGap <= 1, context);
        }
    }
}

void TestFaithfulness::textSimilarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");

    const QString sentence = QStringLiteral("Quarterly figures and the notes that go with them, page 12.");
    // Each letter moves to the next code point with no wrap. The sentence has no "z", so letters
    // stay letters; spaces, digits and punctuation are unchanged, which is why a small similarity
    // up to 0.2 is allowed for this row.
    QString shifted = sentence;
    for (QChar &c : shifted) {
        if (c.isLetter())
            c = QChar(c.unicode() + 1);
    }

    // Rows with 1.0 for both bounds demand a perfect score: differences in whitespace, ligatures,
    // dash forms and soft hyphens must not count at all.
    QTest::newRow("equal") << sentence << sentence << 1.0 << 1.0;
    QTest::newRow("both empty") << QString() << QString() << 1.0 << 1.0;
    QTest::newRow("only whitespace against empty") << QStringLiteral(" \n\t ") << QString() << 1.0 << 1.0;
    QTest::newRow("spacing and line breaks")
        << QStringLiteral("the notes that\ngo with them") << QStringLiteral("the  notes\tthat go with\r\nthem ")
        << 1.0 << 1.0;
    QTest::newRow("ligatures") << QStringLiteral("the ofﬁce's ﬂuﬀy ﬁgures")
                               << QStringLiteral("the office's fluffy figures") << 1.0 << 1.0;
    QTest::newRow("dash variants and soft hyphen")
        << QStringLiteral("re\u2010examined \u2212 5 quar\u00adterly") << QStringLiteral("re-examined - 5 quarterly")
        << 1.0 << 1.0;
    // Moving whole lines may cost a little where lines meet, so the row allows anything from 0.9
    // up.
    QTest::newRow("lines in another order")
        << QStringLiteral("first line of the page\nsecond line of the page\nthird line of the page")
        << QStringLiteral("third line of the page\nfirst line of the page\nsecond line of the page") << 0.9 << 1.0;
    QTest::newRow("one word changed") << sentence << QString(sentence).replace(QStringLiteral("notes"), QStringLiteral("nodes")) << 0.9 << 1.0;
    QTest::newRow("half missing") << sentence << sentence.left(sentence.size() / 2) << 0.5 << 0.8;
    QTest::newRow("letters shifted") << sentence << shifted << 0.0 << 0.2;
    QTest::newRow("nothing in common") << QStringLiteral("abcdefgh") << QStringLiteral("stuvwxyz") << 0.0 << 0.0;
    QTest::newRow("one empty") << sentence << QString() << 0.0 << 0.0;
    QTest::newRow("single different characters") << QStringLiteral("a") << QStringLiteral("b") << 0.0 << 0.0;
}

void TestFaithfulness::textSimilarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, least);
    QFETCH(double, most);
    const double forward = FaithfulnessCheck::textSimilarity(a, b);
    QVERIFY2(forward >= least && forward <= most, QByteArray::number(forward));
    // The score must not depend on which text is the source. QCOMPARE compares doubles with a
    // small relative tolerance.
    QCOMPARE(FaithfulnessCheck::textSimilarity(b, a), forward);
}

void TestFaithfulness::readSource_profile()
{
    // Checks the shared profile of the source against what documentProgram() drew, so a later
    // wrong verdict can be traced to the comparison and not to the reading.
    QVERIFY(!m_source.locked);
    QCOMPARE(m_source.pageCount, kPages);
    QCOMPARE(m_source.sampledPages.first(), 0);
    QCOMPARE(m_source.sampledPages.last(), kPages - 1);
    QCOMPARE(m_source.pageTexts.size(), m_source.sampledPages.size());
    // Text pages are vouched for by their text: only the last of them is rendered.
    QList<bool> inkExpected(m_source.sampledPages.size(), false);
    inkExpected.last() = true;
    QCOMPARE(m_source.pageInkExpected, inkExpected);
    for (qsizetype i = 0; i < m_source.sampledPages.size(); ++i) {
        // Normalised: no whitespace left, and the text of the sampled page itself.
        const QString &text = m_source.pageTexts.at(i);
        // sampledPages counts from 0 and the printed page numbers from 1, so sample index 7 must
        // begin with "Page8,line1:quarterlyfigures". A text stored for the wrong page would fail
        // here.
        QVERIFY2(text.startsWith(QStringLiteral("Page%1,line1:quarterlyfigures").arg(m_source.sampledPages.at(i) + 1)),
                 qPrintable(text.left(40)));
        QVERIFY(!text.contains(u' '));
    }
    // Chapter, its section and the named item; links to a page, a named destination and a web address.
    QCOMPARE(m_source.outlineCount, 3);
    QCOMPARE(m_source.linkCount, 3);
}

void TestFaithfulness::readSource_unreadable_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<bool>("locked");

    // Only the file with a user password may be reported as locked. The other three are unreadable
    // for another reason, and the two states must not be mixed up.
    QTest::newRow("not a PDF") << Mutation::NotPdf << false;
    QTest::newRow("truncated") << Mutation::Truncated << false;
    QTest::newRow("missing") << Mutation::Missing << false;
    QTest::newRow("user password") << Mutation::Encrypted << true;
}

void TestFaithfulness::readSource_unreadable()
{
    QFETCH(Mutation, mutation);
    QFETCH(bool, locked);
    const QString path = candidate(mutation);
    QVERIFY(!path.isEmpty());
    const Profile profile = readSource(path);
    QVERIFY(!profile.readable);
    QCOMPARE(profile.locked, locked);
    // An unreadable file must not leave a half-filled profile with samples in it.
    QVERIFY(profile.sampledPages.isEmpty());
}

void TestFaithfulness::readSource_blankPages_data()
{
    QTest::addColumn<QByteArray>("drawing");
    QTest::addColumn<bool>("blank");

    const QByteArray font = "/Helvetica findfont 12 scalefont setfont ";
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("white text") << font + "1 setgray 50 700 moveto (Quarterly figures and notes) show" << true;
    // Blank means that nothing stands out from the background, not that the page is white: a page
    // filled with one grey counts as blank, and dark text on the same grey does not.
    QTest::newRow("one even colour") << QByteArray("0.5 setgray 0 0 612 792 rectfill") << true;
    QTest::newRow("one short line") << font + "50 740 moveto (Page 7) show" << false;
    QTest::newRow("light grey text") << font + "0.7 setgray 50 740 moveto (Quarterly figures) show" << false;
    QTest::newRow("a hairline") << QByteArray("0.5 setlinewidth 50 400 moveto 550 400 lineto stroke") << false;
    QTest::newRow("dark text on an even colour")
        << "0.5 setgray 0 0 612 792 rectfill 0 setgray " + font + "50 740 moveto (Page 7) show" << false;
}

void TestFaithfulness::readSource_blankPages()
{
    QFETCH(QByteArray, drawing);
    QFETCH(bool, blank);
    // The row's tag becomes part of the file name, so tags must be unique and usable in a path.
    const QString path = m_dir.filePath(QStringLiteral("blank-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(writeProgramPdf(path, "%!PS\n<< /PageSize [612 792] >> setpagedevice\n" + drawing + "\nshowpage\n"));
    const Profile profile = readSource(path);
    QVERIFY(profile.readable);
    // Each document has a single page, which is both first and last sample, so exactly one flag is
    // expected. White text gives false although it can be extracted, so the flag has to come from
    // a render.
    QCOMPARE(profile.pageInkExpected, QList<bool>{!blank});
}

void TestFaithfulness::readSource_structure_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("outlines");
    QTest::addColumn<int>("links");

    // %page is the second page, %orphan a page object outside the page tree. Named destinations:
    // (tree-bare) and (tree-wrapped) in /Root /Names /Dests, /bare and /wrapped in /Root /Dests.
    QTest::newRow("explicit destination") << QByteArray("/Dest") << QByteArray("[%page /Fit]") << 1 << 1;
    // The same page is reached through the two places a catalog can keep names in, each time once
    // as a bare array and once wrapped in a dictionary with a /D key.
    QTest::newRow("name tree, bare array") << QByteArray("/Dest") << QByteArray("(tree-bare)") << 1 << 1;
    QTest::newRow("name tree, wrapped") << QByteArray("/Dest") << QByteArray("(tree-wrapped)") << 1 << 1;
    QTest::newRow("catalog dictionary, bare array") << QByteArray("/Dest") << QByteArray("/bare") << 1 << 1;
    QTest::newRow("catalog dictionary, wrapped") << QByteArray("/Dest") << QByteArray("/wrapped") << 1 << 1;
    QTest::newRow("go-to action") << QByteArray("/A") << QByteArray("<< /S /GoTo /D [%page /Fit] >>") << 1 << 1;
    QTest::newRow("go-to action, named") << QByteArray("/A") << QByteArray("<< /S /GoTo /D (tree-wrapped) >>") << 1
                                         << 1;
    QTest::newRow("unknown name") << QByteArray("/Dest") << QByteArray("(nowhere)") << 0 << 0;
    QTest::newRow("go-to action, unknown name") << QByteArray("/A") << QByteArray("<< /S /GoTo /D /nowhere >>")
                                                << 0 << 0;
    QTest::newRow("page outside the document") << QByteArray("/Dest") << QByteArray("[%orphan /Fit]") << 0 << 0;
    // A destination inside the document has to refer to a page object, so the plain number 1 does
    // not count as a target.
    QTest::newRow("page number") << QByteArray("/Dest") << QByteArray("[1 /Fit]") << 0 << 0;
    QTest::newRow("empty destination") << QByteArray("/Dest") << QByteArray("[]") << 0 << 0;
    // Links and outline items are judged differently here: a web address or another action makes a
    // link count, while an outline item counts only when it leads to a page.
    QTest::newRow("web address") << QByteArray("/A") << QByteArray("<< /S /URI /URI (https://example.org) >>") << 0
                                 << 1;
    QTest::newRow("other action") << QByteArray("/A") << QByteArray("<< /S /Named /N /NextPage >>") << 0 << 1;
}

// One outline item and one link on the first page, both with the same target.
void TestFaithfulness::readSource_structure()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, target);
    QFETCH(int, outlines);
    QFETCH(int, links);

    // Three pages, "Page 1" to "Page 3", made once and shared by all rows. Each row edits its own
    // copy.
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    if (!QFile::exists(plain))
        QVERIFY(writeProgramPdf(plain, "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
                                       "1 1 3 { 50 700 moveto (Page ) show 3 string cvs show showpage } for\n"));
    const QString path = m_dir.filePath(QStringLiteral("structure-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(rewriteWithQpdf(plain, path, [&](QPDF &pdf) {
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        const QByteArray page = QByteArray::fromStdString(pages.at(1).unparse());
        // The object gets a number and can be referred to, but it is never put into the page tree,
        // so a destination that names it leads nowhere.
        const QByteArray orphan = QByteArray::fromStdString(
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")).unparse());
        const auto parse = [&](QByteArray text) {
            // Both placeholders have to be replaced before parsing, because "%" starts a comment
            // in PDF syntax and would swallow the rest of the text. They become references such as
            // "7 0 R".
            text.replace("%page", page).replace("%orphan", orphan);
            // The document is passed along so that the references in the text can be resolved to
            // its objects.
            return QPDFObjectHandle::parse(&pdf, text.toStdString());
        };
        QPDFObjectHandle root = pdf.getRoot();
        // A name tree has to list its keys in sorted order, so a new name must be added at its
        // proper place.
        root.replaceKey("/Names", parse("<< /Dests << /Names [(tree-bare) [%page /Fit] "
                                        "(tree-wrapped) << /D [%page /Fit] >>] >> >>"));
        root.replaceKey("/Dests", parse("<< /bare [%page /Fit] /wrapped << /D [%page /Fit] >> >>"));

        QPDFObjectHandle outlineRoot = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 1 >>"));
        QPDFObjectHandle item = pdf.makeIndirectObject(parse("<< /Title (Item) >>"));
        item.replaceKey("/Parent", outlineRoot);
        // The row's key and target go unchanged into the outline item here and into the link
        // below, so both counts come from the same destination.
        item.replaceKey(key.toStdString(), parse(target));
        outlineRoot.replaceKey("/First", item);
        outlineRoot.replaceKey("/Last", item);
        root.replaceKey("/Outlines", outlineRoot);

        QPDFObjectHandle link = pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Link /Rect [50 50 200 80] >>"));
        link.replaceKey(key.toStdString(), parse(target));
        pages.at(0).replaceKey("/Annots", QPDFObjectHandle::newArray({link}));
    }));

    const Profile profile = readSource(path);
    QVERIFY(profile.readable);
    QCOMPARE(profile.outlineCount, outlines);
    QCOMPARE(profile.linkCount, links);
}

void TestFaithfulness::check_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<Verdict>("expected");

    QTest::newRow("Ghostscript rewrite") << Mutation::GhostscriptRewrite << Verdict::Faithful;
    QTest::newRow("lossless rewrite") << Mutation::LosslessRewrite << Verdict::Faithful;
    // The remaining pages match the source, so only the number of pages can give this copy away.
    QTest::newRow("fewer pages") << Mutation::FewerPages << Verdict::PageCountDiffers;
    QTest::newRow("garbled text") << Mutation::GarbledText << Verdict::TextDiffers;
    // The white text is still there and extracts as before, so the verdict has to come from the
    // missing ink and not from the text.
    QTest::newRow("blank pages") << Mutation::BlankPages << Verdict::BlankPages;
    QTest::newRow("outlines removed") << Mutation::OutlinesRemoved << Verdict::OutlinesLost;
    QTest::newRow("named destinations removed") << Mutation::NamedDestinationsRemoved << Verdict::OutlinesLost;
    QTest::newRow("links removed") << Mutation::LinksRemoved << Verdict::LinksLost;
    QTest::newRow("link targets removed") << Mutation::LinkTargetsRemoved << Verdict::LinksLost;
    QTest::newRow("not a PDF") << Mutation::NotPdf << Verdict::Unreadable;
    QTest::newRow("truncated") << Mutation::Truncated << Verdict::Unreadable;
    QTest::newRow("user password") << Mutation::Encrypted << Verdict::Unreadable;
    QTest::newRow("missing") << Mutation::Missing << Verdict::Unreadable;
}

void TestFaithfulness::check()
{
    QFETCH(Mutation, mutation);
    QFETCH(Verdict, expected);
    const QString path = candidate(mutation);
    QVERIFY(!path.isEmpty());
    QCOMPARE(FaithfulnessCheck::check(m_source, path), expected);
}

void TestFaithfulness::stopped()
{
    const QString path = candidate(Mutation::GhostscriptRewrite);
    QVERIFY(!path.isEmpty());
    // Raised before the call, so the check has to notice it without any work done. Lowering it
    // again must bring back the normal results, so a stop may leave nothing behind in the shared
    // profile.
    std::atomic<bool> stop = true;
    QCOMPARE(FaithfulnessCheck::check(m_source, path, &stop), Verdict::Stopped);
    QVERIFY(!readSource(m_sourcePath, &stop).readable);
    stop = false;
    QCOMPARE(FaithfulnessCheck::check(m_source, path, &stop), Verdict::Faithful);
    QVERIFY(readSource(m_sourcePath, &stop).readable);
}

// The check runs on worker threads, one document each.
void TestFaithfulness::check_concurrently()
{
    const QString faithful = candidate(Mutation::GhostscriptRewrite);
    const QString garbled = candidate(Mutation::GarbledText);
    // Both candidates are built before the threads start, because candidate() writes files and a
    // failing QVERIFY only returns from the function it stands in.
    QVERIFY(!faithful.isEmpty() && !garbled.isEmpty());
    // The threads only count wrong verdicts; the test macro runs on the main thread after both
    // joins. One thread expects Faithful and the other TextDiffers, so a result that leaked from
    // one check into the other would show.
    std::atomic<int> wrong = 0;
    const auto run = [&](const QString &path, Verdict expected) {
        for (int round = 0; round < 4; ++round) {
            if (FaithfulnessCheck::check(m_source, path) != expected)
                ++wrong;
        }
    };
    std::thread first(run, faithful, Verdict::Faithful);
    std::thread second(run, garbled, Verdict::TextDiffers);
    first.join();
    second.join();
    QCOMPARE(wrong.load(), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFaithfulness)
#include "tst_faithfulness.moc"
