/*
 * Writes a PDF that carries JavaScript in three places: the document's name tree, its open action
 * and its additional actions. Every script is built by script() as an action dictionary, and
 * writeDocumentScripts hangs them on the catalog after the text pages are added.
 */
#include "faultcorpus/faultwriters.h"
#include "faultcorpus/basedocument.h"

namespace FaultCorpus {

namespace {

QPDFObjectHandle script(const std::string &code)
{
    QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /JavaScript >>");
    action.replaceKey("/JS", QPDFObjectHandle::newString(code));
    return action;
}

// Harmless scripts: only a reader's console hears them.
QPDFObjectHandle namedScripts()
{
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString("greeting"));
    // A name tree leaf is a flat array of key and value pairs whose keys must be in sorted order,
    // so a new script belongs at its alphabetical place: "greeting" comes before "pagecount".
    names.appendItem(script("console.println('scripts.pdf: document script');"));
    names.appendItem(QPDFObjectHandle::newString("pagecount"));
    names.appendItem(script("console.println('pages: ' + this.numPages);"));
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Names", names);
    return tree;
}

QPDFObjectHandle catalogActions()
{
    QPDFObjectHandle actions = QPDFObjectHandle::newDictionary();
    // The events are before closing, before and after saving, and before and after printing.
    // `event + 1` drops the slash, so "/WC" prints as "catalog action WC".
    for (const char *event : {"/WC", "/WS", "/DS", "/WP", "/DP"})
        actions.replaceKey(event, script(std::string("console.println('catalog action ") + (event + 1) + "');"));
    return actions;
}

} // namespace

void writeDocumentScripts(const std::string &path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    addTextPages(pdf, "scripts.pdf: document scripts, an open action and catalog actions", pages);
    QPDFObjectHandle root = pdf.getRoot();
    // The dictionary has to be in the catalog first, as the next line fetches it from there to
    // fill it.
    root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
    root.getKey("/Names").replaceKey("/JavaScript", pdf.makeIndirectObject(namedScripts()));
    root.replaceKey("/OpenAction", pdf.makeIndirectObject(script("console.println('scripts.pdf: opened');")));
    root.replaceKey("/AA", catalogActions());
    writePdf(pdf, path, "1.7");
}

} // namespace FaultCorpus
