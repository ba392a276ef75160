#include "history/historymodel.h"

#include "base/bytecountformatter.h"
#include "base/fileurl.h"

namespace {

constexpr qsizetype shownTitleLength = 8;

} // namespace

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void HistoryModel::appendRecord(const HistoryRecordPtr &record)
{
    const int row = int(m_store.records.size());
    beginInsertRows({}, row, row);
    m_store.records.append(record);
    endInsertRows();
}

void HistoryModel::recordChanged(const HistoryRecordPtr &record)
{
    const int row = rowOf(record);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_store.records.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRecordPtr &record = m_store.records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownTitle(record->title);
    case Qt::DecorationRole:
        return record->images.isNull() ? QVariant() : QVariant(record->images);
    case SizeTextRole:
        return ByteCountFormatter::stringFromByteCount(record->size);
    case UrlRole:
        return record->url;
    case RecordRole:
        return QVariant::fromValue(record);
    case OutputUrlRole:
        return record->state == HistoryRecord::State::Done && record->afterURL ? *record->afterURL
                                                                               : QUrl();
    case DetailTextRole:
        return ByteCountFormatter::stringFromByteCount(record->size) + QStringLiteral(" · ")
            + qualityName(record->settings.quality) + QStringLiteral(" · ") + stateText(*record);
    case Qt::ToolTipRole:
        return FileUrl::displayPath(record->url);
    case Qt::AccessibleTextRole:
        return FileUrl::percentDecoded(record->title).value_or(record->title) + QStringLiteral(", ")
            + index.data(DetailTextRole).toString().replace(QStringLiteral(" · "), QStringLiteral(", "))
            + (record->failureReason.isEmpty() || record->state == HistoryRecord::State::Stopped
                   ? QString()
                   : QStringLiteral(": ") + record->failureReason);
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
    return record ? int(m_store.records.indexOf(record)) : -1;
}

QString HistoryModel::stateText(const HistoryRecord &record)
{
    switch (record.state) {
    case HistoryRecord::State::Waiting:
        return QStringLiteral("waiting");
    case HistoryRecord::State::Compressing:
        return QStringLiteral("compressing");
    case HistoryRecord::State::Done:
        return ByteCountFormatter::stringFromByteCount(record.afterSize) + QStringLiteral(", ")
            + ByteCountFormatter::savedPercentText(record.originalSize, record.afterSize)
            + QStringLiteral(" smaller");
    case HistoryRecord::State::Failed:
        return QStringLiteral("not compressed");
    case HistoryRecord::State::Stopped:
        return QStringLiteral("stopped");
    }
    return QString();
}

QString HistoryModel::shownTitle(const QString &title)
{
    QString spaced = title;
    spaced.replace(QStringLiteral("%20"), QStringLiteral(" "));
    QString text = FileUrl::percentDecoded(spaced).value_or(title);
    if (text.size() > shownTitleLength)
        text = text.left(shownTitleLength) + QStringLiteral("...");
    return text;
}
