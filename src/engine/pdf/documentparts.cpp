/*
 * Takes stock of what a PDF holds besides its drawn pages and tells which of it a second PDF
 * lacks. DocumentParts::read walks the outline tree, the destination names and the annotations of
 * the pages, then collects form fields, attachments, scripts and catalog entries. One
 * DestinationResolver serves both bookmarks and links, so its page set is built once and its name
 * map at most once. lostIn compares two such readings without going back to either file, and
 * joinedParts turns its list into a phrase.
 */
#include "engine/pdf/documentparts.h"

#include "engine/pdf/documentscripts.h"
#include "engine/pdf/namedestinations.h"
#include "engine/pdf/pagecontents.h"

#include <QCoreApplication>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <map>
#include <set>
#include <vector>

namespace {

QString text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Resolves destinations by hand: libqpdf 11.3's outline helper walks every outline item up front
// (a quarter of the check's time on manuals) and leaves a named destination's << /D … >> wrapped.
class DestinationResolver
{
public:
    DestinationResolver(QPDF &pdf, const std::atomic<bool> *stopRequested)
        : m_root(pdf.getRoot())
        , m_stopRequested(stopRequested)
    {
        for (QPDFObjectHandle page : pdf.getAllPages())
            m_pages.insert(page.getObjGen());
    }

    // A direct object has no identity to look up, so a destination such as [0 /Fit], with a page
    // number in place of a reference, does not count as leading to a page.
    bool isPage(QPDFObjectHandle object) const
    {
        return object.isIndirect() && m_pages.count(object.getObjGen()) > 0;
    }

    // An explicit destination [page …], a named one (in /Root /Dests or the /Root /Names /Dests
    // tree), or a dictionary << /D … >>.
    bool resolves(QPDFObjectHandle destination)
    {
        if (destination.isName())
            destination = m_root.getKey("/Dests").getKey(destination.getName());
        else if (destination.isString())
            destination = named(destination.getStringValue());
        // Runs after the name lookup because a looked-up value may itself be << /D [...] >>. Only
        // one wrapper is taken off: if /D holds another name, the array test below turns it down.
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        return destination.isArray() && destination.getArrayNItems() > 0
            && isPage(destination.getArrayItem(0));
    }

    bool linkResolves(QPDFObjectHandle link)
    {
        throwIfStopped();
        // /Dest wins over /A: a link whose /Dest leads nowhere counts as broken even if it has a
        // working action.
        if (link.hasKey("/Dest"))
            return resolves(link.getKey("/Dest"));
        return actionResolves(link.getKey("/A"));
    }

    // An outline item counts when it leads to a page.
    bool itemResolves(QPDFObjectHandle item)
    {
        throwIfStopped();
        if (item.hasKey("/Dest"))
            return resolves(item.getKey("/Dest"));
        QPDFObjectHandle action = item.getKey("/A");
        // Stricter than for links: a bookmark with a /URI action is counted as an item but not as
        // a resolving one.
        return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")
            && resolves(action.getKey("/D"));
    }

private:
    bool actionResolves(QPDFObjectHandle action)
    {
        if (!action.isDictionary())
            return false;
        QPDFObjectHandle type = action.getKey("/S");
        if (!type.isName())
            return false;
        if (type.getName() == "/GoTo")
            return resolves(action.getKey("/D"));
        if (type.getName() == "/URI")
            return action.getKey("/URI").isString();
        // Other named action types, /GoToR or /Named for example, count as resolving without a
        // look at their target.
        return true;
    }

    // The /Names /Dests tree read once, keys byte for byte.
    QPDFObjectHandle named(const std::string &key)
    {
        // A flag and not m_names.empty(), since a document without such names would otherwise be
        // walked again at each lookup.
        if (!m_namesRead) {
            m_namesRead = true;
            forEachNamedDestination(m_root, [this](QPDFObjectHandle &names, int index) {
                QPDFObjectHandle name = names.getArrayItem(index);
                // emplace keeps the first value met for a repeated key. Keys that are not strings
                // are passed over, as no lookup could ask for them.
                if (name.isString())
                    m_names.emplace(name.getStringValue(), names.getArrayItem(index + 1));
            });
        }
        const auto found = m_names.find(key);
        return found == m_names.end() ? QPDFObjectHandle::newNull() : found->second;
    }

    // Called for each link and outline item before it is resolved; throwing ends the surrounding
    // loops without a test in each of them.
    void throwIfStopped() const
    {
        if (m_stopRequested && m_stopRequested->load())
            throw PageContents::Stopped();
    }

    QPDFObjectHandle m_root;
    // Not owned; it must outlive the resolver. Null means the work cannot be stopped.
    const std::atomic<bool> *m_stopRequested;
    std::set<QPDFObjGen> m_pages;
    bool m_namesRead = false;
    std::map<std::string, QPDFObjectHandle> m_names;
};

// Every item, and those that lead to a page. Depth first; a loop in a damaged tree is walked once.
void countOutlineItems(QPDFObjectHandle outlines, DestinationResolver &resolver, int &items, int &resolving)
{
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> pending{outlines.isDictionary() ? outlines.getKey("/First")
                                                                    : QPDFObjectHandle::newNull()};
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        // Also ends a branch at the null that a missing /Next or /First gives. Direct items carry
        // no object number, so only indirect ones are remembered.
        if (!item.isDictionary() || (item.isIndirect() && !visited.insert(item.getObjGen()).second))
            continue;
        ++items;
        if (resolver.itemResolves(item))
            ++resolving;
        // /First goes on last and so comes off first: for item A with child B and sibling C the
        // order is A, B, C.
        pending.push_back(item.getKey("/Next"));
        pending.push_back(item.getKey("/First"));
    }
}

int countNamedDestinations(QPDFObjectHandle root)
{
    QPDFObjectHandle dests = root.getKey("/Dests");
    return (dests.isDictionary() ? int(dests.getKeys().size()) : 0) + namedDestinationTreeSize(root);
}

// Looks at the /Names /Dests tree only, not at /Root /Dests. Reading key + 1 is in range because
// the walk visits complete pairs only.
int countBareNamedDestinations(QPDFObjectHandle root)
{
    int bare = 0;
    forEachNamedDestination(root, [&](QPDFObjectHandle &names, int key) {
        if (names.getArrayItem(key + 1).isArray())
            ++bare;
    });
    return bare;
}

// One bit each, so that several fit in one int: withholding PrintHigh (8) and Assemble (16) gives
// 24. The numbering is local and matters only when two readings are compared.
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

DocumentParts DocumentParts::read(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    DocumentParts parts;
    QPDFObjectHandle root = pdf.getRoot();
    DestinationResolver resolver(pdf, stopRequested);
    countOutlineItems(root.getKey("/Outlines"), resolver, parts.outlineItems, parts.resolvingOutlineItems);
    parts.namedDestinations = countNamedDestinations(root);
    parts.bareNamedDestinations = countBareNamedDestinations(root);

    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle &annotation : annotations.getArrayAsVector()) {
            if (!annotation.isDictionary())
                continue;
            QPDFObjectHandle subtype = annotation.getKey("/Subtype");
            if (subtype.isNameAndEquals("/Link")) {
                ++parts.linkAnnotations;
                if (resolver.linkResolves(annotation))
                    ++parts.resolvingLinks;
            }
            else if (subtype.isNameAndEquals("/FileAttachment"))
                ++parts.attachments;
        }
    }

    QPDFAcroFormDocumentHelper forms(pdf);
    if (forms.hasAcroForm()) {
        for (QPDFFormFieldObjectHelper &field : forms.getFormFields()) {
            // A signature field without a value does not make the document signed. One filled
            // field is enough, and later fields do not reset the flag.
            if (field.getFieldType() == "/Sig" && !field.getValue().isNull())
                parts.isSigned = true;
            // insert() replaces, so of two fields with the same full name the later value stays.
            parts.formFields.insert(text(field.getFullyQualifiedName()), text(field.getValueAsString()));
        }
    }
    parts.attachments += int(QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles().size());
    parts.scripts = DocumentScripts::count(pdf);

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
    parts.pdfa = PdfAClaim::read(pdf);
    return parts;
}

// The comparison runs one way: this object is the original, and whatever candidate has in addition
// goes unreported.
QStringList DocumentParts::lostIn(const DocumentParts &candidate) const
{
    QStringList lost;
    bool fieldsKept = true;
    for (auto field = formFields.cbegin(); field != formFields.cend(); ++field) {
        const auto kept = candidate.formFields.constFind(field.key());
        // A field that is still there with another value counts as lost too.
        if (kept == candidate.formFields.cend() || kept.value() != field.value())
            fieldsKept = false;
    }
    if (!fieldsKept)
        lost << QCoreApplication::translate("DocumentParts", "its form fields");
    if (isSigned && !candidate.isSigned)
        lost << QCoreApplication::translate("DocumentParts", "its signature");
    if (candidate.attachments < attachments)
        lost << QCoreApplication::translate("DocumentParts", "its attachments");
    if (candidate.scripts < scripts)
        lost << QCoreApplication::translate("DocumentParts", "its scripts");
    if (tagged && !candidate.tagged)
        lost << QCoreApplication::translate("DocumentParts", "its tags");
    // Any other text counts as a loss, even a change from en-US to en. A document without a
    // language cannot lose it.
    if (!language.isEmpty() && candidate.language != language)
        lost << QCoreApplication::translate("DocumentParts", "its language");
    if (marked && !candidate.marked)
        lost << QCoreApplication::translate("DocumentParts", "its tagged-document mark");
    if (pageLabels && !candidate.pageLabels)
        lost << QCoreApplication::translate("DocumentParts", "its page labels");
    if (candidate.layers < layers)
        lost << QCoreApplication::translate("DocumentParts", "its layers");
    // Both counts matter: 40 bookmarks that all resolved and are still 40, of which 12 resolve,
    // are reported as lost.
    if (candidate.outlineItems < outlineItems || candidate.resolvingOutlineItems < resolvingOutlineItems)
        lost << QCoreApplication::translate("DocumentParts", "its bookmarks");
    if (candidate.linkAnnotations < linkAnnotations || candidate.resolvingLinks < resolvingLinks)
        lost << QCoreApplication::translate("DocumentParts", "its links");
    if (candidate.namedDestinations < namedDestinations)
        lost << QCoreApplication::translate("DocumentParts", "its named destinations");
    // Any difference counts, in either direction: going from 24 to 8 or to 56 is reported.
    // Restrictions added to an unrestricted document are not.
    if (restrictions != 0 && candidate.restrictions != restrictions)
        lost << QCoreApplication::translate("DocumentParts", "its restrictions");
    if (!pdfa.heldBy(candidate.pdfa))
        lost << QCoreApplication::translate("DocumentParts", "its %1 conformance").arg(pdfa.name());
    return lost;
}

QString joinedParts(const QStringList &parts)
{
    if (parts.size() <= 1)
        return parts.value(0);
    // All but the last are joined by commas: a, b, c gives "a, b" and "c". Both go in with one
    // arg() call, so a %1 or %2 inside a part is not replaced.
    return QCoreApplication::translate("DocumentParts", "%1 and %2")
        .arg(parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")), parts.last());
}
