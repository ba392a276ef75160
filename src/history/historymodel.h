#pragma once

#include "history/historyrecord.h"
#include "history/historystore.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// The history list: owns the run's store and shows its records that pass the filter keyword,
// oldest first. It also keeps the current row, the shown record that Save, Save As, Preview and
// the quality pop-up act on, so views and the window only read it and forward the user's choice.
class HistoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // The source's size, as the row shows it.
        SizeTextRole = Qt::UserRole + 1,
        // The source's file URL.
        UrlRole,
        // The HistoryRecordPtr itself.
        RecordRole,
        // True on the current record's row, which carries the selected text styles.
        CurrentRole,
    };
    Q_ENUM(Role)

    explicit HistoryModel(QObject *parent = nullptr);

    const HistoryStore &store() const { return m_store; }

    // Adds a record to the store and makes it the current one. A filter keyword is dropped first:
    // the window measures, shows and reports on the current row, which must be the new record.
    void appendRecord(const HistoryRecordPtr &record);
    // Announces that the record's thumbnail or result arrived; nothing when it is not shown.
    void recordChanged(const HistoryRecordPtr &record);

    // Shows the stored records whose title, still percent-escaped, contains `keywords` ignoring
    // case; every record for an empty keyword.
    void searchFiles(const QString &keywords);
    QString keywords() const { return m_keywords; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The shown record at `row`, or null outside the shown rows.
    HistoryRecordPtr recordAt(qint64 row) const;

    qint64 currentRow() const { return m_currentRow; }
    HistoryRecordPtr currentRecord() const { return recordAt(m_currentRow); }
    // The user chose `row`. Refused while a compression runs (AppState::isScanning): the record
    // that job reports on stays current. Returns whether `row` became current.
    bool chooseRow(qint64 row);
    // The row a list selects when it is (re)loaded: the current row, which goes back to 0 when it
    // lies beyond the store; none while the store is empty.
    std::optional<int> rowToSelect();

    // A title as its row shows it: "%20" made a space and percent-decoded once (the stored title
    // when that fails), cut to its first 8 UTF-16 units followed by "..." when longer.
    static QString shownTitle(const QString &title);

private:
    void setCurrentRow(qint64 row);
    void announceRow(qint64 row, const QList<int> &roles = {});

    HistoryStore m_store;
    // Row n shows m_shown[n].
    QList<HistoryRecordPtr> m_shown;
    QString m_keywords;
    qint64 m_currentRow = 0;
};
