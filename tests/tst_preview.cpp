#include "previewpanel.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

namespace {

// Serves one item, and records what the panel asked for.
class ItemSource : public PreviewPanelDataSource
{
public:
    qint64 numberOfPreviewItems(PreviewPanel *) override
    {
        ++countQueries;
        return count;
    }
    QUrl previewPanel(PreviewPanel *, qint64 index) override
    {
        itemQueries.append(index);
        return item;
    }

    QUrl item;
    qint64 count = 1;
    int countQueries = 0;
    QList<qint64> itemQueries;
};

// A PDF built from object bodies (object n is objects[n - 1], 1 is the catalogue),
// with a correct cross-reference table.
QByteArray rawPdf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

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

QScrollBar *scrollBarOf(PreviewPanel *panel)
{
    return panel->findChild<QScrollBar *>();
}

// Lets every render job finish and its result arrive, however many rounds the panel starts.
void settleRenders(PreviewPanel *panel)
{
    QThreadPool *pool = panel->findChild<QThreadPool *>();
    for (int round = 0; round < 10; ++round) {
        pool->waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sharedPanelIsOneToolWindow();
    void parentWindowOwnsPanel();
    void opensItemFromDataSource();
    void noItemToShow();
    void rendersOnlyPagesNearTheView();
    void keepsBoundedNumberOfPages();
    void renderedPageShowsItsContent();
    void laysOutEachPageAtItsShownSize();
    void rendersAgainAfterResize();
    void unavailableItems_data();
    void unavailableItems();
    void vanishedFileLeavesPlaceholders();
    void secondItemReplacesFirst();
    void staleRendersAreDiscarded();
    void reopeningUnchangedDocumentKeepsPlace();
    void keyboardAndWheelScroll();
    void escapeHidesPanel();

private:
    PreviewPanel *openPanel(const QString &path);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }

    QTemporaryDir m_dir;
    ItemSource m_source;
};

void TestPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writePdf(path("small.pdf"), 3));
    QVERIFY(TestSupport::writePdf(path("long.pdf"), 200));
    QVERIFY(TestSupport::writePdf(path("landscape.pdf"), 2, QSizeF(792, 612)));

    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    QVERIFY(writeFile(path("blank.pdf"),
                      rawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})));
    // A cropped page, then a page turned a quarter.
    QVERIFY(writeFile(path("shapes.pdf"),
                      rawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800]"
                              " /CropBox [50 50 350 450] >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 90 >>"})));
    QVERIFY(writeFile(path("nopages.pdf"),
                      rawPdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"})));
    QVERIFY(writeFile(path("damaged.pdf"),
                      "%PDF-1.4\n" + QByteArray(4096, '\x9c') + "\nstartxref\n999999\n%%EOF\n"));
    QVERIFY(writeFile(path("empty.pdf"), QByteArray()));
    QVERIFY(writeFile(path("notes.pdf"), "Shopping list: bread, milk, apples.\n"));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.pdf"));

    // A document locked with a user password, made by Ghostscript.
    QVERIFY(writeFile(path("page.ps"),
                      "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Locked) show "
                      "showpage\n"));
    QProcess ghostscript;
    ghostscript.start(QStringLiteral("/usr/bin/ps2pdfwr"),
                      {QStringLiteral("-sOwnerPassword=owner"), QStringLiteral("-sUserPassword=user"),
                       QStringLiteral("-dEncryptionR=3"), QStringLiteral("-dKeyLength=128"),
                       path("page.ps"), path("locked.pdf")});
    QVERIFY(ghostscript.waitForFinished(60000));
    QCOMPARE(ghostscript.exitCode(), 0);
    QVERIFY(QFile::exists(path("locked.pdf")));
}

void TestPreview::cleanup()
{
    if (PreviewPanel::sharedPreviewPanelExists())
        delete PreviewPanel::sharedPreviewPanel();
    m_source = ItemSource();
}

PreviewPanel *TestPreview::openPanel(const QString &filePath)
{
    m_source.item = QUrl::fromLocalFile(filePath);
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    panel->setDataSource(&m_source);
    panel->makeKeyAndOrderFront();
    return panel;
}

void TestPreview::sharedPanelIsOneToolWindow()
{
    QVERIFY(!PreviewPanel::sharedPreviewPanelExists());
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    QVERIFY(panel);
    QVERIFY(PreviewPanel::sharedPreviewPanelExists());
    QCOMPARE(PreviewPanel::sharedPreviewPanel(), panel);

    QVERIFY(panel->isWindow());
    QCOMPARE(panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!panel->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(panel->size(), QSize(520, 720));
    QVERIFY(!panel->isVisible());

    delete panel;
    QVERIFY(!PreviewPanel::sharedPreviewPanelExists());
    QVERIFY(PreviewPanel::sharedPreviewPanel() != nullptr);
}

void TestPreview::parentWindowOwnsPanel()
{
    auto *mainWindow = new QWidget;
    mainWindow->show();
    PreviewPanel *panel = openPanel(path("small.pdf"));
    QVERIFY(panel->isVisible());

    panel->setParentWindow(mainWindow);
    QCOMPARE(panel->parentWidget(), mainWindow);
    QVERIFY(panel->isWindow());
    QCOMPARE(panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(panel->isVisible());
    QCOMPARE(PreviewPanel::sharedPreviewPanel(), panel);

    // Rendering continues under the new parent, and the panel goes with its window.
    QTRY_VERIFY(panel->isPageRendered(0));
    delete mainWindow;
    QVERIFY(!PreviewPanel::sharedPreviewPanelExists());
}

void TestPreview::opensItemFromDataSource()
{
    m_source.item = url("small.pdf");
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    panel->setDataSource(&m_source);
    QCOMPARE(m_source.countQueries, 0);

    panel->makeKeyAndOrderFront();
    QVERIFY(m_source.countQueries >= 1);
    QCOMPARE(m_source.itemQueries, QList<qint64>{0});
    QCOMPARE(panel->currentItem(), url("small.pdf"));
    QCOMPARE(panel->pageCount(), 3);
    QCOMPARE(panel->statusText(), QString());
    QCOMPARE(panel->windowTitle(), QStringLiteral("small.pdf"));
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(panel->isPageRendered(0));
}

void TestPreview::noItemToShow()
{
    const QString expected = QStringLiteral("This document cannot be shown.\nThere is no document to show.");

    // Without a data source.
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    panel->makeKeyAndOrderFront();
    QCOMPARE(panel->statusText(), expected);
    QCOMPARE(panel->pageCount(), 0);
    QVERIFY(panel->isVisible());

    // A data source with nothing to offer is not asked for an item.
    m_source.count = 0;
    m_source.item = url("small.pdf");
    panel->setDataSource(&m_source);
    panel->reloadData();
    QCOMPARE(m_source.countQueries, 1);
    QVERIFY(m_source.itemQueries.isEmpty());
    QCOMPARE(panel->statusText(), expected);
    QCOMPARE(panel->currentItem(), QUrl());
}

void TestPreview::rendersOnlyPagesNearTheView()
{
    PreviewPanel *panel = openPanel(path("long.pdf"));
    QCOMPARE(panel->pageCount(), 200);
    QTRY_VERIFY(panel->isPageRendered(0));
    settleRenders(panel);
    QVERIFY2(panel->renderedPageCount() <= 3, qPrintable(QString::number(panel->renderedPageCount())));
    QVERIFY(!panel->isPageRendered(100));
    QVERIFY(!panel->isPageRendered(199));

    QScrollBar *bar = scrollBarOf(panel);
    QVERIFY(bar && bar->isVisible());
    bar->setValue(bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));
    QVERIFY(!panel->isPageRendered(100));
}

void TestPreview::keepsBoundedNumberOfPages()
{
    PreviewPanel *panel = openPanel(path("long.pdf"));
    QScrollBar *bar = scrollBarOf(panel);
    for (int page = 0; page < 200; page += 5) {
        bar->setValue(bar->value() + panel->pageRect(page).top());
        QTRY_VERIFY(panel->isPageRendered(page));
    }
    settleRenders(panel);
    QVERIFY(panel->renderedPageCount() > 0);
    QVERIFY2(panel->renderedPageCount() <= 30, qPrintable(QString::number(panel->renderedPageCount())));
    QVERIFY(panel->isPageRendered(195));
    QVERIFY(!panel->isPageRendered(0));
}

void TestPreview::renderedPageShowsItsContent()
{
    PreviewPanel *panel = openPanel(path("small.pdf"));
    QTRY_VERIFY(panel->isPageRendered(0));
    const QImage shot = panel->grab().toImage();
    const QRect page = panel->pageRect(0);
    QVERIFY(panel->rect().contains(page.topLeft()));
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
    const QColor gap = shot.pixelColor(page.left() / 2, page.top() + page.height() / 2);
    QVERIFY(gap.red() == gap.green() && gap.green() == gap.blue());
    QVERIFY(gap.red() > 40 && gap.red() < 200);
}

void TestPreview::laysOutEachPageAtItsShownSize()
{
    PreviewPanel *panel = openPanel(path("shapes.pdf"));
    QCOMPARE(panel->pageCount(), 2);
    const QRect cropped = panel->pageRect(0);
    const QRect turned = panel->pageRect(1);

    // Both fit the panel's width, keeping their own shape.
    QCOMPARE(cropped.width(), turned.width());
    QVERIFY(cropped.left() > 0 && cropped.right() < panel->width() - 1);
    QVERIFY(cropped.width() > panel->width() / 2);
    QVERIFY(qAbs(cropped.height() - cropped.width() * 400 / 300) <= 1);
    QVERIFY(qAbs(turned.height() - turned.width() * 600 / 800) <= 1);
    QVERIFY(turned.top() > cropped.bottom());

    QTRY_VERIFY(panel->isPageRendered(0) && panel->isPageRendered(1));
}

void TestPreview::rendersAgainAfterResize()
{
    PreviewPanel *panel = openPanel(path("small.pdf"));
    QTRY_VERIFY(panel->isPageRendered(0));
    const int oldWidth = panel->pageRect(0).width();

    panel->resize(360, 500);
    QTRY_VERIFY(panel->pageRect(0).width() < oldWidth);
    QTRY_VERIFY(panel->isPageRendered(0));
    const QRect page = panel->pageRect(0);
    QVERIFY(page.right() < panel->width());
    QVERIFY(darkPixels(panel->grab().toImage(), page) > 500);
}

void TestPreview::unavailableItems_data()
{
    QTest::addColumn<QUrl>("item");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << url("gone.pdf") << "The file no longer exists.";
    QTest::newRow("damaged") << url("damaged.pdf") << "The file is not a readable PDF.";
    QTest::newRow("not a PDF") << url("notes.pdf") << "The file is not a readable PDF.";
    QTest::newRow("zero bytes") << url("empty.pdf") << "The file is empty.";
    QTest::newRow("no pages") << url("nopages.pdf") << "The document has no pages.";
    QTest::newRow("locked") << url("locked.pdf") << "The document is locked with a password.";
    QTest::newRow("folder") << url("folder.pdf") << "The item is a folder, not a PDF document.";
    QTest::newRow("empty URL") << QUrl() << "There is no document to show.";
    QTest::newRow("empty path") << QUrl::fromLocalFile(QString()) << "There is no document to show.";
    QTest::newRow("remote") << QUrl("https://example.org/a.pdf")
                            << "The item is not a file on this computer.";
}

void TestPreview::unavailableItems()
{
    QFETCH(QUrl, item);
    QFETCH(QString, reason);

    // Each follows a shown document, which it must replace.
    PreviewPanel *panel = openPanel(path("small.pdf"));
    QCOMPARE(panel->pageCount(), 3);

    m_source.item = item;
    panel->makeKeyAndOrderFront();
    QCOMPARE(panel->statusText(), QStringLiteral("This document cannot be shown.\n") + reason);
    QCOMPARE(panel->currentItem(), item);
    QCOMPARE(panel->pageCount(), 0);
    QVERIFY(panel->isVisible());
    QVERIFY(!scrollBarOf(panel)->isVisible());
    QVERIFY(panel->pageRect(0).isNull());

    // The message is drawn in the middle of the panel.
    const QImage shot = panel->grab().toImage();
    const int middle = panel->height() / 2;
    int light = 0;
    for (int y = middle - 40; y < middle + 40; ++y) {
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 180;
    }
    QVERIFY(light > 50);

    settleRenders(panel);
    QCOMPARE(panel->renderedPageCount(), 0);
}

void TestPreview::vanishedFileLeavesPlaceholders()
{
    const QString copy = path("vanishing.pdf");
    QVERIFY(QFile::copy(path("long.pdf"), copy));
    PreviewPanel *panel = openPanel(copy);
    QCOMPARE(panel->pageCount(), 200);
    QVERIFY(QFile::remove(copy));

    // Pages that can no longer be read stay blank sheets; nothing is retried for ever.
    QScrollBar *bar = scrollBarOf(panel);
    bar->setValue(bar->maximum());
    settleRenders(panel);
    QVERIFY(!panel->isPageRendered(199));
    QCOMPARE(panel->statusText(), QString());
    QVERIFY(!panel->grab().isNull());

    panel->makeKeyAndOrderFront();
    QCOMPARE(panel->statusText(),
             QStringLiteral("This document cannot be shown.\nThe file no longer exists."));
}

void TestPreview::secondItemReplacesFirst()
{
    PreviewPanel *panel = openPanel(path("long.pdf"));
    QScrollBar *bar = scrollBarOf(panel);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));

    m_source.item = url("landscape.pdf");
    panel->makeKeyAndOrderFront();
    QCOMPARE(panel->currentItem(), url("landscape.pdf"));
    QCOMPARE(panel->windowTitle(), QStringLiteral("landscape.pdf"));
    QCOMPARE(panel->pageCount(), 2);
    QCOMPARE(bar->value(), 0);
    QVERIFY(panel->pageRect(0).top() > 0);
    QVERIFY(panel->pageRect(0).width() > panel->pageRect(0).height());
    QTRY_VERIFY(panel->isPageRendered(0) && panel->isPageRendered(1));
    settleRenders(panel);
    QCOMPARE(panel->renderedPageCount(), 2);
    QVERIFY(!panel->isPageRendered(199));
}

void TestPreview::staleRendersAreDiscarded()
{
    // The text pages start rendering when the panel shows; a blank page of the same size
    // replaces them before any result can arrive.
    PreviewPanel *panel = openPanel(path("long.pdf"));
    m_source.item = url("blank.pdf");
    panel->reloadData();
    settleRenders(panel);

    QVERIFY(panel->isPageRendered(0));
    QCOMPARE(panel->renderedPageCount(), 1);
    QCOMPARE(darkPixels(panel->grab().toImage(), panel->pageRect(0)), 0);

    // Hidden before its renders come back, the panel keeps none of them.
    m_source.item = url("long.pdf");
    panel->reloadData();
    panel->hide();
    settleRenders(panel);
    QCOMPARE(panel->renderedPageCount(), 0);
}

void TestPreview::reopeningUnchangedDocumentKeepsPlace()
{
    const QString copy = path("changing.pdf");
    QVERIFY(QFile::copy(path("long.pdf"), copy));
    PreviewPanel *panel = openPanel(copy);
    QScrollBar *bar = scrollBarOf(panel);
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();

    panel->makeKeyAndOrderFront();
    QCOMPARE(bar->value(), place);
    panel->hide();
    panel->makeKeyAndOrderFront();
    QCOMPARE(bar->value(), place);
    QCOMPARE(panel->pageCount(), 200);
    QTRY_VERIFY(panel->renderedPageCount() > 0);

    // A changed file is read again from the start.
    QVERIFY(QFile::remove(copy));
    QVERIFY(TestSupport::writePdf(copy, 4));
    panel->makeKeyAndOrderFront();
    QCOMPARE(panel->pageCount(), 4);
    QCOMPARE(bar->value(), 0);
}

void TestPreview::keyboardAndWheelScroll()
{
    PreviewPanel *panel = openPanel(path("long.pdf"));
    QScrollBar *bar = scrollBarOf(panel);

    QTest::keyClick(panel, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(panel->isPageRendered(199));
    QTest::keyClick(panel, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(panel, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(panel, Qt::Key_Up);
    QCOMPARE(bar->value(), bar->pageStep() - bar->singleStep());

    const QPointF centre = QRectF(panel->rect()).center();
    QWheelEvent wheel(centre, panel->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const int before = bar->value();
    QCoreApplication::sendEvent(panel, &wheel);
    QVERIFY(bar->value() > before);
}

void TestPreview::escapeHidesPanel()
{
    PreviewPanel *panel = openPanel(path("small.pdf"));
    QTRY_VERIFY(panel->isPageRendered(0));
    QTest::keyClick(panel, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    QVERIFY(PreviewPanel::sharedPreviewPanelExists());
    QCOMPARE(panel->renderedPageCount(), 0);

    panel->makeKeyAndOrderFront();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->currentItem(), url("small.pdf"));
    QTRY_VERIFY(panel->isPageRendered(0));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
