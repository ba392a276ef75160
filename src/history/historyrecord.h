#pragma once

#include "base/compressionsettings.h"
#include "base/password.h"

#include <QImage>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

// One file accepted for compression. Records are shared: whoever holds one sees the changes made
// through any other holder.
class HistoryRecord
{
public:
    enum class State {
        Waiting,     // queued behind another file
        Compressing,
        Done,        // a smaller copy was kept
        Failed,      // no copy was kept; failureReason says why
        Stopped,     // the user stopped it, or the program quit
    };

    // The source's last path component, still percent-escaped.
    QString title;
    // The source's size when it was queued, in bytes.
    qint64 originalSize = 0;
    QUrl url;
    // The password that opened the source, for this record's jobs, its page and its preview;
    // empty when none was needed. In memory only: it goes with the record.
    Password password;
    // How it is compressed, fixed when it was queued.
    CompressionSettings settings;
    State state = State::Waiting;
    // The output in the working folder, once its compression has started.
    std::optional<QUrl> afterURL;
    // -1 until an output smaller than the source has been measured.
    qint64 afterSize = -1;
    // Why the compression kept no result, in plain words; empty otherwise.
    QString failureReason;
    // Whether another quality might make a copy where this one kept none.
    bool anotherQualityMayHelp = false;
    // With a size limit, how the kept copy was made ("images at 150 ppi, JPEG quality 70", or
    // "Automatic quality" when that already fitted); empty otherwise.
    QString qualityUsed;
    // What the kept copy is without that the source carries ("other applications' private
    // data"); empty otherwise.
    QString leftOut;
    // The first page's media box in points, as its job was given it; empty when not measured.
    QSize firstPageSize;
    // The first page, sized for the history row: null until measured, never a full page image.
    QImage images;

    // What the running job is doing, as CompressionController::stageText() says it, and its
    // steps where it counts them; empty text outside a job.
    struct Progress
    {
        QString text;
        int done = 0;
        int total = 0;
    };
    Progress progress;
};

using HistoryRecordPtr = QSharedPointer<HistoryRecord>;
