#include "engine/pdf/documentscripts.h"

#include "engine/enginelog.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <vector>

namespace DocumentScripts {
namespace {

// JavaScript actions in `action` and the actions its /Next entries chain on; each object once,
// so that a loop in a damaged file ends.
int scriptsIn(QPDFObjectHandle action, std::set<QPDFObjGen> &seen)
{
    int scripts = 0;
    std::vector<QPDFObjectHandle> pending{action};
    while (!pending.empty()) {
        QPDFObjectHandle next = pending.back();
        pending.pop_back();
        if (next.isIndirect() && !seen.insert(next.getObjGen()).second)
            continue;
        if (next.isArray()) {
            for (int i = 0; i < next.getArrayNItems(); ++i)
                pending.push_back(next.getArrayItem(i));
            continue;
        }
        if (!next.isDictionary())
            continue;
        if (next.getKey("/S").isNameAndEquals("/JavaScript"))
            ++scripts;
        pending.push_back(next.getKey("/Next"));
    }
    return scripts;
}

int treeScripts(QPDFObjectHandle tree, std::set<QPDFObjGen> &seen)
{
    if (!tree.isDictionary())
        return 0;
    int scripts = 0;
    QPDFNameTreeObjectHelper names(tree, *tree.getOwningQPDF());
    for (auto entry : names)
        scripts += scriptsIn(entry.second, seen);
    return scripts;
}

QPDFObjectHandle scriptTree(QPDF &pdf)
{
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    return names.isDictionary() ? names.getKey("/JavaScript") : QPDFObjectHandle::newNull();
}

int additionalScripts(QPDFObjectHandle triggers, std::set<QPDFObjGen> &seen)
{
    if (!triggers.isDictionary())
        return 0;
    int scripts = 0;
    for (const std::string &key : triggers.getKeys())
        scripts += scriptsIn(triggers.getKey(key), seen);
    return scripts;
}

// Whether copying `object` across documents would bring a page along.
bool namesAPage(QPDFObjectHandle object)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending{object};
    while (!pending.empty()) {
        QPDFObjectHandle next = pending.back();
        pending.pop_back();
        if (next.isIndirect() && !seen.insert(next.getObjGen()).second)
            continue;
        if (next.isArray()) {
            for (int i = 0; i < next.getArrayNItems(); ++i)
                pending.push_back(next.getArrayItem(i));
        } else if (next.isDictionary() || next.isStream()) {
            QPDFObjectHandle dictionary = next.isStream() ? next.getDict() : next;
            if (dictionary.getKey("/Type").isNameAndEquals("/Page") || dictionary.getKey("/Type").isNameAndEquals("/Pages"))
                return true;
            for (const std::string &key : dictionary.getKeys())
                pending.push_back(dictionary.getKey(key));
        }
    }
    return false;
}

// Copies `value` from the source into `copy` under `key` of `into`, when it carries scripts, the
// copy has nothing there, and no page comes along. How many scripts came.
int carry(QPDF &copy, QPDF &source, QPDFObjectHandle into, const char *key, QPDFObjectHandle value, int scripts)
{
    if (scripts == 0 || into.hasKey(key) || namesAPage(value))
        return 0;
    // libqpdf copies indirect objects only; the source's new one is never written.
    into.replaceKey(key, copy.copyForeignObject(value.isIndirect() ? value : source.makeIndirectObject(value)));
    return scripts;
}

} // namespace

int count(QPDF &pdf)
{
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle root = pdf.getRoot();
    return treeScripts(scriptTree(pdf), seen) + scriptsIn(root.getKey("/OpenAction"), seen)
        + additionalScripts(root.getKey("/AA"), seen);
}

int restore(QPDF &copy, QPDF &source)
{
    try {
        QPDFObjectHandle from = source.getRoot();
        QPDFObjectHandle root = copy.getRoot();
        int restored = 0;
        std::set<QPDFObjGen> seen;
        QPDFObjectHandle tree = scriptTree(source);
        if (const int scripts = treeScripts(tree, seen); scripts > 0) {
            if (!root.getKey("/Names").isDictionary())
                root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
            restored += carry(copy, source, root.getKey("/Names"), "/JavaScript", tree, scripts);
        }
        restored += carry(copy, source, root, "/OpenAction", from.getKey("/OpenAction"),
                          scriptsIn(from.getKey("/OpenAction"), seen));
        restored += carry(copy, source, root, "/AA", from.getKey("/AA"), additionalScripts(from.getKey("/AA"), seen));
        if (restored > 0)
            qCDebug(lcEngine).noquote() << "lossless pass:" << restored << "document scripts given back";
        return restored;
    } catch (const std::exception &) {
        // A catalog this broken is left as it is; the check then names what the copy lost.
        return 0;
    }
}

} // namespace DocumentScripts
