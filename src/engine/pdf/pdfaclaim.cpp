/*
 * Finds what a document says of PDF/A in the XMP packet of its catalog, using regular expressions
 * instead of an XML parser. read() looks for the part first and gathers the rest only when there
 * is one. heldBy() then compares the claim of the source with that of a rewritten copy.
 */
#include "engine/pdf/pdfaclaim.h"

#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace {

// XMP larger than this is not read for a claim (a real packet is a few KiB).
constexpr size_t kMaxMetadataBytes = 4 * 1024 * 1024;

// A missing, undecodable or oversized packet gives an empty string, which read() takes as no
// claim. The size limit is on the decoded bytes.
QString metadataText(QPDF &pdf)
{
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream())
        return {};
    try {
        const std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_generalized);
        if (!data || data->getSize() > kMaxMetadataBytes)
            return {};
        return QString::fromUtf8(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
    } catch (const std::exception &) {
        return {};
    }
}

// A property of the PDF/A identification schema, written as an attribute or as an element,
// under whatever prefix the packet binds to its namespace.
QString identification(const QString &xmp, const QString &property)
{
    static const QRegularExpression binding(QStringLiteral("xmlns:([A-Za-z_][\\w.-]*)\\s*=\\s*[\"']http://www\\.aiim\\.org/pdfa/ns/id/[\"']"));
    const QRegularExpressionMatch bound = binding.match(xmp);
    // A prefix may contain a dot, which unescaped would match any character. Without a binding in
    // the packet the customary prefix is tried.
    const QString prefix = QRegularExpression::escape(bound.hasMatch() ? bound.captured(1) : QStringLiteral("pdfaid"));
    const QRegularExpression attribute(prefix + QStringLiteral(":") + property + QStringLiteral("\\s*=\\s*[\"']\\s*([^\"'\\s]*)\\s*[\"']"));
    const QRegularExpression element(QStringLiteral("<") + prefix + QStringLiteral(":") + property
                                     + QStringLiteral(">\\s*([^<\\s]*)\\s*</"));
    QRegularExpressionMatch found = attribute.match(xmp);
    if (!found.hasMatch())
        found = element.match(xmp);
    return found.hasMatch() ? found.captured(1) : QString();
}

bool usesCompressedObjects(QPDF &pdf)
{
    // A cross-reference stream's own dictionary serves as the trailer, which is how its /Type
    // shows up here.
    if (pdf.getTrailer().getKey("/Type").isNameAndEquals("/XRef"))
        return true;
    // Type 2 marks an object kept inside an object stream. A file with a plain trailer can have
    // such entries too, so the trailer alone does not settle it.
    for (const auto &[objGen, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 2)
            return true;
    }
    return false;
}

} // namespace

QString PdfAClaim::name() const
{
    // Part 2 with conformance "B" gives "PDF/A-2b"; an empty conformance leaves just the part.
    return QStringLiteral("PDF/A-%1%2").arg(part).arg(conformance.toLower());
}

bool PdfAClaim::heldBy(const PdfAClaim &copy) const
{
    if (!claimed())
        return true;
    if (copy.part != part || copy.conformance != conformance || (outputIntent && !copy.outputIntent))
        return false;
    // The versions are compared as text, which orders them while each number has one digit: "1.3"
    // and "1.4" pass, "1.7" and "2.0" do not.
    return part != 1 || (copy.version <= QStringLiteral("1.4") && !copy.compressedObjects);
}

PdfAClaim PdfAClaim::read(QPDF &pdf)
{
    PdfAClaim claim;
    const QString xmp = metadataText(pdf);
    // Empty or non-numeric text converts to 0, so a property that is not found ends as no claim.
    claim.part = identification(xmp, QStringLiteral("part")).toInt();
    if (claim.part <= 0)
        return {};
    claim.conformance = identification(xmp, QStringLiteral("conformance")).toUpper();
    claim.outputIntent = pdf.getRoot().getKey("/OutputIntents").isArray()
        && pdf.getRoot().getKey("/OutputIntents").getArrayNItems() > 0;
    claim.version = QString::fromStdString(pdf.getPDFVersion());
    claim.compressedObjects = usesCompressedObjects(pdf);
    return claim;
}
