#include "engine/pdf/documentscripts.h"

#include "engine/enginelog.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <set>
#include <vector>

namespace DocumentScripts {
namespace {

// Visits the dictionaries reachable from `start` through arrays and whatever `visit` hands on,
// each object once, so that a loop in a damaged file ends; stops when `visit` says so.
void walk(QPDFObjectHandle start, std::set<QPDFObjGen> &seen,
          const std::function<bool(QPDFObjectHandle dictionary, std::vector<QPDFObjectHandle> &next)> &visit)
{
    std::vector<QPDFObjectHandle> pending{start};
    while (!pending.empty()) {
        QPDFObjectHandle next = pending.back();
        pending.pop_back();
        if (next.isIndirect() && !seen.insert(next.getObjGen()).second)
            continue;
        if (next.isArray()) {
            for (int i = 0; i < next.getArrayNItems(); ++i)
                pending.push_back(next.getArrayItem(i));
        } else if ((next.isDictionary() || next.isStream()) && !visit(next.isStream() ? next.getDict() : next, pending)) {
            return;
        }
    }
}

// JavaScript actions in `action` and the actions its /Next entries chain on.
int scriptsIn(QPDFObjectHandle action, std::set<QPDFObjGen> &seen)
{
    int scripts = 0;
    walk(action, seen, [&](QPDFObjectHandle dictionary, std::vector<QPDFObjectHandle> &next) {
        if (dictionary.getKey("/S").isNameAndEquals("/JavaScript"))
            ++scripts;
        next.push_back(dictionary.getKey("/Next"));
        return true;
    });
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
    bool page = false;
    walk(object, seen, [&](QPDFObjectHandle dictionary, std::vector<QPDFObjectHandle> &next) {
        QPDFObjectHandle type = dictionary.getKey("/Type");
        page = type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
        for (const std::string &key : dictionary.getKeys())
            next.push_back(dictionary.getKey(key));
        return !page;
    });
    return page;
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
