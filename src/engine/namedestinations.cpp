/*
 * Visits the key and value pairs of a destination name tree from a stack of pending nodes, so that
 * deep nesting costs no recursion.
 */
#include "namedestinations.h"

#include <set>
#include <vector>

void forEachNamedDestination(QPDFObjectHandle root,
                             const std::function<void(QPDFObjectHandle &names, int key)> &visit)
{
    QPDFObjectHandle names = root.getKey("/Names");
    if (!names.isDictionary())
        return;
    std::vector<QPDFObjectHandle> pending{names.getKey("/Dests")};
    std::set<QPDFObjGen> visited;
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        // Direct nodes have no object number to remember, but a loop needs an indirect reference,
        // so it is caught here.
        if (!node.isDictionary() || (node.isIndirect() && !visited.insert(node.getObjGen()).second))
            continue;
        QPDFObjectHandle items = node.getKey("/Names");
        // A last key without a value is skipped: five items give keys 0 and 2.
        for (int key = 0; items.isArray() && key + 1 < items.getArrayNItems(); key += 2)
            visit(items, key);
        QPDFObjectHandle kids = node.getKey("/Kids");
        for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i)
            pending.push_back(kids.getArrayItem(i));
    }
}
