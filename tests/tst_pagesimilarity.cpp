#include "engine/check/pagesimilarity.h"
#include "engine/check/qualitybounds.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

using PageSimilarity::Alignment;

namespace {

// Lines of short dark strokes on white, as text at 72 dpi, with a margin of paper all round;
// moved by (dx, dy). `lines` of them, the first `erased` strokes of the first line left out.
QImage strokes(int dx, int dy, int lines = 12, int erased = 0)
{
    QImage image(200, 180, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int line = 0; line < lines; ++line) {
        for (int word = line == 0 ? erased : 0; word < 12; ++word)
            painter.fillRect(12 + word * 14 + dx, 12 + line * 12 + dy, 2 + (word * 7 + line) % 9, 5, Qt::black);
    }
    return image;
}

// A grey value with detail at every pixel, as a photograph scanned at the page's resolution.
int texture(int x, int y)
{
    const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
    const double wave = 50 * std::sin(x * 0.9) * std::cos(y * 0.7);
    return std::clamp(int(128 + wave + int(hash % 61) - 30), 0, 255);
}

// A `side` × `side` picture at (16, 16) of a white page, moved by (dx, dy); the picture's block
// at `whitened` (in blocks from its corner) left white when given.
QImage photo(int dx, int dy, int side = 96, QPoint whitened = QPoint(-1, -1))
{
    QImage image(side + 32, side + 32, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < side; ++y) {
        uchar *line = image.scanLine(16 + dy + y) + 16 + dx;
        for (int x = 0; x < side; ++x) {
            const bool white = x / 8 == whitened.x() && y / 8 == whitened.y();
            line[x] = uchar(white ? 255 : texture(x, y));
        }
    }
    return image;
}

// Glyphs five pixels wide, with a row above the x-height for the dot of the 'i'; '!' is an 'i'
// that lost its dot.
const char *glyph(char letter)
{
    switch (letter) {
    case 'c': return ".....|.###.|#....|#....|#....|.###.";
    case 'e': return ".....|.###.|#...#|#####|#....|.###.";
    case 'i': return "..#..|.....|.##..|..#..|..#..|.###.";
    case '!': return ".....|.....|.##..|..#..|..#..|.###."; // an 'i' without its dot
    case 'n': return ".....|####.|#...#|#...#|#...#|#...#";
    case 's': return ".....|.####|#....|.###.|....#|####.";
    case ' ': return ".....|.....|.....|.....|.....|.....";
    }
    return nullptr;
}

// A heading: `text` drawn at two pixels per glyph pixel from (12, 6), moved by (dx, dy); the dot
// of an 'i' falls in a block of its own.
QImage heading(const char *text, int dx = 0, int dy = 0)
{
    QImage image(int(std::strlen(text)) * 12 + 24, 36, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int index = 0; text[index]; ++index) {
        const char *pattern = glyph(text[index]);
        for (int row = 0, column = 0; *pattern; ++pattern) {
            if (*pattern == '|') {
                ++row;
                column = 0;
                continue;
            }
            if (*pattern == '#') {
                for (int y = 0; y < 2; ++y) {
                    for (int x = 0; x < 2; ++x)
                        image.setPixel(12 + index * 12 + column * 2 + x + dx, 6 + row * 2 + y + dy, 0);
                }
            }
            ++column;
        }
    }
    return image;
}

} // namespace

class TestPageSimilarity : public QObject
{
    Q_OBJECT

private slots:
    void withinOnePixel_data();
    void withinOnePixel();
    void lossCostsTheSameMoved_data();
    void lossCostsTheSameMoved();
};

void TestPageSimilarity::withinOnePixel_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QImage>("copy");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("strokes, in place") << strokes(0, 0) << strokes(0, 0) << true;
    QTest::newRow("strokes, 1 px right") << strokes(0, 0) << strokes(1, 0) << true;
    QTest::newRow("strokes, 1 px up") << strokes(0, 0) << strokes(0, -1) << true;
    QTest::newRow("strokes, 1 px diagonally") << strokes(0, 0) << strokes(-1, 1) << true;
    // Further moves are no rounding of a redrawn copy's positions: still refused, if a little
    // less clearly than in place.
    QTest::newRow("strokes, 3 px right") << strokes(0, 0) << strokes(3, 0) << false;
    QTest::newRow("strokes, 2 px diagonally") << strokes(0, 0) << strokes(2, 2) << false;
    QTest::newRow("strokes, lines lost") << strokes(0, 0) << strokes(0, 0, 8) << false;
    QTest::newRow("strokes, 1 px right, lines lost") << strokes(0, 0) << strokes(1, 0, 8) << false;

    QTest::newRow("photo, 1 px left") << photo(0, 0) << photo(-1, 0) << true;
    QTest::newRow("photo, 1 px down") << photo(0, 0) << photo(0, 1) << true;
    QTest::newRow("photo, 1 px diagonally") << photo(0, 0) << photo(1, 1) << true;
    QTest::newRow("photo, 3 px down") << photo(0, 0) << photo(0, 3) << false;
    QTest::newRow("small photo, a block gone white") << photo(0, 0, 32) << photo(0, 0, 32, {1, 2}) << false;
    QTest::newRow("small photo, 1 px up, a block gone white") << photo(0, 0, 32) << photo(0, -1, 32, {1, 2}) << false;
    QImage blank = photo(0, 0);
    blank.fill(Qt::white);
    QTest::newRow("photo gone white") << photo(0, 0) << blank << false;

    QTest::newRow("heading, 1 px diagonally") << heading("seen") << heading("seen", 1, -1) << true;
    QTest::newRow("heading, an e turned to c") << heading("seen") << heading("scen") << false;
    QTest::newRow("heading, 1 px right, an e turned to c") << heading("seen") << heading("scen", 1, 0) << false;
    QTest::newRow("heading, a dot erased") << heading("nice") << heading("n!ce") << false;
    QTest::newRow("heading, 1 px down, a dot erased") << heading("nice") << heading("n!ce", 0, 1) << false;
}

// A copy whose content moved by a pixel looks the same; one that lost or changed something
// still does not, moved or not. Moving never lowers the score, and the order of the images
// never changes it.
void TestPageSimilarity::withinOnePixel()
{
    QFETCH(QImage, source);
    QFETCH(QImage, copy);
    QFETCH(bool, accepted);
    const double exact = PageSimilarity::blockSimilarity(source, copy);
    const double moved = PageSimilarity::blockSimilarity(source, copy, Alignment::WithinOnePixel);
    QVERIFY2((moved >= QualityBounds::kPageSimilarity) == accepted,
             QByteArray::number(moved) + ", in place " + QByteArray::number(exact));
    QVERIFY(moved >= exact);
    QCOMPARE(PageSimilarity::blockSimilarity(copy, source, Alignment::WithinOnePixel), moved);
}

void TestPageSimilarity::lossCostsTheSameMoved_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QImage>("changed");
    QTest::addColumn<QImage>("changedAndMoved");

    QTest::newRow("strokes erased") << strokes(0, 0) << strokes(0, 0, 12, 6) << strokes(-1, -1, 12, 6);
    QTest::newRow("lines lost") << strokes(0, 0) << strokes(0, 0, 8) << strokes(1, 0, 8);
    QTest::newRow("a block of a photo gone white")
        << photo(0, 0) << photo(0, 0, 96, {5, 5}) << photo(1, -1, 96, {5, 5});
    QTest::newRow("an e turned to c") << heading("seen") << heading("scen") << heading("scen", 0, -1);
    QTest::newRow("a dot erased") << heading("nice") << heading("n!ce") << heading("n!ce", -1, 1);
}

// What a copy lost weighs as much when everything else moved by a pixel: the search forgives
// the move, not the loss.
void TestPageSimilarity::lossCostsTheSameMoved()
{
    QFETCH(QImage, source);
    QFETCH(QImage, changed);
    QFETCH(QImage, changedAndMoved);
    const double inPlace = PageSimilarity::blockSimilarity(source, changed, Alignment::WithinOnePixel);
    const double moved = PageSimilarity::blockSimilarity(source, changedAndMoved, Alignment::WithinOnePixel);
    QVERIFY2(inPlace < 1 - 1e-3, QByteArray::number(inPlace));
    QVERIFY2(std::abs(moved - inPlace) < 0.02,
             QByteArray::number(moved) + " moved, " + QByteArray::number(inPlace) + " in place");
}

QTEST_GUILESS_MAIN(TestPageSimilarity)
#include "tst_pagesimilarity.moc"
