#include "engine/fonts/fonttextproof.h"
#include "fontfixture.h"

#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

// The proof that rewritten fonts read as before, with Poppler and documents made here: a
// program replaced by the same glyphs is proven; one whose fonts now map a code to other text,
// or that a font the proof never saw also draws, is not.
class TestFontTextProof : public QObject
{
    Q_OBJECT

private slots:
    void changedProgramsAreProvenOnlyWhenTheyReadAlike_data();
    void changedProgramsAreProvenOnlyWhenTheyReadAlike();
};

enum class Change { SameProgram, OtherText, UnseenDirectFont, Nothing };

void TestFontTextProof::changedProgramsAreProvenOnlyWhenTheyReadAlike_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("proven");
    QTest::newRow("the same program, stored anew") << Change::SameProgram << true;
    // A code now read as another character: the page would read differently.
    QTest::newRow("a code mapped to other text") << Change::OtherText << false;
    // A direct font dictionary drawing the new program was never drawn before the change.
    QTest::newRow("also drawn by a font not seen before") << Change::UnseenDirectFont << false;
    QTest::newRow("no program changed") << Change::Nothing << false;
}

void TestFontTextProof::changedProgramsAreProvenOnlyWhenTheyReadAlike()
{
    QFETCH(Change, change);
    QFETCH(bool, proven);
    QPDF pdf;
    pdf.emptyPDF();
    const std::string data = FontFixture::readFile(FontFixture::kDejaVuSans);
    QPDFObjectHandle font = FontFixture::simpleFont(pdf, FontFixture::programStream(pdf, data));
    FontFixture::addPage(pdf, "BT /F1 18 Tf 20 100 Td (Figures) Tj ET", FontFixture::fontResources({{"/F1", font}}));

    const FontTextProof proof = FontTextProof::before(pdf);

    std::set<QPDFObjGen> changed;
    if (change != Change::Nothing) {
        QPDFObjectHandle replacement = FontFixture::programStream(pdf, data);
        font.getKey("/FontDescriptor").replaceKey("/FontFile2", replacement);
        changed.insert(replacement.getObjGen());
    }
    if (change == Change::OtherText) {
        font.replaceKey("/Encoding", QPDFObjectHandle::parse("<< /BaseEncoding /WinAnsiEncoding /Differences [70 /G] >>"));
    } else if (change == Change::UnseenDirectFont) {
        QPDFObjectHandle direct = font.shallowCopy();
        FontFixture::addPage(pdf, "BT /F2 18 Tf 20 100 Td (Figures) Tj ET", FontFixture::fontResources({{"/F2", direct}}));
    }

    const std::set<QPDFObjGen> result = proof.provenPrograms(pdf, changed);

    QCOMPARE(!result.empty(), proven);
    if (proven)
        QCOMPARE(result, changed);
}

QTEST_GUILESS_MAIN(TestFontTextProof)
#include "tst_fonttextproof.moc"
