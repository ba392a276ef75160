/*
 * Deletes each listed file, ignoring names that no longer exist.
 */
#include "engine/job/intermediatefiles.h"

#include <QFile>

IntermediateFiles::~IntermediateFiles()
{
    for (const JobFile &file : std::as_const(m_files))
        QFile::remove(file.path);
}
