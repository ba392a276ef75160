#include "history/historymodel.h"

#include "base/appstate.h"
#include "base/bytecountformatter.h"
#include "base/fileurl.h"

#include <utility>

namespace {

constexpr qsizetype shownTitleLength = 8;

} // namespace

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void HistoryModel::appendRecord(const HistoryRecordPtr &record)
{
    if (m_keywords.isEmpty()) {
        const int row = int(m_shown.size());
        beginInsertRows({}, row, row);
        m_store.cates.append(record);
        m_shown.append(record);
        endInsertRows();
    } else {
        beginResetModel();
        m_keywords.clear();
        m_store.cates.append(record);
        m_shown = m_store.cates;
        endResetModel();
    }
    setCurrentRow(m_store.cates.size() - 1);
}

void HistoryModel::recordChanged(const HistoryRecordPtr &record)
{
    announceRow(m_shown.indexOf(record));
}

void HistoryModel::searchFiles(const QString &keywords)
{
    m_keywords = keywords;
    QList<HistoryRecordPtr> shown;
    if (keywords.isEmpty()) {
        shown = m_store.cates;
    } else {
        for (const HistoryRecordPtr &record : std::as_const(m_store.cates)) {
            if (record->title.contains(keywords, Qt::CaseInsensitive))
                shown.append(record);
        }
    }
    // A reset clears the views' selection: only pay for it when the rows really change.
    if (shown == m_shown)
        return;
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRecordPtr &record = m_shown.at(index.row());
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
    case CurrentRole:
        return index.row() == m_currentRow;
    default:
        return {};
    }
}

HistoryRecordPtr HistoryModel::recordAt(qint64 row) const
{
    return row >= 0 && row < m_shown.size() ? m_shown.at(row) : nullptr;
}

bool HistoryModel::chooseRow(qint64 row)
{
    if (AppState::isScanning)
        return false;
    setCurrentRow(row);
    return true;
}

std::optional<int> HistoryModel::rowToSelect()
{
    if (m_store.cates.isEmpty())
        return std::nullopt;
    if (m_currentRow >= m_store.cates.size())
        setCurrentRow(0);
    return int(m_currentRow);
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

void HistoryModel::setCurrentRow(qint64 row)
{
    if (row == m_currentRow)
        return;
    const qint64 previous = std::exchange(m_currentRow, row);
    announceRow(previous, {CurrentRole});
    announceRow(row, {CurrentRole});
}

void HistoryModel::announceRow(qint64 row, const QList<int> &roles)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, roles);
}
