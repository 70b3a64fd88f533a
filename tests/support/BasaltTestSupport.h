#pragma once
// A temporary folder as Basalt's store while the object lives: settings, window state, accounts,
// configuration and update staging go there, so no test touches the user's real files. With cheap
// digests, new password and answer digests take few iterations, so account tests run quickly.
#include <QString>
#include <QTemporaryDir>

#include "basalt/BasaltTestControl.h"

namespace basalttest {

class TemporaryStore
{
public:
    enum Digests
    {
        RealDigests,
        CheapDigests
    };
    static constexpr int kCheapDigestIterations = 1000;

    explicit TemporaryStore(Digests digests = RealDigests) : m_cheap(digests == CheapDigests)
    {
        if (m_dir.isValid()) {
            basalt::test::SetStoreFolder(m_dir.path());
        }
        if (m_cheap) {
            basalt::test::SetDigestIterations(kCheapDigestIterations);
        }
    }
    ~TemporaryStore()
    {
        basalt::test::SetStoreFolder(QString());
        if (m_cheap) {
            basalt::test::SetDigestIterations(0);
        }
    }
    TemporaryStore(const TemporaryStore&) = delete;
    TemporaryStore& operator=(const TemporaryStore&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_cheap;
};

} // namespace basalttest
