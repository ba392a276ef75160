#pragma once

#include "history/historyrecord.h"
#include "history/historystore.h"

#include <QAbstractListModel>
#include <QString>

// The history list: owns the run's store and shows every record, oldest first. Which record is
// chosen is the view's selection and the window's business, not the model's.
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
        // The compressed copy's file URL, or an empty URL while there is none.
        OutputUrlRole,
        // The row's second line: the size, where the record stands and the quality
        // ("263 kB · automatic · waiting", "263 kB → 188 kB (−28.42%) · automatic"), what the
        // running job is doing in place of the quality and state ("263 kB · Checking pages: 3 of
        // 12"), a size
        // limit in place of the quality ("25.1 MB → 9.6 MB (−61.75%) · fit 10 MB"), and what a
        // fixed size did to the pages ("… · ebook · Pages scaled to 30 % (63 × 89 mm)").
        DetailTextRole,
    };
    Q_ENUM(Role)

    explicit HistoryModel(QObject *parent = nullptr);

    const HistoryStore &store() const { return m_store; }

    // Adds a record as the last row.
    void appendRecord(const HistoryRecordPtr &record);
    // Announces that the record's thumbnail, progress or result arrived.
    void recordChanged(const HistoryRecordPtr &record);
    // Takes the record's row out; a record not in the list changes nothing.
    void removeRecord(const HistoryRecordPtr &record);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The record at `row`, or null outside the rows.
    HistoryRecordPtr recordAt(qint64 row) const;
    // The row of `record`, or -1.
    int rowOf(const HistoryRecordPtr &record) const;

    // The row's second line (DetailTextRole).
    static QString detailText(const HistoryRecord &record);
    // How the row names the way a record is compressed: the quality's name, or "fit 10 MB" for
    // a size limit.
    static QString qualityText(const CompressionSettings &settings);
    // How the kept copy was made, as one line: what kept it within a size limit ("Fit in 10 MB
    // with images at 150 ppi, JPEG quality 70") and what it is without ("Without other
    // applications' private data"); empty when there is nothing to say.
    static QString howKeptText(const HistoryRecord &record);
    // What a fixed size did to a kept copy's pages: the scale and the first page's new size
    // ("Pages scaled to 30 % (63 × 89 mm)"); empty for Automatic, without a copy or unmeasured.
    static QString scaledPagesText(const HistoryRecord &record);
    // The whole row in words, for a screen reader: the full name, the quality, the size and where
    // the record stands ("report.pdf, automatic, 263 kB, compressed to 188 kB, 28.42% smaller").
    static QString spokenText(const HistoryRecord &record);

    // A title as its row shows it: "%20" made a space and percent-decoded once (the stored title
    // when that fails), cut to its first 8 UTF-16 units followed by "..." when longer.
    static QString shownTitle(const QString &title);

private:
    HistoryStore m_store;
};
