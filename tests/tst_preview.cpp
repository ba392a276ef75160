/*
 * Drives a preview panel through its public interface and checks what it lays out, draws, reports
 * and discards. A first step writes a set of sound, odd and broken PDFs into a temporary folder
 * shared by the tests; each test then gets a fresh one-row model and a fresh panel. A test puts a
 * URL in the model row, asks the panel to show it and waits for the panel's signal that the item
 * has been read. Pages are rendered later than that signal, so positive checks on them poll, while
 * checks that something did not happen first drain the panel's thread pools.
 */
#include "engine/job/failurereason.h"
#include "engine/pdf/pdfpages.h"
#include "preview/previewpanel.h"
#include "testsupport.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

// The panel reads the URL under the role it is given, never the displayed text.
constexpr int UrlRole = Qt::UserRole + 2;

// A PDF built from object bodies (object n is objects[n - 1], 1 is the catalogue),
// with a correct cross-reference table.
QByteArray rawPdf(const QList<QByteArray> &objects)
{
    // Each offset is taken just before its object is appended, so it is the byte position of "n 0
    // obj". The header line is 9 bytes long, which puts object 1 at offset 9.
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the reserved head of
    // the free list. Three objects give "0 4" here and /Size 4 in the trailer.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes, as readers find entry n by multiplication.
    // Offset 9 becomes "0000000009" followed by ten more bytes, including the space before the
    // newline.
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Counts the pixels in `area` with a grey value below 100. The area is clipped to the image first,
// since a page may reach beyond the grabbed viewport and QImage::pixel() needs valid coordinates;
// a null or outside area gives 0.
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
        }
    }
    return count;
}

// Runs `action` and waits until the panel has read the item it asked for.
bool loads(PreviewPanel *panel, const std::function<void()> &action)
{
    // The spy is attached before the action runs, so a signal sent from within the action is
    // recorded too. wait() notices just signals that come after it is called, hence the check for
    // an earlier one first. False means 30 seconds passed without a signal.
    QSignalSpy loaded(panel, &PreviewPanel::itemLoaded);
    action();
    return !loaded.isEmpty() || loaded.wait(30000);
}

// Lets every reading and render job finish and its result arrive, however many rounds the panel
// starts.
void settle(PreviewPanel *panel)
{
    // The pools are found as children of the panel, so work in pools it does not own is not waited
    // for.
    const QList<QThreadPool *> pools = panel->findChildren<QThreadPool *>();
    for (int round = 0; round < 10; ++round) {
        // waitForDone() blocks this thread, so results queued for it arrive in processEvents().
        // Handling them can start new jobs, which is why the two steps alternate, for ten rounds.
        for (QThreadPool *pool : pools)
            pool->waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with initTestCase() once before
// them and init() and cleanup() around each test and each data row. Slots ending in _data supply
// the rows for the slot they are named after.
class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isAToolWindowOfItsOwner();
    void opensTheItemOfTheModel();
    void noItemToShow_data();
    void noItemToShow();
    void rendersOnlyPagesNearTheView();
    void keepsBoundedNumberOfPages();
    void renderedPageShowsItsContent();
    void laysOutEachPageAtItsShownSize();
    void rendersAgainAfterResize();
    void unavailableItems_data();
    void unavailableItems();
    void vanishedFileLeavesPlaceholders();
    void pageTooHeavyToDrawIsNeverRendered();
    void secondItemReplacesFirst();
    void staleRendersAreDiscarded();
    void reopeningUnchangedDocumentKeepsPlace();
    void keyboardAndWheelScroll();
    void escapeHidesPanel();

private:
    // Shows `item` through the model's one row and waits until it is read.
    bool open(const QUrl &item);
    bool open(const QString &filePath) { return open(QUrl::fromLocalFile(filePath)); }
    // Gives the panel no new index, so the outcome depends on what the model holds now at the
    // place the panel was last shown.
    bool reload() { return loads(m_panel.get(), [this] { m_panel->reloadData(); }); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }

    // Shared by the whole run: a test that deletes or rewrites a file must work on its own copy,
    // or later tests lose their input.
    QTemporaryDir m_dir;
    // Null after the "model gone" row of noItemToShow() until the next init(). open() needs it to
    // have a row 0.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<PreviewPanel> m_panel;
};

void TestPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writePdf(path("small.pdf"), 3));
    // Long enough that most pages lie far from the view, which the tests of partial rendering and
    // of scrolling rely on.
    QVERIFY(TestSupport::writePdf(path("long.pdf"), 200));
    QVERIFY(TestSupport::writePdf(path("landscape.pdf"), 2, QSizeF(792, 612)));

    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // The page has no /Contents, so it draws no dark pixels. staleRendersAreDiscarded() uses that
    // to detect text left over from another document.
    QVERIFY(TestSupport::writeFile(path("blank.pdf"),
                                   rawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})));
    // A cropped page, then a page turned a quarter.
    QVERIFY(TestSupport::writeFile(
        path("shapes.pdf"),
        rawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /CropBox [50 50 350 450] >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 90 >>"})));
    // Well formed apart from the empty page tree, so that "no pages" is told apart from "damaged".
    QVERIFY(TestSupport::writeFile(path("nopages.pdf"),
                                   rawPdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"})));
    // The header is right but the body is filler, and startxref points far beyond the end of a
    // file of little more than 4 KB.
    QVERIFY(TestSupport::writeFile(path("damaged.pdf"), "%PDF-1.4\n" + QByteArray(4096, '\x9c')
                                                            + "\nstartxref\n999999\n%%EOF\n"));
    QVERIFY(TestSupport::writeFile(path("empty.pdf"), QByteArray()));
    // Plain text and a folder under PDF names: the extension must not decide whether an item can
    // be shown.
    QVERIFY(TestSupport::writeFile(path("notes.pdf"), "Shopping list: bread, milk, apples.\n"));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.pdf"));

    // A document locked with a user password, made by Ghostscript.
    QVERIFY(TestSupport::writeFile(path("page.ps"),
                                   "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto "
                                   "(Locked) show showpage\n"));
    QProcess ghostscript;
    ghostscript.start(QStringLiteral("/usr/bin/ps2pdfwr"),
                      {QStringLiteral("-sOwnerPassword=owner"), QStringLiteral("-sUserPassword=user"),
                       QStringLiteral("-dEncryptionR=3"), QStringLiteral("-dKeyLength=128"),
                       path("page.ps"), path("locked.pdf")});
    // Also false when the program could not be started, so a machine without Ghostscript at this
    // path fails here, and with it the whole run.
    QVERIFY(ghostscript.waitForFinished(60000));
    QCOMPARE(ghostscript.exitCode(), 0);
    QVERIFY(QFile::exists(path("locked.pdf")));
}

void TestPreview::init()
{
    m_model = std::make_unique<QStandardItemModel>();
    m_model->appendRow(new QStandardItem(QStringLiteral("a record")));
    m_panel = std::make_unique<PreviewPanel>();
}

void TestPreview::cleanup()
{
    // The panel goes first, so it is not left holding an index into a deleted model. Resetting the
    // model is harmless if the test has already done so.
    m_panel.reset();
    m_model.reset();
}

bool TestPreview::open(const QUrl &item)
{
    // The URL must be in the model before showItem(), which is given an index and a role rather
    // than the URL itself.
    m_model->item(0)->setData(item, UrlRole);
    return loads(m_panel.get(), [this] { m_panel->showItem(m_model->index(0, 0), UrlRole); });
}

void TestPreview::isAToolWindowOfItsOwner()
{
    auto *mainWindow = new QWidget;
    mainWindow->show();
    // The owner deletes the panel as its child, so the test holds it by QPointer, which turns null
    // at that moment; a plain pointer would dangle.
    QPointer<PreviewPanel> panel = new PreviewPanel(mainWindow);
    QCOMPARE(panel->parentWidget(), mainWindow);
    QVERIFY(panel->isWindow());
    QCOMPARE(panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!panel->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(panel->size(), QSize(520, 720));
    QVERIFY(!panel->isVisible());

    QVERIFY(loads(panel, [&] {
        m_model->item(0)->setData(url("small.pdf"), UrlRole);
        panel->showItem(m_model->index(0, 0), UrlRole);
    }));
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(panel->isPageRendered(0));

    // It goes with its window, even while rendering.
    panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
    delete mainWindow;
    QVERIFY(panel.isNull());

    // Without an owner it is the same kind of window.
    QCOMPARE(m_panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!m_panel->testAttribute(Qt::WA_QuitOnClose));
}

void TestPreview::opensTheItemOfTheModel()
{
    m_model->item(0)->setData(url("small.pdf"), UrlRole);
    // A decoy: it names a different document that does exist. Reading the display text by mistake
    // would give 200 pages and another title.
    m_model->item(0)->setData(path("long.pdf"), Qt::DisplayRole);
    // The spy is set up by hand instead of through loads(), because the state between the request
    // and the signal is checked as well.
    QSignalSpy loaded(m_panel.get(), &PreviewPanel::itemLoaded);
    m_panel->showItem(m_model->index(0, 0), UrlRole);
    QVERIFY(m_panel->isVisible());
    QCOMPARE(m_panel->currentItem(), url("small.pdf"));
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("small.pdf"));
    // The pages are read off the main thread: nothing is laid out before the panel says so.
    QCOMPARE(m_panel->pageCount(), 0);
    QCOMPARE(m_panel->statusText(), QString());

    QVERIFY(loaded.wait(30000));
    // wait() has run the event loop, and one request must have led to one signal.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(m_panel->pageCount(), 3);
    QCOMPARE(m_panel->statusText(), QString());
    QTRY_VERIFY(m_panel->isPageRendered(0));

    // Asking again reads what the model holds now.
    m_model->item(0)->setData(url("landscape.pdf"), UrlRole);
    QVERIFY(reload());
    QCOMPARE(m_panel->currentItem(), url("landscape.pdf"));
    QCOMPARE(m_panel->pageCount(), 2);
}

void TestPreview::noItemToShow_data()
{
    // The row name travels as data, since noItemToShow() picks its way of losing the item by
    // comparing this string.
    QTest::addColumn<QString>("how");

    QTest::newRow("no index") << "no index";
    QTest::newRow("nothing under the role") << "nothing under the role";
    QTest::newRow("row removed") << "row removed";
    QTest::newRow("rows reset") << "rows reset";
    QTest::newRow("model gone") << "model gone";
}

void TestPreview::noItemToShow()
{
    QFETCH(QString, how);

    // Starting from a shown document makes the later checks meaningful: title, pages and current
    // item all have something to be cleared from.
    QVERIFY(open(path("small.pdf")));
    QCOMPARE(m_panel->pageCount(), 3);

    if (how == "no index") {
        QVERIFY(loads(m_panel.get(), [this] { m_panel->showItem({}, UrlRole); }));
    } else if (how == "nothing under the role") {
        QVERIFY(loads(m_panel.get(), [this] { m_panel->showItem(m_model->index(0, 0), UrlRole + 1); }));
    } else {
        if (how == "row removed")
            m_model->removeRow(0);
        else if (how == "rows reset")
            m_model->clear();
        else
            m_model.reset();
        // The panel was shown an index whose row, or whole model, is now gone. Reading again must
        // end in the ordinary "no document" state and still send itemLoaded, or reload() would
        // time out.
        QVERIFY(reload());
    }
    QCOMPARE(m_panel->statusText(),
             QStringLiteral("This document cannot be shown.\nThere is no document to show."));
    QCOMPARE(m_panel->currentItem(), QUrl());
    QCOMPARE(m_panel->pageCount(), 0);
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("Preview"));
    QVERIFY(m_panel->isVisible());
}

void TestPreview::rendersOnlyPagesNearTheView()
{
    QVERIFY(open(path("long.pdf")));
    PreviewPanel *panel = m_panel.get();
    QCOMPARE(panel->pageCount(), 200);
    QTRY_VERIFY(panel->isPageRendered(0));
    // Without draining the pools, the low count below could just mean that further pages were
    // still on their way.
    settle(panel);
    QVERIFY2(panel->renderedPageCount() <= 3, qPrintable(QString::number(panel->renderedPageCount())));
    QVERIFY(!panel->isPageRendered(100));
    QVERIFY(!panel->isPageRendered(199));

    QScrollBar *bar = panel->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    bar->setValue(bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));
    QVERIFY(!panel->isPageRendered(100));
}

void TestPreview::keepsBoundedNumberOfPages()
{
    QVERIFY(open(path("long.pdf")));
    PreviewPanel *panel = m_panel.get();
    QScrollBar *bar = panel->verticalScrollBar();
    // Visits pages 0, 5, up to 195, which is 40 pages, more than the 30 the panel may hold at the
    // end.
    for (int page = 0; page < 200; page += 5) {
        // pageRect() is relative to the viewport and moves with scrolling, so the page's place in
        // the document is the bar's value plus its top. With the bar at 3000 and the top at 700,
        // the new value is 3700.
        bar->setValue(bar->value() + panel->pageRect(page).top());
        QTRY_VERIFY(panel->isPageRendered(page));
    }
    settle(panel);
    QVERIFY(panel->renderedPageCount() > 0);
    // Each of the 40 pages visited was seen rendered, so a count of at most 30 proves that some
    // were dropped. Page 0, visited first, must be among them, and the last one visited must
    // remain.
    QVERIFY2(panel->renderedPageCount() <= 30, qPrintable(QString::number(panel->renderedPageCount())));
    QVERIFY(panel->isPageRendered(195));
    QVERIFY(!panel->isPageRendered(0));
}

void TestPreview::renderedPageShowsItsContent()
{
    QVERIFY(open(path("small.pdf")));
    PreviewPanel *panel = m_panel.get();
    QTRY_VERIFY(panel->isPageRendered(0));
    const QImage shot = panel->viewport()->grab().toImage();
    const QRect page = panel->pageRect(0);
    QVERIFY(panel->viewport()->rect().contains(page.topLeft()));
    // Pixels per point for a page 612 points wide. A page 306 pixels wide gives 0.5, so the
    // block's sample point at 136, 702 lies 68 pixels right of and 351 below the page's top left
    // corner.
    const qreal scale = page.width() / 612.0;

    // The lines of text in the upper part of the page.
    const QRect text(page.left() + qRound(36 * scale), page.top() + qRound(20 * scale),
                     qRound(400 * scale), qRound(300 * scale));
    QVERIFY2(darkPixels(shot, text) > 500, qPrintable(QString::number(darkPixels(shot, text))));
    // The blue block near the bottom.
    const QColor block = shot.pixelColor(page.left() + qRound(136 * scale),
                                         page.top() + qRound(702 * scale));
    QVERIFY2(block.blue() > block.red() + 60, qPrintable(block.name()));
    // A blank stretch of the page stays white, the gap around it grey.
    QCOMPARE(shot.pixelColor(page.right() - 4, page.top() + 4), QColor(Qt::white));
    // Halfway between the viewport's left edge and the page's left edge, at mid height.
    const QColor gap = shot.pixelColor(page.left() / 2, page.top() + page.height() / 2);
    QVERIFY(gap.red() == gap.green() && gap.green() == gap.blue());
    QVERIFY(gap.red() > 40 && gap.red() < 200);
}

void TestPreview::laysOutEachPageAtItsShownSize()
{
    QVERIFY(open(path("shapes.pdf")));
    PreviewPanel *panel = m_panel.get();
    QCOMPARE(panel->pageCount(), 2);
    const QRect cropped = panel->pageRect(0);
    const QRect turned = panel->pageRect(1);

    // Both fit the view's width, keeping their own shape.
    const int viewWidth = panel->viewport()->width();
    QCOMPARE(cropped.width(), turned.width());
    QVERIFY(cropped.left() > 0 && cropped.right() < viewWidth - 1);
    QVERIFY(cropped.width() > viewWidth / 2);
    // The crop box measures 350 - 50 = 300 by 450 - 50 = 400, and the turned page swaps 600 by 800
    // into 800 by 600. At a width of 300 pixels they are 400 and 225 high; one pixel of rounding
    // is allowed.
    QVERIFY(qAbs(cropped.height() - cropped.width() * 400 / 300) <= 1);
    QVERIFY(qAbs(turned.height() - turned.width() * 600 / 800) <= 1);
    QVERIFY(turned.top() > cropped.bottom());
    // The bar takes its room beside the pages, never over them.
    QTRY_VERIFY(panel->verticalScrollBar()->isVisible());
    QVERIFY(cropped.right() < panel->verticalScrollBar()->mapTo(panel, QPoint()).x());

    QTRY_VERIFY(panel->isPageRendered(0) && panel->isPageRendered(1));
}

void TestPreview::rendersAgainAfterResize()
{
    QVERIFY(open(path("small.pdf")));
    PreviewPanel *panel = m_panel.get();
    QTRY_VERIFY(panel->isPageRendered(0));
    const int oldWidth = panel->pageRect(0).width();

    // Narrower than the default width of 520, so the page has to shrink and the image made for the
    // old width no longer fits.
    panel->resize(360, 500);
    QTRY_VERIFY(panel->pageRect(0).width() < oldWidth);
    QTRY_VERIFY(panel->isPageRendered(0));
    const QRect page = panel->pageRect(0);
    QVERIFY(page.right() < panel->viewport()->width());
    QVERIFY(darkPixels(panel->viewport()->grab().toImage(), page) > 500);
}

void TestPreview::unavailableItems_data()
{
    QTest::addColumn<QUrl>("item");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << url("gone.pdf") << "The file no longer exists.";
    // A problem the compression also meets is told in its words.
    QTest::newRow("damaged") << url("damaged.pdf") << failureReasonText(FailureReason::Damaged);
    QTest::newRow("not a PDF") << url("notes.pdf") << failureReasonText(FailureReason::NotPdf);
    QTest::newRow("zero bytes") << url("empty.pdf") << "The file is empty.";
    QTest::newRow("no pages") << url("nopages.pdf") << "The document has no pages.";
    QTest::newRow("locked") << url("locked.pdf") << failureReasonText(FailureReason::Protected);
    QTest::newRow("folder") << url("folder.pdf") << "The item is a folder, not a PDF document.";
    // A device that delivers bytes without end: reading it to the end would not finish, so open()
    // would time out.
    QTest::newRow("device") << QUrl::fromLocalFile("/dev/zero") << "The file is not a readable PDF.";
    QTest::newRow("empty URL") << QUrl() << "There is no document to show.";
    // fromLocalFile() turns an empty path into an empty URL, so this row ends like the one above
    // and no log message is expected for it.
    QTest::newRow("empty path") << QUrl::fromLocalFile(QString()) << "There is no document to show.";
    QTest::newRow("remote") << QUrl("https://example.org/a.pdf")
                            << "The item is not a file on this computer.";
}

void TestPreview::unavailableItems()
{
    QFETCH(QUrl, item);
    QFETCH(QString, reason);

    // Each follows a shown document, which it must replace.
    QVERIFY(open(path("small.pdf")));
    PreviewPanel *panel = m_panel.get();
    QCOMPARE(panel->pageCount(), 3);
    // The bar must be seen first, or its absence further down would prove nothing.
    QTRY_VERIFY(panel->verticalScrollBar()->isVisible());

    // A document that cannot be shown is logged with its reason; no item is no document.
    if (!item.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^cannot show .*: %1$")
                                                                .arg(QRegularExpression::escape(reason))));
    // The expected message is registered before this call because ignoreMessage() applies to later
    // output, and the test fails if it does not appear. The reason is escaped there, since its
    // full stops would otherwise match any character.
    QVERIFY(open(item));
    QCOMPARE(panel->statusText(), QStringLiteral("This document cannot be shown.\n") + reason);
    QCOMPARE(panel->currentItem(), item);
    QCOMPARE(panel->pageCount(), 0);
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(!panel->verticalScrollBar()->isVisible());
    QVERIFY(panel->pageRect(0).isNull());

    // The message is drawn in the middle of the panel.
    const QImage shot = panel->viewport()->grab().toImage();
    const int middle = shot.height() / 2;
    // Counts pixels lighter than 180 in the 80 rows around the middle; the comparison adds 1 or 0.
    int light = 0;
    for (int y = middle - 40; y < middle + 40; ++y) {
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 180;
    }
    QVERIFY(light > 50);

    // Renders begun for the earlier document may still be running; their results must not bring
    // pages back.
    settle(panel);
    QCOMPARE(panel->renderedPageCount(), 0);
}

void TestPreview::vanishedFileLeavesPlaceholders()
{
    const QString copy = path("vanishing.pdf");
    QVERIFY(QFile::copy(path("long.pdf"), copy));
    QVERIFY(open(copy));
    PreviewPanel *panel = m_panel.get();
    QCOMPARE(panel->pageCount(), 200);
    // The file goes after the panel has read the page count, so layout works while rendering the
    // pages scrolled to next fails.
    QVERIFY(QFile::remove(copy));

    // Pages that can no longer be read stay blank sheets, logged; nothing is retried for ever.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^page \\d+ of .*/vanishing\\.pdf did not render$")));
    QScrollBar *bar = panel->verticalScrollBar();
    // Jumps to the end, where no page has been rendered yet; the pages at the top may have been
    // drawn before the file went.
    bar->setValue(bar->maximum());
    settle(panel);
    QVERIFY(!panel->isPageRendered(199));
    // A page that fails to render does not turn the whole document into an error message; that
    // comes with the next reading, below.
    QCOMPARE(panel->statusText(), QString());
    QVERIFY(!panel->grab().isNull());

    QVERIFY(open(copy));
    QCOMPARE(panel->statusText(),
             QStringLiteral("This document cannot be shown.\nThe file no longer exists."));
}

// A page whose content inflates to a GiB (a few KB on disk) would keep a render job, and so the
// panel's closing, busy for seconds: it is shown as a page that cannot be drawn.
void TestPreview::pageTooHeavyToDrawIsNeverRendered()
{
    const QString bomb = path("bomb.pdf");
    // Three pages with the heavy one at index 1, so light pages on both sides show that it does
    // not hold up its neighbours.
    QVERIFY(TestSupport::writeBombPdf(bomb, 3, 1, 1024));
    QVERIFY(open(bomb));
    PreviewPanel *panel = m_panel.get();
    QCOMPARE(panel->pageCount(), 3);
    QTRY_VERIFY(panel->isPageRendered(0));
    QScrollBar *bar = panel->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(2));
    // Half of the maximum centres the view on the document, which brings the middle one of the
    // three pages into sight and so makes it due for rendering.
    bar->setValue(bar->maximum() / 2);
    settle(panel);
    QVERIFY(!panel->isPageRendered(1));

    // The window's first page of such a document is measured but not drawn.
    const PdfPages::FirstPage first = PdfPages::readFirstPage(bomb, QSize(300, 400));
    QVERIFY(first.measure && first.measure->pageCount == 3);
    QVERIFY(!first.image.isNull());
    const QString bombFirst = path("bomb-first.pdf");
    QVERIFY(TestSupport::writeBombPdf(bombFirst, 2, 0, 1024));
    const PdfPages::FirstPage heavy = PdfPages::readFirstPage(bombFirst, QSize(300, 400));
    QVERIFY(heavy.measure && heavy.measure->pageCount == 2);
    // The page count is present while the image is null: a caller has to check the two separately.
    QVERIFY(heavy.image.isNull());
}

void TestPreview::secondItemReplacesFirst()
{
    QVERIFY(open(path("long.pdf")));
    PreviewPanel *panel = m_panel.get();
    QScrollBar *bar = panel->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));

    QVERIFY(open(path("landscape.pdf")));
    QCOMPARE(panel->currentItem(), url("landscape.pdf"));
    QCOMPARE(panel->windowTitle(), QStringLiteral("landscape.pdf"));
    QCOMPARE(panel->pageCount(), 2);
    // A different document starts at the top and does not inherit the old scroll position.
    QCOMPARE(bar->value(), 0);
    QVERIFY(panel->pageRect(0).top() > 0);
    QVERIFY(panel->pageRect(0).width() > panel->pageRect(0).height());
    QTRY_VERIFY(panel->isPageRendered(0) && panel->isPageRendered(1));
    settle(panel);
    // Exactly the two new pages: images of the former document must not count any more.
    QCOMPARE(panel->renderedPageCount(), 2);
    QVERIFY(!panel->isPageRendered(199));
}

void TestPreview::staleRendersAreDiscarded()
{
    // The text pages start rendering once the panel has read them; a blank page of the same size
    // replaces them before any result can arrive.
    QVERIFY(open(path("long.pdf")));
    PreviewPanel *panel = m_panel.get();
    // Nothing is drained between open() and this change, so renders of the long document can still
    // be in flight when the next reading starts.
    m_model->item(0)->setData(url("blank.pdf"), UrlRole);
    QVERIFY(reload());
    settle(panel);

    QVERIFY(panel->isPageRendered(0));
    QCOMPARE(panel->renderedPageCount(), 1);
    // Page 0 exists in both documents at the same size, so neither index nor size would give away
    // an old image. Dark pixels would, as the blank page has none.
    QCOMPARE(darkPixels(panel->viewport()->grab().toImage(), panel->pageRect(0)), 0);

    // Hidden before its renders come back, the panel keeps none of them.
    m_model->item(0)->setData(url("long.pdf"), UrlRole);
    QVERIFY(reload());
    panel->hide();
    // Lets the renders under way finish, so that results arriving at a hidden panel are put to the
    // test.
    settle(panel);
    QCOMPARE(panel->renderedPageCount(), 0);

    // A reading overtaken by the next item is dropped.
    panel->reloadData();
    // The reading of long.pdf requested just above is not waited for. Should its result arrive
    // late and be accepted, the page count would be 200 instead of 3.
    QVERIFY(open(path("small.pdf")));
    settle(panel);
    QCOMPARE(panel->currentItem(), url("small.pdf"));
    QCOMPARE(panel->pageCount(), 3);
}

void TestPreview::reopeningUnchangedDocumentKeepsPlace()
{
    const QString copy = path("changing.pdf");
    QVERIFY(QFile::copy(path("long.pdf"), copy));
    QVERIFY(open(copy));
    PreviewPanel *panel = m_panel.get();
    QScrollBar *bar = panel->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The place is noted from the bar, halfway down and so different from both the start and the
    // end.
    const int place = bar->value();

    QVERIFY(open(copy));
    QCOMPARE(bar->value(), place);
    panel->hide();
    QVERIFY(open(copy));
    QCOMPARE(bar->value(), place);
    QCOMPARE(panel->pageCount(), 200);
    // Hiding dropped the rendered images, so after the reopening the pages in view have to be
    // rendered anew although the place was kept.
    QTRY_VERIFY(panel->renderedPageCount() > 0);

    // A changed file is read again from the start.
    QVERIFY(QFile::remove(copy));
    // Same path, new content: the panel must notice the change in the file itself, as the URL
    // gives no hint of it.
    QVERIFY(TestSupport::writePdf(copy, 4));
    QVERIFY(open(copy));
    QCOMPARE(panel->pageCount(), 4);
    QCOMPARE(bar->value(), 0);
}

void TestPreview::keyboardAndWheelScroll()
{
    QVERIFY(open(path("long.pdf")));
    PreviewPanel *panel = m_panel.get();
    QScrollBar *bar = panel->verticalScrollBar();

    QTest::keyClick(panel, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));
    QTest::keyClick(panel, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(panel, Qt::Key_PageDown);
    // With a page step of 700 and a single step of 20, the keys lead to 700, then 680 after Up,
    // 1380 after Space and back to 680 after Shift+Space.
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(panel, Qt::Key_Up);
    QCOMPARE(bar->value(), bar->pageStep() - bar->singleStep());
    QTest::keyClick(panel, Qt::Key_Space);
    QCOMPARE(bar->value(), 2 * bar->pageStep() - bar->singleStep());
    QTest::keyClick(panel, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bar->pageStep() - bar->singleStep());

    const QPointF centre = QRectF(panel->viewport()->rect()).center();
    // An angle of -120 is one notch of an ordinary wheel turned towards the user, which scrolls
    // down. The pixel delta is left null, as for a mouse that reports none.
    QWheelEvent wheel(centre, panel->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int before = bar->value();
    // sendEvent() delivers at once, so the bar can be compared without waiting.
    QCoreApplication::sendEvent(panel->viewport(), &wheel);
    QVERIFY(bar->value() > before);
}

void TestPreview::escapeHidesPanel()
{
    QVERIFY(open(path("small.pdf")));
    PreviewPanel *panel = m_panel.get();
    QTRY_VERIFY(panel->isPageRendered(0));
    QTest::keyClick(panel, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    // Checked without settling: the images are released as part of hiding, not some time later.
    QCOMPARE(panel->renderedPageCount(), 0);

    // Closing with Escape must leave the panel usable: the same item opens again and its page is
    // rendered afresh.
    QVERIFY(open(path("small.pdf")));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->currentItem(), url("small.pdf"));
    QTRY_VERIFY(panel->isPageRendered(0));
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
