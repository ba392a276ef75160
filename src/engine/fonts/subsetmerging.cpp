/*
 * Gathers font dictionaries by the program stream they draw, groups streams whose programs agree,
 * and points each group at one new program holding the union of their glyphs. The work runs in two
 * stages: collecting, reading and building leave the document untouched, and apply alone changes
 * it, once the merged program has read back correctly and proved smaller. Subsets live in one map
 * owned by merge, and the later steps pass pointers into it, so no entry may be removed while
 * groups are handled. Glyphs are matched by name throughout, since their numbers differ from
 * subset to subset.
 */
#include "engine/fonts/subsetmerging.h"

#include "engine/enginelog.h"
#include "engine/fonts/cffprogram.h"
#include "engine/fonts/fontencodings.h"
#include "engine/fonts/fontprogram.h"
#include "engine/job/stoprequest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace SubsetMerging {
namespace {

using CffProgram::FlatGlyph;
using FontEncodings::Table;
using Names = std::array<std::string, 256>;
using GlyphSet = std::unordered_set<std::string>;

constexpr int kMaxNotes = 20;
constexpr int kMaxDepth = 32;
// The Top DICT operator of the bounding box, which is left out of the comparison and computed anew
// for the union.
constexpr int kFontBBox = 5;

// A font dictionary's /Encoding, read: the table it starts from (none: the program's own) and
// the names it sets over it.
struct Encoding
{
    std::optional<Table> base;
    QPDFObjectHandle baseName;
    // Code and name in array order, so a later entry for the same code wins. A run can pass the
    // last code: after 255, a second name is stored under 256, and drawnNames drops it.
    std::vector<std::pair<int, std::string>> differences;
};

// The handles refer to the document's own objects, so replacing a key through them in apply
// changes the document.
struct User
{
    QPDFObjectHandle font;
    QPDFObjectHandle descriptor;
    Encoding encoding;
};

// One program stream and the font dictionaries that draw it.
struct Subset
{
    QPDFObjectHandle stream;
    std::vector<User> users;
    // One font dictionary that cannot be rewritten clears this for the whole stream, and nothing
    // sets it again.
    bool eligible = true;
    CffProgram::Font program;
    std::vector<FlatGlyph> glyphs; // by glyph number
    GlyphSet names;
};

void note(FontChanges &changes, const QString &text)
{
    changes.note(text, kMaxNotes);
}

// Strips a subset tag of six capitals and a plus sign: "ABCDEF+Foo" gives "Foo". A tag with
// nothing after it is kept, so the result is not emptied.
std::string withoutPrefix(const std::string &name)
{
    if (name.size() > 7 && name[6] == '+'
        && std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

// An absent /Encoding gives an Encoding with no base and no differences, while nullopt means a
// form this code does not handle, which makes the font ineligible.
std::optional<Encoding> readEncoding(QPDFObjectHandle font)
{
    Encoding encoding;
    QPDFObjectHandle value = font.getKey("/Encoding");
    if (value.isNull())
        return encoding;
    // An encoding given as a bare name is treated as a dictionary holding just that base.
    QPDFObjectHandle base = value.isDictionary() ? value.getKey("/BaseEncoding") : value;
    if (base.isName()) {
        encoding.base = FontEncodings::tableNamed(base.getName());
        encoding.baseName = base;
        if (!encoding.base)
            return std::nullopt;
    } else if (!base.isNull()) {
        return std::nullopt;
    }
    if (!value.isDictionary())
        return encoding;
    QPDFObjectHandle differences = value.getKey("/Differences");
    if (differences.isNull())
        return encoding;
    if (!differences.isArray())
        return std::nullopt;
    // Stays negative until the first number, so a name ahead of any number is refused.
    int code = -1;
    for (QPDFObjectHandle item : differences.aitems()) {
        if (item.isInteger() && item.getIntValue() >= 0 && item.getIntValue() <= 255)
            code = int(item.getIntValue());
        else if (item.isName() && code >= 0)
            encoding.differences.emplace_back(code++, item.getName().substr(1));
        else
            return std::nullopt;
    }
    return encoding;
}

// The glyph name each code draws, as a reader resolves it.
Names drawnNames(const Encoding &encoding, const Names &builtIn)
{
    Names names = builtIn;
    // A base table replaces the built-in names at all codes, including those where the table has
    // no name.
    if (encoding.base) {
        const char *const *table = FontEncodings::table(*encoding.base);
        for (size_t code = 0; code < names.size(); ++code)
            names[code] = table[code];
    }
    for (const auto &[code, name] : encoding.differences)
        if (code <= 255)
            names[size_t(code)] = name;
    return names;
}

// A font dictionary this rule can give a new encoding and program.
std::optional<Encoding> eligibleUser(QPDFObjectHandle font, QPDFObjectHandle descriptor, QPDFObjectHandle file)
{
    // apply replaces /FontFile3 alone, so a descriptor that also carries a program under another
    // key is turned down.
    if (!font.getKey("/Subtype").isNameAndEquals("/Type1")
        || !file.getDict().getKey("/Subtype").isNameAndEquals("/Type1C") || descriptor.hasKey("/FontFile")
        || descriptor.hasKey("/FontFile2"))
        return std::nullopt;
    return readEncoding(font);
}

void consider(QPDFObjectHandle font, std::map<QPDFObjGen, Subset> &subsets)
{
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    QPDFObjectHandle file = descriptor.isDictionary() ? descriptor.getKey("/FontFile3") : QPDFObjectHandle();
    if (!file.isStream())
        return;
    // Font dictionaries sharing a stream meet in one entry, created at the first of them.
    Subset &subset = subsets[file.getObjGen()];
    subset.stream = file;
    auto encoding = eligibleUser(font, descriptor, file);
    if (!encoding)
        subset.eligible = false;
    // An ineligible user is recorded too, with an empty encoding; the entry's flag keeps that
    // encoding from being used.
    subset.users.push_back({font, descriptor, encoding.value_or(Encoding())});
}

// Finds the font dictionaries among the object and the direct objects inside it.
void visit(QPDFObjectHandle object, std::map<QPDFObjGen, Subset> &subsets, int depth)
{
    if (depth > kMaxDepth)
        return;
    if (object.isDictionary()) {
        if (object.hasKey("/FontDescriptor"))
            consider(object, subsets);
        // Indirect values are skipped because merge visits each object of the document itself.
        // Following them would record a font dictionary repeatedly and could go round a cycle.
        for (auto &[key, value] : object.ditems())
            if (!value.isIndirect() && (value.isDictionary() || value.isArray()))
                visit(value, subsets, depth + 1);
    } else if (object.isArray()) {
        for (QPDFObjectHandle value : object.aitems())
            if (!value.isIndirect() && (value.isDictionary() || value.isArray()))
                visit(value, subsets, depth + 1);
    }
}

// Reads the program and flattens every glyph; false leaves the subset alone.
bool read(Subset &subset)
{
    auto data = FontProgram::decoded(subset.stream);
    auto program = data ? CffProgram::parse(*data) : std::nullopt;
    if (!program)
        return false;
    subset.program = std::move(*program);
    for (size_t gid = 0; gid < subset.program.glyphNames.size(); ++gid) {
        auto glyph = CffProgram::flatten(subset.program, int(gid));
        // A repeated glyph name fails the whole subset: the union is keyed by name and could hold
        // just one of the two outlines.
        if (!glyph || !subset.names.insert(subset.program.glyphNames[gid]).second)
            return false;
        subset.glyphs.push_back(std::move(*glyph));
    }
    return true;
}

// Turns a DICT into text that is equal for equal values, however they were stored. The map puts
// operators in numeric order, and numbers are printed anew, so 1 stored as an integer or as a real
// reads the same; 17 digits keep distinct doubles distinct. Operands that do not parse as numbers
// are compared byte for byte.
std::string canonical(const CffProgram::Dict &dict, std::initializer_list<int> skipped)
{
    std::map<int, std::string> values;
    for (const auto &entry : dict) {
        if (std::find(skipped.begin(), skipped.end(), entry.op) != skipped.end())
            continue;
        std::string text;
        if (auto numbers = CffProgram::numbers(entry.operands)) {
            for (double number : *numbers)
                text += QByteArray::number(number, 'g', 17).toStdString() + ' ';
        } else {
            text = entry.operands;
        }
        values[entry.op] = text;
    }
    std::string key;
    for (const auto &[op, text] : values)
        key += std::to_string(op) + ':' + text + '\n';
    return key;
}

// Subsets that may be one font: the same name, Top DICT values (but the bounding box) and
// Private DICT values (but the widths, which each glyph carries once flattened).
std::string groupKey(const Subset &subset)
{
    std::string key = withoutPrefix(subset.program.name) + '\n';
    for (const auto &[op, text] : subset.program.topStrings)
        key += std::to_string(op) + '=' + text + '\n';
    // The separator keeps Top DICT entries from being taken for Private DICT ones. Operators 20
    // and 21 are the default and nominal widths.
    return key + canonical(subset.program.top, {kFontBBox}) + "--\n"
        + canonical(subset.program.privateDict, {20, 21});
}


// The glyphs of the subsets that agree on every name, in order of first appearance.
struct Union
{
    std::vector<Subset *> members;
    // Holds each key of glyphs once and fixes the glyph numbers of the merged program.
    std::vector<std::string> order;
    std::unordered_map<std::string, FlatGlyph> glyphs;
    std::array<double, 4> bbox{};
    bool hasBBox = false;
};

// The first name `subset` draws differently from the union, or "".
std::string conflict(const Subset &subset, const Union &merged)
{
    for (size_t gid = 0; gid < subset.glyphs.size(); ++gid) {
        auto known = merged.glyphs.find(subset.program.glyphNames[gid]);
        // A name the union lacks is no conflict; add will bring it in.
        if (known != merged.glyphs.end() && known->second != subset.glyphs[gid])
            return subset.program.glyphNames[gid];
    }
    return {};
}

// Expects conflict to have found nothing, since emplace silently keeps the glyph already present.
// The first member's glyphs are added in their own order, so its glyph 0 remains glyph 0 of the
// merged program.
void add(Subset &subset, Union &merged)
{
    merged.members.push_back(&subset);
    for (size_t gid = 0; gid < subset.glyphs.size(); ++gid)
        if (merged.glyphs.emplace(subset.program.glyphNames[gid], subset.glyphs[gid]).second)
            merged.order.push_back(subset.program.glyphNames[gid]);
    for (const auto &entry : subset.program.top) {
        auto box = entry.op == kFontBBox ? CffProgram::numbers(entry.operands) : std::nullopt;
        // A missing or malformed box leaves the union's box as it stands.
        if (!box || box->size() != 4)
            continue;
        for (int i = 0; i < 4; ++i) {
            const double value = (*box)[size_t(i)];
            // The first two numbers take the minimum and the last two the maximum: 0 -200 500 700
            // with -10 -100 600 650 gives -10 -200 600 700.
            merged.bbox[size_t(i)] = !merged.hasBBox ? value
                : i < 2                             ? std::min(merged.bbox[size_t(i)], value)
                                                    : std::max(merged.bbox[size_t(i)], value);
        }
        merged.hasBBox = true;
    }
}

// Goes through the group once, in order. The first subset always joins, as the union is still
// empty, and a later one joins whole or not at all. If B conflicts with A, and C agrees with both,
// A and C are united and B keeps its own program.
Union unite(std::vector<Subset *> &group, const QString &label, FontChanges &changes)
{
    Union merged;
    for (Subset *subset : group) {
        const std::string name = conflict(*subset, merged);
        if (name.empty())
            add(*subset, merged);
        else
            note(changes, QStringLiteral("glyph '%1' differs between subsets of %2: one stays as it is")
                              .arg(QString::fromStdString(name), label));
    }
    return merged;
}

// The merged program, checked by reading it back, or "" when a glyph cannot be written exactly.
std::string mergedProgram(const Union &merged)
{
    // Needs at least one member. The first speaks for all, because groupKey found their remaining
    // DICT values equal.
    const CffProgram::Font &first = merged.members.front()->program;
    CffProgram::Font font;
    font.name = first.name;
    font.topStrings = first.topStrings;
    for (const auto &entry : first.top)
        if (entry.op != kFontBBox)
            font.top.push_back(entry);
    if (merged.hasBBox) {
        std::string box;
        for (double value : merged.bbox)
            box += CffProgram::dictNumber(value);
        font.top.push_back({kFontBBox, box});
    }
    // The width defaults are dropped because each flattened glyph carries its own width; copying
    // the first member's would make them apply to glyphs of other subsets.
    for (const auto &entry : first.privateDict)
        if (entry.op != 20 && entry.op != 21)
            font.privateDict.push_back(entry);
    for (const std::string &name : merged.order) {
        font.glyphNames.push_back(name);
        font.charStrings.push_back(CffProgram::charString(merged.glyphs.at(name)));
        // An empty charstring signals a glyph that cannot be written exactly, and one such glyph
        // gives up the whole merge.
        if (font.charStrings.back().empty()) {
            qCDebug(lcEngine) << "subset merging: no exact charstring for" << name.c_str();
            return {};
        }
    }
    std::string data = CffProgram::write(font);
    auto back = CffProgram::parse(data);
    // The names must come back in the same order before outlines are compared; this also means the
    // lookup by name below finds every glyph.
    if (!back || back->glyphNames != font.glyphNames) {
        qCWarning(lcEngine) << "subset merging: the merged program of" << font.name.c_str() << "does not read back";
        return {};
    }
    for (size_t gid = 0; gid < back->glyphNames.size(); ++gid) {
        auto glyph = CffProgram::flatten(*back, int(gid));
        // Compares against the glyphs flattened from the source subsets, so an error in either
        // writing or parsing leaves the originals in use.
        if (!glyph || *glyph != merged.glyphs.at(back->glyphNames[gid])) {
            qCWarning(lcEngine) << "subset merging: glyph" << back->glyphNames[gid].c_str() << "of"
                                << font.name.c_str() << "reads back otherwise";
            return {};
        }
    }
    return data;
}

// An encoding under which each code draws in the merged program what it drew in its subset:
// the same glyph, or .notdef where the subset had no glyph of the name another subset brings
// (Poppler reads no text for such codes either, on real files).
// Codes are named wherever the table under them, or any a reader may fall back to, would
// differ.
QPDFObjectHandle rewrittenEncoding(const User &user, const Subset &subset, const Union &merged)
{
    const Names drawn = drawnNames(user.encoding, CffProgram::builtInEncoding(subset.program));
    const char *const *standard = FontEncodings::table(Table::Standard);
    const char *const *base = user.encoding.base ? FontEncodings::table(*user.encoding.base) : nullptr;
    QPDFObjectHandle differences = QPDFObjectHandle::newArray();
    // Chosen so that code 0 does not look like the continuation of a run and gets its number
    // written.
    int previous = -2;
    for (int code = 0; code < 256; ++code) {
        std::string want = drawn[size_t(code)];
        // If this subset lacked B and another brings it, a code naming B drew no such glyph before
        // but would suddenly show one.
        if (!want.empty() && !subset.names.count(want) && merged.glyphs.count(want))
            want = ".notdef";
        // Without a table the merged program's empty encoding applies, or for some readers
        // the standard one.
        const std::vector<std::string> fallbacks = base ? std::vector<std::string>{base[code]}
                                                        : std::vector<std::string>{"", standard[code]};
        bool needed = false;
        // A wanted name is written when any fallback differs from it. Where no name is wanted,
        // .notdef is written only if a fallback names a glyph the merged program has. With a base
        // table giving A at 65, a code wanting A is left out; without a base it is written,
        // because the empty fallback differs.
        for (const std::string &fallback : fallbacks)
            needed |= want.empty() ? !fallback.empty() && merged.glyphs.count(fallback) : fallback != want;
        if (!needed)
            continue;
        // A number is needed only where a run breaks: codes 65, 66 and 70 become 65 /A /B 70 /F.
        if (code != previous + 1)
            differences.appendItem(QPDFObjectHandle::newInteger(code));
        differences.appendItem(QPDFObjectHandle::newName("/" + (want.empty() ? ".notdef" : want)));
        previous = code;
    }
    QPDFObjectHandle encoding = QPDFObjectHandle::newDictionary();
    encoding.replaceKey("/Type", QPDFObjectHandle::newName("/Encoding"));
    if (base)
        encoding.replaceKey("/BaseEncoding", user.encoding.baseName);
    encoding.replaceKey("/Differences", differences);
    return encoding;
}


// What the font dictionaries' encodings store, deflated together, as object streams keep them.
qint64 encodingsSize(const std::vector<QPDFObjectHandle> &encodings)
{
    // Resolved text is used so that an indirect encoding counts with its content and not as a mere
    // reference.
    std::string text;
    for (QPDFObjectHandle encoding : encodings)
        text += encoding.unparseResolved() + '\n';
    return qint64(FontProgram::deflated(text).size());
}

struct Rewrite
{
    std::vector<std::pair<User *, QPDFObjectHandle>> encodings;
    // Negative when the new encodings are smaller.
    qint64 growth = 0; // what the new encodings store beyond the old ones
};

// Builds the new encodings without attaching them, so that their cost can be weighed before
// anything changes.
Rewrite rewriteEncodings(const Union &merged)
{
    Rewrite rewrite;
    std::vector<QPDFObjectHandle> before;
    std::vector<QPDFObjectHandle> after;
    std::set<QPDFObjGen> seen;
    for (Subset *subset : merged.members) {
        for (User &user : subset->users) {
            QPDFObjectHandle old = user.font.getKey("/Encoding");
            // An indirect encoding shared by several fonts is stored once and so counted once,
            // while each font gets a new encoding of its own.
            if (!old.isIndirect() || seen.insert(old.getObjGen()).second)
                before.push_back(old);
            rewrite.encodings.emplace_back(&user, rewrittenEncoding(user, *subset, merged));
            after.push_back(rewrite.encodings.back().second);
        }
    }
    rewrite.growth = encodingsSize(after) - encodingsSize(before);
    return rewrite;
}

// The merged program's stream, now drawn by every font dictionary of the union.
QPDFObjGen apply(QPDF &pdf, const Rewrite &rewrite, const std::string &program)
{
    QPDFObjectHandle stream = pdf.newStream();
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1C"));
    FontProgram::store(stream, program);
    // Font dictionaries may share a descriptor; setting the same stream on it again changes
    // nothing.
    for (const auto &[user, encoding] : rewrite.encodings) {
        user->font.replaceKey("/Encoding", encoding);
        user->descriptor.replaceKey("/FontFile3", stream);
        // It would list the glyphs of the subset, which the program no longer is.
        user->descriptor.removeKey("/CharSet");
    }
    return stream.getObjGen();
}

void mergeGroup(QPDF &pdf, std::vector<Subset *> &group, FontChanges &changes)
{
    const QString label = QString::fromStdString(withoutPrefix(group.front()->program.name));
    Union merged = unite(group, label, changes);
    // Conflicts may have left a single member, which has nothing to be merged with.
    if (merged.members.size() < 2)
        return;
    const std::string program = mergedProgram(merged);
    if (program.empty()) {
        note(changes, QStringLiteral("the subsets of %1 cannot be written as one program").arg(label));
        return;
    }
    // Each member stands for a distinct stream, so no program is counted twice.
    qint64 before = 0;
    for (Subset *subset : merged.members)
        before += FontProgram::storedSize(subset->stream);
    const qint64 after = qint64(FontProgram::deflated(program).size());
    const Rewrite rewrite = rewriteEncodings(merged);
    // The encodings' growth counts against the saving: programs of 30000 bytes merged into 24000
    // with 500 of growth compare 24500 with 30000 and go ahead. An equal size is refused.
    if (after + rewrite.growth >= before) {
        note(changes, QStringLiteral("%1 subsets of %2 would not be smaller merged (%3 bytes, encodings %4, for %5)")
                          .arg(merged.members.size())
                          .arg(label)
                          .arg(after)
                          .arg(rewrite.growth)
                          .arg(before));
        return;
    }
    changes.programs.insert(apply(pdf, rewrite, program));
    // Counts the subsets replaced, not the font dictionaries that draw them. The byte totals below
    // cover programs alone, without the encodings' growth.
    changes.fonts += int(merged.members.size());
    changes.bytesBefore += before;
    changes.bytesAfter += after;
    qCDebug(lcEngine) << "merged" << merged.members.size() << "subsets of" << label << "into" << merged.order.size()
                      << "glyphs:" << before << "->" << after << "bytes, encodings" << rewrite.growth;
}

} // namespace

FontChanges merge(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    FontChanges changes;
    std::map<QPDFObjGen, Subset> subsets;
    // All objects are visited before any program is read, since a font dictionary met late can
    // still make its stream ineligible. Stopping here leaves the document unchanged.
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (stopRaised(stopRequested)) {
            changes.stopped = true;
            return changes;
        }
        visit(object.isStream() ? object.getDict() : object, subsets, 0);
    }
    std::map<std::string, std::vector<Subset *>> groups;
    for (auto &[objGen, subset] : subsets) {
        if (!subset.eligible)
            continue;
        if (!read(subset)) {
            // consider adds a user with every entry, so there is always a first one to name in the
            // note.
            const std::string name = subset.users.front().font.getKey("/BaseFont").isName()
                ? subset.users.front().font.getKey("/BaseFont").getName().substr(1)
                : std::string("?");
            note(changes, QStringLiteral("the program of %1 could not be read: left as it is")
                              .arg(QString::fromStdString(name)));
            continue;
        }
        // Pointers to map elements stay valid as long as the elements are not erased, and nothing
        // is added to or taken from subsets after this point.
        groups[groupKey(subset)].push_back(&subset);
    }
    for (auto &[key, group] : groups) {
        // A stop here keeps the groups already merged; each was applied in full, so the document
        // stays consistent.
        if (stopRaised(stopRequested)) {
            changes.stopped = true;
            break;
        }
        if (group.size() > 1)
            mergeGroup(pdf, group, changes);
    }
    return changes;
}

} // namespace SubsetMerging
