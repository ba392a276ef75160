#include "engine/rewrite/identicalstreams.h"

#include "engine/job/stoprequest.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <vector>

namespace IdenticalStreams {
namespace {

// The dictionary as written (indirect references by number, so that streams pointing at different
// resources stay apart) with its length left out, and a digest of the data as stored.
QByteArray identityOf(QPDFObjectHandle stream)
{
    QPDFObjectHandle dictionary = stream.getDict().shallowCopy();
    dictionary.removeKey("/Length");
    const std::shared_ptr<Buffer> data = stream.getRawStreamData();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize())));
    return QByteArray::fromStdString(dictionary.unparse()) + '\0' + QByteArray::number(qulonglong(data->getSize()))
        + '\0' + digest.result();
}

bool leftToTheWriter(QPDFObjectHandle stream)
{
    QPDFObjectHandle type = stream.getDict().getKey("/Type");
    return type.isNameAndEquals("/ObjStm") || type.isNameAndEquals("/XRef");
}

// Every stream that repeats an earlier one, mapped to that earlier one.
std::optional<std::map<QPDFObjGen, QPDFObjectHandle>> copiesOf(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    std::map<QByteArray, QPDFObjectHandle> firsts;
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (stopRaised(stopRequested))
            return std::nullopt;
        if (!object.isStream() || leftToTheWriter(object))
            continue;
        try {
            const auto first = firsts.emplace(identityOf(object), object).first;
            if (first->second.getObjGen() != object.getObjGen())
                copies.emplace(object.getObjGen(), first->second);
        } catch (const std::exception &) {
            // Data that cannot be read stays where it is, unmerged.
        }
    }
    return copies;
}

// Points every reference to a copy, in every object and the trailer, at its first. Nested direct
// arrays and dictionaries are walked without recursion: a file may nest them without end.
void pointAtFirsts(QPDF &pdf, const std::map<QPDFObjGen, QPDFObjectHandle> &copies)
{
    std::vector<QPDFObjectHandle> pending{pdf.getTrailer()};
    for (QPDFObjectHandle object : pdf.getAllObjects())
        pending.push_back(object.isStream() ? object.getDict() : object);
    const auto firstOf = [&copies](QPDFObjectHandle item) -> const QPDFObjectHandle * {
        if (!item.isIndirect())
            return nullptr;
        const auto copy = copies.find(item.getObjGen());
        return copy == copies.end() ? nullptr : &copy->second;
    };
    while (!pending.empty()) {
        QPDFObjectHandle container = pending.back();
        pending.pop_back();
        if (container.isDictionary()) {
            for (const std::string &key : container.getKeys()) {
                QPDFObjectHandle item = container.getKey(key);
                if (const QPDFObjectHandle *first = firstOf(item))
                    container.replaceKey(key, *first);
                else if (!item.isIndirect() && (item.isArray() || item.isDictionary()))
                    pending.push_back(item);
            }
        } else if (container.isArray()) {
            for (int i = 0; i < container.getArrayNItems(); ++i) {
                QPDFObjectHandle item = container.getArrayItem(i);
                if (const QPDFObjectHandle *first = firstOf(item))
                    container.setArrayItem(i, *first);
                else if (!item.isIndirect() && (item.isArray() || item.isDictionary()))
                    pending.push_back(item);
            }
        }
    }
}

} // namespace

std::optional<int> merge(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    const std::optional<std::map<QPDFObjGen, QPDFObjectHandle>> copies = copiesOf(pdf, stopRequested);
    if (!copies)
        return std::nullopt;
    if (!copies->empty())
        pointAtFirsts(pdf, *copies);
    return int(copies->size());
}

} // namespace IdenticalStreams
