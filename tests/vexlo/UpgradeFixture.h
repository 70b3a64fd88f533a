#pragma once
// What the upgrade tests share: the library on the scripted back end with a configuration file, one
// camera, the progress texts the callback saw, and the caller's second thread that enumerates while
// an upgrade waits (run here from the library's waits, on the virtual clock).
#include "FakeBackend.h"
#include "VexloTestControl.h"
#include "vexlo.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class UpgradeFixture
{
public:
    UpgradeFixture();
    ~UpgradeFixture();

    // (Re)starts the library with these configuration lines.
    bool init(const QByteArray& ini);
    // Enumerates and gives the first record.
    UvcDevInst* enumerate();
    // Runs the upgrade of `record` with the image; the texts land in `texts`.
    int upgrade(UvcDevInst* record, const QString& imagePath, const char16_t* infoText = nullptr);
    QString writeImage(const QByteArray& content, const QString& name = "image.img");

    // Called at every wait of the library; `enumerateWhen` makes the next waits enumerate once it
    // returns true (the caller's second thread).
    std::function<void()> onWait;
    std::function<bool()> enumerateWhen;

    std::shared_ptr<vexlo::fake::FakeBackend> backend;
    vexlo::fake::FakeCamera* camera = nullptr;
    QStringList texts;
    QTemporaryDir dir;

private:
    static void progress(const VexloChar* text, void* user);
    bool m_inWait = false;
};

// The newest text the callback saw.
QString lastText(const QStringList& texts);
