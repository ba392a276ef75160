#include "documentparts.h"

#include "namedestinations.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <set>
#include <vector>

namespace {

QString text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Depth first; a loop in a damaged tree is walked once.
int countOutlineItems(QPDFObjectHandle outlines)
{
    int count = 0;
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> pending{outlines.isDictionary() ? outlines.getKey("/First")
                                                                    : QPDFObjectHandle::newNull()};
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        if (!item.isDictionary() || (item.isIndirect() && !visited.insert(item.getObjGen()).second))
            continue;
        ++count;
        pending.push_back(item.getKey("/Next"));
        pending.push_back(item.getKey("/First"));
    }
    return count;
}

int countNamedDestinations(QPDFObjectHandle root)
{
    QPDFObjectHandle dests = root.getKey("/Dests");
    int count = dests.isDictionary() ? int(dests.getKeys().size()) : 0;
    forEachNamedDestination(root, [&](QPDFObjectHandle &, int) { ++count; });
    return count;
}

enum Permission {
    Accessibility = 1 << 0,
    Extract = 1 << 1,
    PrintLow = 1 << 2,
    PrintHigh = 1 << 3,
    Assemble = 1 << 4,
    FillForms = 1 << 5,
    Annotate = 1 << 6,
    ModifyOther = 1 << 7,
};

int withheldPermissions(QPDF &pdf)
{
    if (!pdf.isEncrypted())
        return 0;
    int withheld = 0;
    const auto note = [&](bool allowed, Permission permission) {
        if (!allowed)
            withheld |= permission;
    };
    note(pdf.allowAccessibility(), Accessibility);
    note(pdf.allowExtractAll(), Extract);
    note(pdf.allowPrintLowRes(), PrintLow);
    note(pdf.allowPrintHighRes(), PrintHigh);
    note(pdf.allowModifyAssembly(), Assemble);
    note(pdf.allowModifyForm(), FillForms);
    note(pdf.allowModifyAnnotation(), Annotate);
    note(pdf.allowModifyOther(), ModifyOther);
    return withheld;
}

} // namespace

DocumentParts DocumentParts::read(QPDF &pdf)
{
    DocumentParts parts;
    QPDFObjectHandle root = pdf.getRoot();
    parts.outlineItems = countOutlineItems(root.getKey("/Outlines"));
    parts.namedDestinations = countNamedDestinations(root);

    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle &annotation : annotations.getArrayAsVector()) {
            if (!annotation.isDictionary())
                continue;
            QPDFObjectHandle subtype = annotation.getKey("/Subtype");
            if (subtype.isNameAndEquals("/Link"))
                ++parts.linkAnnotations;
            else if (subtype.isNameAndEquals("/FileAttachment"))
                ++parts.attachments;
        }
    }

    QPDFAcroFormDocumentHelper forms(pdf);
    if (forms.hasAcroForm()) {
        for (QPDFFormFieldObjectHelper &field : forms.getFormFields()) {
            if (field.getFieldType() == "/Sig" && !field.getValue().isNull())
                parts.signed_ = true;
            parts.formFields.insert(text(field.getFullyQualifiedName()), text(field.getValueAsString()));
        }
    }
    parts.attachments += int(QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles().size());

    parts.tagged = root.getKey("/StructTreeRoot").isDictionary();
    QPDFObjectHandle language = root.getKey("/Lang");
    if (language.isString())
        parts.language = text(language.getUTF8Value());
    QPDFObjectHandle markInfo = root.getKey("/MarkInfo");
    parts.marked = markInfo.isDictionary() && markInfo.getKey("/Marked").isBool()
        && markInfo.getKey("/Marked").getBoolValue();
    parts.pageLabels = root.getKey("/PageLabels").isDictionary();
    QPDFObjectHandle groups = root.getKey("/OCProperties").isDictionary()
        ? root.getKey("/OCProperties").getKey("/OCGs")
        : QPDFObjectHandle::newNull();
    parts.layers = groups.isArray() ? groups.getArrayNItems() : 0;
    parts.restrictions = withheldPermissions(pdf);
    return parts;
}

QStringList DocumentParts::lostIn(const DocumentParts &candidate) const
{
    QStringList lost;
    bool fieldsKept = true;
    for (auto field = formFields.cbegin(); field != formFields.cend(); ++field) {
        const auto kept = candidate.formFields.constFind(field.key());
        if (kept == candidate.formFields.cend() || kept.value() != field.value())
            fieldsKept = false;
    }
    if (!fieldsKept)
        lost << QStringLiteral("its form fields");
    if (signed_ && !candidate.signed_)
        lost << QStringLiteral("its signature");
    if (candidate.attachments < attachments)
        lost << QStringLiteral("its attachments");
    if (tagged && !candidate.tagged)
        lost << QStringLiteral("its tags");
    if (!language.isEmpty() && candidate.language != language)
        lost << QStringLiteral("its language");
    if (marked && !candidate.marked)
        lost << QStringLiteral("its tagged-document mark");
    if (pageLabels && !candidate.pageLabels)
        lost << QStringLiteral("its page labels");
    if (candidate.layers < layers)
        lost << QStringLiteral("its layers");
    if (candidate.outlineItems < outlineItems)
        lost << QStringLiteral("its bookmarks");
    if (candidate.linkAnnotations < linkAnnotations)
        lost << QStringLiteral("its links");
    if (candidate.namedDestinations < namedDestinations)
        lost << QStringLiteral("its named destinations");
    if (restrictions != 0 && candidate.restrictions != restrictions)
        lost << QStringLiteral("its restrictions");
    return lost;
}

QString joinedParts(const QStringList &parts)
{
    if (parts.size() <= 1)
        return parts.value(0);
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + parts.last();
}
