#pragma once

#include <QString>

// The folder where a run without a window writes before each copy is saved: private (mode 0700),
// in the temporary folder, named by TemporaryNames::runFolderTemplate(). The run holds a lock on
// it for as long as it lives; the kernel lets go of the lock however the run ends, so a later run
// tells a killed run's folder from a live one's, whatever process took the killed one's id since.
class RunFolder
{
public:
    // Removes the folders of runs that are gone from `parent`, then makes this run's folder there.
    explicit RunFolder(const QString &parent);
    // Removes the folder with everything in it.
    ~RunFolder();

    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    bool isValid() const { return m_lock >= 0; }
    QString path() const { return m_path; }
    // Why there is no folder, when there is none.
    QString errorString() const { return m_error; }

    // Removes every folder in `parent` that is this user's, a folder (not a link), named as a run's,
    // and whose lock nobody holds, with what is in it.
    static void removeDeadFolders(const QString &parent);

private:
    bool make(const QString &parent);

    QString m_path;
    QString m_error;
    int m_lock = -1; // open on the folder, holding its lock
};
