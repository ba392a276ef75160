/*
 * Walks a document's named destinations and gives them back to a rewritten copy that lost them.
 * restoreNamedDestinations works in two steps: it first reads the source's name tree and its
 * /Dests dictionary through a Restorer, which points each destination at the copy's page of the
 * same index and moves its coordinates, and then writes what it gathered into the copy's catalog.
 * The copy's catalog stays untouched while the source's names are read.
 */
#include "engine/pdf/namedestinations.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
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
        // Kids come off the stack last first: /Kids [A B C] is visited as C, B, A. Callers
        // therefore cannot count on keys arriving in sorted order.
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        if (!node.isDictionary() || (node.isIndirect() && !visited.insert(node.getObjGen()).second))
            continue;
        QPDFObjectHandle items = node.getKey("/Names");
        // key + 1 must exist, so a last key without a value is skipped: an array of 5 items gives
        // visits at 0 and 2.
        for (int key = 0; items.isArray() && key + 1 < items.getArrayNItems(); key += 2)
            visit(items, key);
        QPDFObjectHandle kids = node.getKey("/Kids");
        for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i)
            pending.push_back(kids.getArrayItem(i));
    }
}

int namedDestinationTreeSize(QPDFObjectHandle root)
{
    int count = 0;
    forEachNamedDestination(root, [&](QPDFObjectHandle &, int) { ++count; });
    return count;
}

namespace {

// x' = x * scale + dx, y' = y * scale + dy.
struct Fit
{
    double scale = 1;
    double dx = 0;
    double dy = 0;
    double x(double value) const { return value * scale + dx; }
    double y(double value) const { return value * scale + dy; }
};

bool mediaBox(QPDFObjectHandle page, QPDFObjectHandle::Rectangle &box)
{
    QPDFObjectHandle array = QPDFPageObjectHelper(page).getMediaBox();
    if (!array.isRectangle())
        return false;
    const QPDFObjectHandle::Rectangle r = array.getArrayAsRectangle();
    // The corners may come in either order: [612 792 0 0] becomes 0, 0, 612, 792. Without this the
    // width and height below would be negative.
    box = {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
    return box.urx - box.llx > 0 && box.ury - box.lly > 0;
}

// How Ghostscript fits a page into a fixed size; unchanged where a box is unusable.
Fit fitBetween(QPDFObjectHandle sourcePage, QPDFObjectHandle copyPage)
{
    QPDFObjectHandle::Rectangle from;
    QPDFObjectHandle::Rectangle to;
    if (!mediaBox(sourcePage, from) || !mediaBox(copyPage, to))
        return {};
    const double ws = from.urx - from.llx, hs = from.ury - from.lly;
    const double wc = to.urx - to.llx, hc = to.ury - to.lly;
    // The smaller ratio lets the whole page fit. From 600 x 800 to 300 x 500 the ratios are 0.5
    // and 0.625, so the scale is 0.5.
    const double scale = std::min(wc / ws, hc / hs);
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    // Half the spare room goes on each side, and the source's own origin is taken off. In that
    // example, with both origins at 0, dx is 0 and dy is (500 - 400) / 2 = 50, so the point 100,
    // 700 lands on 50, 400.
    return {scale, to.llx + (wc - ws * scale) / 2 - from.llx * scale,
            to.lly + (hc - hs * scale) / 2 - from.lly * scale};
}

// A direct copy of a scalar; anything else, which has no place in a destination, becomes null.
QPDFObjectHandle scalar(QPDFObjectHandle item)
{
    // Each value is built anew, so no object that belongs to the source document ends up in the
    // copy.
    if (item.isBool())
        return QPDFObjectHandle::newBool(item.getBoolValue());
    if (item.isInteger())
        return QPDFObjectHandle::newInteger(item.getIntValue());
    if (item.isReal())
        return QPDFObjectHandle::newReal(item.getRealValue());
    if (item.isName())
        return QPDFObjectHandle::newName(item.getName());
    if (item.isString())
        return QPDFObjectHandle::newString(item.getStringValue());
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle number(double value)
{
    const double rounded = std::round(value);
    // Rounding noise from the scaling is dropped: 400.0000001 is written as 400, while 12.34567
    // becomes 12.3457. The bound of 1e15 keeps the cast to long long in range.
    if (std::abs(value - rounded) < 1e-6 && std::abs(rounded) < 1e15)
        return QPDFObjectHandle::newInteger((long long)rounded);
    return QPDFObjectHandle::newReal(value, 4);
}

enum Axis { None, X, Y };

// Which coordinate each operand after the type is, per destination type.
std::vector<Axis> axes(const std::string &type)
{
    // The zoom that follows X and Y is not listed, so it is copied unscaled.
    if (type == "/XYZ")
        return {X, Y};
    if (type == "/FitH" || type == "/FitBH")
        return {Y};
    if (type == "/FitV" || type == "/FitBV")
        return {X};
    if (type == "/FitR")
        return {X, Y, X, Y};
    return {};
}

// Translates destination values from source to copy. Pages are paired by index alone, so value()
// may be called only after samePageCount() has returned true; otherwise m_copyPages could be
// indexed past its end.
class Restorer
{
public:
    Restorer(QPDF &copy, QPDF &source)
    {
        m_sourcePages = source.getAllPages();
        m_copyPages = copy.getAllPages();
        for (size_t i = 0; i < m_sourcePages.size(); ++i)
            m_pageIndex.emplace(m_sourcePages[i].getObjGen(), int(i));
    }

    bool samePageCount() const { return m_sourcePages.size() == m_copyPages.size(); }

    // The value for the copy, in the source's form (array or << /D [...] >>); null when it
    // points at no page of the source.
    QPDFObjectHandle value(QPDFObjectHandle value)
    {
        if (value.isArray())
            return destination(value);
        if (!value.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle array = destination(value.getKey("/D"));
        if (array.isNull())
            return array;
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary({{"/D", array}});
        // Other entries (a structure destination) may lead into the source's objects; only
        // plain values come along.
        for (const std::string &key : value.getKeys()) {
            QPDFObjectHandle item = value.getKey(key);
            if (key != "/D" && item.isScalar() && !item.isNull())
                dictionary.replaceKey(key, scalar(item));
        }
        return dictionary;
    }

private:
    QPDFObjectHandle destination(QPDFObjectHandle array)
    {
        if (!array.isArray() || array.getArrayNItems() < 1)
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle page = array.getArrayItem(0);
        int index = -1;
        QPDFObjectHandle target;
        if (page.isIndirect()) {
            const auto found = m_pageIndex.find(page.getObjGen());
            if (found == m_pageIndex.end())
                return QPDFObjectHandle::newNull();
            index = found->second;
            target = m_copyPages[size_t(index)];
        } else if (page.isInteger() && page.getIntValue() >= 0
                   && page.getIntValue() < (long long)m_sourcePages.size()) {
            // A page number where a reference belongs; readers accept it, and it stays valid.
            index = int(page.getIntValue());
            target = QPDFObjectHandle::newInteger(index);
        } else {
            return QPDFObjectHandle::newNull();
        }
        const Fit fit = fitBetween(m_sourcePages[size_t(index)], m_copyPages[size_t(index)]);
        std::vector<QPDFObjectHandle> items{target};
        const int count = array.getArrayNItems();
        QPDFObjectHandle type = array.getArrayItem(1);
        const std::vector<Axis> operands = type.isName() ? axes(type.getName()) : std::vector<Axis>{};
        for (int i = 1; i < count; ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            // Items 0 and 1 are the page and the type, so item i belongs to operand i - 2. With a
            // scale of 0.5 and shifts of 0 and 50, [page /XYZ 100 700 0] becomes [copy's page /XYZ
            // 50 400 0].
            const Axis axis = i >= 2 && size_t(i - 2) < operands.size() ? operands[size_t(i - 2)] : None;
            // A null operand, which tells a reader to keep its present value, is no number and
            // passes through scalar() as null.
            if (axis != None && item.isNumber())
                items.push_back(number(axis == X ? fit.x(item.getNumericValue()) : fit.y(item.getNumericValue())));
            else
                items.push_back(scalar(item));
        }
        return QPDFObjectHandle::newArray(items);
    }

    std::vector<QPDFObjectHandle> m_sourcePages;
    std::vector<QPDFObjectHandle> m_copyPages;
    std::map<QPDFObjGen, int> m_pageIndex;
};

// The tree's size as far as it can be read.
int readableTreeSize(QPDFObjectHandle root)
{
    try {
        return namedDestinationTreeSize(root);
    } catch (const std::exception &) {
        // A tree in the copy that cannot be read counts as empty, so it gets replaced as soon as
        // the source has an entry to give.
        return 0;
    }
}

} // namespace

// Each part is read as far as it can be: what came before damage is still worth restoring.
int restoreNamedDestinations(QPDF &copy, QPDF &source)
{
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries;
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    int destsCount = 0;
    try {
        Restorer restorer(copy, source);
        if (!restorer.samePageCount())
            return 0;
        QPDFObjectHandle root = source.getRoot();
        // Has its own try block, so that a damaged tree still lets /Root /Dests be read below.
        try {
            forEachNamedDestination(root, [&](QPDFObjectHandle &names, int key) {
                QPDFObjectHandle name = names.getArrayItem(key);
                if (!name.isString())
                    return;
                QPDFObjectHandle value = restorer.value(names.getArrayItem(key + 1));
                if (!value.isNull())
                    entries.emplace_back(name.getStringValue(), value);
            });
        } catch (const std::exception &) {
        }
        QPDFObjectHandle sourceDests = root.getKey("/Dests");
        for (const std::string &key : sourceDests.isDictionary() ? sourceDests.getKeys() : std::set<std::string>{}) {
            QPDFObjectHandle value = restorer.value(sourceDests.getKey(key));
            if (!value.isNull()) {
                dests.replaceKey(key, value);
                ++destsCount;
            }
        }
    } catch (const std::exception &) {
    }

    int restored = 0;
    try {
        QPDFObjectHandle root = copy.getRoot();
        // Compared with the entries that could be translated, not with the source's full tree: if
        // 10 of 12 were usable and the copy holds 10, nothing is written.
        if (!entries.empty() && readableTreeSize(root) < int(entries.size())) {
            // Stable, so that a key the source repeats keeps its order.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            std::vector<QPDFObjectHandle> items;
            items.reserve(entries.size() * 2);
            for (const auto &[key, value] : entries) {
                items.push_back(QPDFObjectHandle::newString(key));
                items.push_back(value);
            }
            // An existing /Names dictionary is kept, since it may hold other trees such as
            // /JavaScript; only its /Dests is replaced, as a whole and not merged.
            QPDFObjectHandle names = root.getKey("/Names");
            if (!names.isDictionary()) {
                names = copy.makeIndirectObject(QPDFObjectHandle::newDictionary());
                root.replaceKey("/Names", names);
            }
            names.replaceKey("/Dests", copy.makeIndirectObject(QPDFObjectHandle::newDictionary(
                                           {{"/Names", QPDFObjectHandle::newArray(items)}})));
            restored += int(entries.size());
        }
        QPDFObjectHandle copyDests = root.getKey("/Dests");
        if (destsCount > (copyDests.isDictionary() ? int(copyDests.getKeys().size()) : 0)) {
            root.replaceKey("/Dests", copy.makeIndirectObject(dests));
            restored += destsCount;
        }
    } catch (const std::exception &) {
    }
    // Each part is added to the sum after it has been written, so a failure in the second still
    // reports the first.
    return restored;
}
