/*
 * Sorts the streams of a PDF into named classes and adds up their raw sizes, so that a source and
 * its copy can be printed side by side. `of` walks the objects twice: `knownByReference` first
 * maps the streams that only their referrers identify, then `streamClass` names each counted
 * stream from that map or, failing that, from its own dictionary. What the counted streams leave
 * of the file size becomes a class of its own. `print` takes two such tables and needs no open
 * file.
 */
#include "byteclasses.h"

#include "compressionbench.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <vector>

namespace ByteClasses {
namespace {

// The key under which the descriptor holds the program settles Type 1 and TrueType; only
// /FontFile3 covers several formats, so only there is the stream's own /Subtype read. Whatever is
// not /OpenType counts as CFF.
QString fontProgramClass(const char *key, QPDFObjectHandle program)
{
    if (std::string(key) == "/FontFile")
        return QStringLiteral("fonts: Type 1");
    if (std::string(key) == "/FontFile2")
        return QStringLiteral("fonts: TrueType");
    QPDFObjectHandle subtype = program.getDict().getKey("/Subtype");
    if (subtype.isNameAndEquals("/OpenType"))
        return QStringLiteral("fonts: OpenType");
    return QStringLiteral("fonts: CFF");
}

// Font programs and page contents are known by what points at them.
std::map<QPDFObjGen, QString> knownByReference(QPDF &pdf)
{
    // Keyed by object number and generation, so a font program shared by several descriptors, or a
    // content stream shared by several pages, has a single entry.
    std::map<QPDFObjGen, QString> classes;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            continue;
        for (const char *key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
            QPDFObjectHandle program = object.getKey(key);
            if (program.isStream())
                classes[program.getObjGen()] = fontProgramClass(key, program);
        }
    }
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFObjectHandle contents : page.getPageContents())
            classes[contents.getObjGen()] = QStringLiteral("contents");
    }
    return classes;
}

QString streamClass(QPDFObjectHandle stream, const std::map<QPDFObjGen, QString> &known)
{
    // The map has to be asked first: a page's content stream usually has no /Subtype and would
    // otherwise end up in "other streams".
    if (const auto found = known.find(stream.getObjGen()); found != known.end())
        return found->second;
    QPDFObjectHandle dictionary = stream.getDict();
    if (dictionary.getKey("/Subtype").isNameAndEquals("/Form"))
        return QStringLiteral("contents");
    if (!dictionary.getKey("/Subtype").isNameAndEquals("/Image"))
        return QStringLiteral("other streams");
    // Filters are listed in decoding order, so the last one is the image's own codec:
    // [/FlateDecode /DCTDecode] gives "images: DCTDecode", with `mid(1)` dropping the slash.
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() > 0)
        filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    return QStringLiteral("images: %1")
        .arg(filter.isName() ? QString::fromStdString(filter.getName()).mid(1) : QStringLiteral("unfiltered"));
}

} // namespace

Table of(const QString &path)
{
    Table table;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        const std::map<QPDFObjGen, QString> known = knownByReference(pdf);
        qint64 streams = 0;
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            if (!object.isStream())
                continue;
            // Object streams and cross-reference streams are left out of `streams`, so their bytes
            // fall into the remainder below.
            QPDFObjectHandle type = object.getDict().getKey("/Type");
            if (type.isNameAndEquals("/ObjStm") || type.isNameAndEquals("/XRef"))
                continue;
            const qint64 size = qint64(object.getRawStreamData()->getSize());
            table[streamClass(object, known)] += size;
            streams += size;
        }
        // A remainder, not a measurement: a file of 1,000 bytes with 900 in counted streams gives
        // 100 here.
        table[QStringLiteral("objects and cross-reference")] = QFileInfo(path).size() - streams;
    } catch (const std::exception &) {
        // An exception halfway through would leave some classes filled, so the partial sums are
        // dropped.
        table.clear();
    }
    return table;
}

void print(QTextStream &out, const Table &source, const Table &copy)
{
    std::vector<std::pair<qint64, QString>> order;
    // Starts from the source and adds the copy's names at 0; `emplace` leaves a name that is
    // already there alone. Classes found only in the copy thus still get a line.
    Table all = source;
    for (const auto &[name, size] : copy)
        all.emplace(name, 0);
    for (const auto &[name, size] : all)
        order.emplace_back(source.count(name) ? source.at(name) : 0, name);
    // Only the source size is compared, so classes of equal size, such as those the source lacks,
    // come in no fixed order.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[sourceSize, name] : order) {
        const qint64 copySize = copy.count(name) ? copy.at(name) : 0;
        out << "    " << name.leftJustified(30) << CompressionBench::bytes(sourceSize).rightJustified(14) << " -> "
            << CompressionBench::bytes(copySize).rightJustified(14) << Qt::endl;
    }
}

} // namespace ByteClasses
