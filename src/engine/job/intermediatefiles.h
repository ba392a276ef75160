#pragma once

#include "engine/job/candidatechoice.h"

#include <QList>
#include <QString>

// One file a job wrote on its way to the output.
struct JobFile
{
    CandidateKind kind = CandidateKind::None;
    QString path;
};

// The files a job wrote, removed when it ends, however it ends: stopped, failed or kept. The one
// kept is renamed to the output before, so that its old name is gone by then.
class IntermediateFiles
{
public:
    IntermediateFiles() = default;
    ~IntermediateFiles();

    IntermediateFiles(const IntermediateFiles &) = delete;
    IntermediateFiles &operator=(const IntermediateFiles &) = delete;

    void add(const JobFile &file) { m_files.append(file); }
    const QList<JobFile> &files() const { return m_files; }

private:
    QList<JobFile> m_files;
};
