/*
 * Keeps the run's records in row order and derives every text a row shows from the record at the
 * moment it is asked for. Nothing derived is cached, so after changing a shared record the caller
 * has to call recordChanged() for views to read it again. data() hands the work to the static text
 * functions, which need only a record and no model. The visible line, the tooltip and the spoken
 * text are built separately but share stateWord(), qualityText() and scaledPagesText(), so their
 * wording agrees.
 */
#include "history/historymodel.h"

#include "base/bytecountformatter.h"
#include "base/fileurl.h"

#include <QStringList>

namespace {

constexpr qsizetype shownTitleLength = 8;

// The word a row ends with for a record without a copy, on screen and read aloud alike.
QString stateWord(HistoryRecord::State state)
{
    // The switch has no default, so a compiler can warn when a new state lacks a word. Done gives
    // an empty string, as its callers describe the copy instead.
    switch (state) {
    case HistoryRecord::State::Waiting:
        return HistoryModel::tr("waiting");
    case HistoryRecord::State::Compressing:
        return HistoryModel::tr("compressing");
    case HistoryRecord::State::Failed:
        return HistoryModel::tr("not compressed");
    case HistoryRecord::State::Stopped:
        return HistoryModel::tr("stopped");
    case HistoryRecord::State::Done:
        break;
    }
    return QString();
}

} // namespace

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void HistoryModel::appendRecord(const HistoryRecordPtr &record)
{
    // Rows count from zero, so the present size is the new row's number. Views must hear of the
    // insertion before the store grows, hence the append between begin and end.
    const int row = int(m_store.records.size());
    beginInsertRows({}, row, row);
    m_store.records.append(record);
    endInsertRows();
}

void HistoryModel::recordChanged(const HistoryRecordPtr &record)
{
    // A record may have left the list while someone still holds it; its late changes are then
    // ignored.
    const int row = rowOf(record);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void HistoryModel::removeRecord(const HistoryRecordPtr &record)
{
    const int row = rowOf(record);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_store.records.removeAt(row);
    endRemoveRows();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_store.records.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // Also rejects an index with a parent, since this list is flat, and so guarantees that the row
    // exists in the store.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRecordPtr &record = m_store.records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownTitle(record->title);
    case Qt::DecorationRole:
        // An invalid variant tells the view that there is no decoration, which a null image
        // wrapped in a variant would not.
        return record->images.isNull() ? QVariant() : QVariant(record->images);
    case SizeTextRole:
        return ByteCountFormatter::stringFromByteCount(record->originalSize);
    case UrlRole:
        return record->url;
    case RecordRole:
        return QVariant::fromValue(record);
    case OutputUrlRole:
        // The URL alone is not enough: it is set once compression starts, before a copy has been
        // kept.
        return record->state == HistoryRecord::State::Done && record->afterURL ? *record->afterURL
                                                                               : QUrl();
    case DetailTextRole:
        return detailText(*record);
    case Qt::ToolTipRole: {
        // The whole name, and the second line that a narrow list cuts.
        QStringList lines{FileUrl::displayPath(record->url), detailText(*record)};
        if (const QString used = howKeptText(*record); !used.isEmpty())
            lines.append(used);
        if (record->state == HistoryRecord::State::Failed)
            lines.append(record->failureReason);
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::AccessibleTextRole:
        return spokenText(*record);
    default:
        return {};
    }
}

HistoryRecordPtr HistoryModel::recordAt(qint64 row) const
{
    return row >= 0 && row < m_store.records.size() ? m_store.records.at(row) : nullptr;
}

int HistoryModel::rowOf(const HistoryRecordPtr &record) const
{
    // Shared pointers compare by the object they point to, so two records of the same file stay
    // distinct. Null is never looked up and gives -1.
    return record ? int(m_store.records.indexOf(record)) : -1;
}

QString HistoryModel::detailText(const HistoryRecord &record)
{
    const QString size = ByteCountFormatter::stringFromByteCount(record.originalSize);
    const QString quality = qualityText(record.settings);
    const QString dot = QStringLiteral(" · ");
    switch (record.state) {
    case HistoryRecord::State::Compressing:
        // The stage in place of the quality too, so that a narrow row still shows its count.
        if (!record.progress.text.isEmpty())
            return size + dot + record.progress.text;
        return size + dot + quality + dot + stateWord(record.state);
    case HistoryRecord::State::Waiting:
    case HistoryRecord::State::Failed:
    case HistoryRecord::State::Stopped:
        return size + dot + quality + dot + stateWord(record.state);
    case HistoryRecord::State::Done: {
        // Sizes are compared only here, because afterSize stays -1 until a smaller output has been
        // measured.
        QString line = tr("%1 → %2 (−%3)")
                           .arg(size, ByteCountFormatter::stringFromByteCount(record.afterSize),
                                ByteCountFormatter::savedPercentText(record.originalSize,
                                                                     record.afterSize))
            + dot + quality;
        if (const QString scaled = scaledPagesText(record); !scaled.isEmpty())
            line += dot + scaled;
        return line;
    }
    }
    // Every named state has returned by now; this serves a value outside the enum.
    return size;
}

QString HistoryModel::qualityText(const CompressionSettings &settings)
{
    // A size limit takes precedence, so the quality's name is not shown beside it.
    if (settings.fitsASize())
        return tr("fit %1").arg(ByteCountFormatter::stringFromByteCount(settings.maxSize));
    return qualityName(settings.quality);
}

QString HistoryModel::howKeptText(const HistoryRecord &record)
{
    if (record.state != HistoryRecord::State::Done)
        return QString();
    QString line;
    // Only a job with a size limit says which quality it used.
    if (!record.qualityUsed.isEmpty() && record.settings.fitsASize())
        line = tr("Fit in %1 with %2")
                   .arg(ByteCountFormatter::stringFromByteCount(record.settings.maxSize), record.qualityUsed);
    // Both parts are optional: what was left out either opens the line with "Without" or continues
    // the sentence about the size limit.
    if (!record.leftOut.isEmpty())
        line = line.isEmpty() ? tr("Without %1").arg(record.leftOut) : tr("%1, without %2").arg(line, record.leftOut);
    return line;
}

QString HistoryModel::scaledPagesText(const HistoryRecord &record)
{
    if (record.state != HistoryRecord::State::Done || record.settings.isAutomatic()
        || record.firstPageSize.isEmpty())
        return QString();
    const double scale = record.settings.pageScale;
    // A point is 1/72 inch and an inch is 25.4 mm. At scale 0.3 a page of 595 × 842 points gives
    // 62.97 and 89.11, shown as 63 × 89 mm. Rounding comes last, so the scaled points lose nothing
    // on the way.
    const auto millimetres = [scale](int points) { return qRound(points * scale * 25.4 / 72.0); };
    return tr("Pages scaled to %1 % (%2 × %3 mm)")
        .arg(qRound(scale * 100))
        .arg(millimetres(record.firstPageSize.width()))
        .arg(millimetres(record.firstPageSize.height()));
}

QString HistoryModel::spokenText(const HistoryRecord &record)
{
    QString state;
    switch (record.state) {
    case HistoryRecord::State::Waiting:
    case HistoryRecord::State::Compressing:
    case HistoryRecord::State::Stopped:
        state = stateWord(record.state);
        break;
    case HistoryRecord::State::Done:
        state = tr("compressed to %1, %2 smaller")
                    .arg(ByteCountFormatter::stringFromByteCount(record.afterSize),
                         ByteCountFormatter::savedPercentText(record.originalSize, record.afterSize));
        if (!record.qualityUsed.isEmpty())
            state += tr(", with %1").arg(record.qualityUsed);
        if (!record.leftOut.isEmpty())
            state += tr(", without %1").arg(record.leftOut);
        if (const QString scaled = scaledPagesText(record); !scaled.isEmpty())
            state += tr(", %1").arg(scaled);
        break;
    case HistoryRecord::State::Failed:
        // Both texts go in with one arg() call, so a percent sign and digit within the failure
        // reason are not mistaken for a placeholder.
        state = tr("%1: %2").arg(stateWord(record.state), record.failureReason);
        break;
    }
    // The name is decoded but not cut, unlike shownTitle(), so a listener can tell apart files
    // whose first eight characters match.
    return QStringList{FileUrl::percentDecoded(record.title).value_or(record.title),
                       qualityText(record.settings),
                       ByteCountFormatter::stringFromByteCount(record.originalSize), state}
        .join(QStringLiteral(", "));
}

QString HistoryModel::shownTitle(const QString &title)
{
    QString spaced = title;
    spaced.replace(QStringLiteral("%20"), QStringLiteral(" "));
    // "Invoice%2012.pdf" becomes "Invoice 12.pdf" and is shown as "Invoice ...", the space being
    // its eighth unit. A title of eight units or fewer gets no dots.
    QString text = FileUrl::percentDecoded(spaced).value_or(title);
    if (text.size() > shownTitleLength)
        text = text.left(shownTitleLength) + QStringLiteral("...");
    return text;
}
