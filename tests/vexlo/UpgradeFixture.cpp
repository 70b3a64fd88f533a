/*
 * Sets up the library on a fake back end with one camera and default upgrade limits. It hooks the
 * back end's sleep so that the test's onWait and enumerateWhen run at each library wait. init
 * writes the configuration file and restarts the library. upgrade runs the update with a static
 * progress trampoline that appends to texts, and the destructor undoes the set-up in reverse
 * order.
 */
#include "UpgradeFixture.h"

UpgradeFixture::UpgradeFixture()
{
    backend = std::make_shared<vexlo::fake::FakeBackend>();
    camera = vexlo::fake::FakeCamera::create("Camera", "SN-1");
    backend->addCamera(camera);
    backend->onSleep = [this] {
        // A sleep inside the hook's own enumeration would enter the hook again; the flag turns
        // that into a plain return.
        if (m_inWait)
            return;
        m_inWait = true;
        if (onWait)
            onWait();
        // A failed enumeration shows in the table the test reads next.
        if (enumerateWhen && enumerateWhen())
            (void)KT_UVC_EnumDevice();
        m_inWait = false;
    };
    vexlo::test::InstallBackend(backend);
    vexlo::test::SetUpgradeLimits(vexlo::UpgradeLimits{});
}

UpgradeFixture::~UpgradeFixture()
{
    (void)KT_UVC_Deinit(); // a destructor cannot fail the test; the next fixture starts afresh
    // Deinit runs while the back end is still installed; only after that is the back end removed
    // and the camera released.
    vexlo::test::InstallBackend(nullptr);
    backend->onSleep = nullptr;
    camera->release();
    backend->removeCameras();
}

bool UpgradeFixture::init(const QByteArray& ini)
{
    const QString path = dir.filePath("vexlo.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(ini);
    f.close();
    // Deinit comes first so that a second call restarts a running library; both calls must give 1.
    return KT_UVC_Deinit() == 1 && KT_UVC_Init(0, reinterpret_cast<const char16_t*>(path.utf16())) == 1;
}

UvcDevInst* UpgradeFixture::enumerate()
{
    if (KT_UVC_EnumDevice() != 1)
        return nullptr;
    // Null when enumeration fails or finds nothing.
    return KT_UVC_GetDevCount() > 0 ? KT_UVC_GetDevInst(0) : nullptr;
}

int UpgradeFixture::upgrade(UvcDevInst* record, const QString& imagePath, const char16_t* infoText)
{
    // Cleared on every run so that texts holds only this upgrade's messages; this is passed as the
    // user pointer that progress casts back.
    texts.clear();
    return KT_UVC_Upgrade(record, reinterpret_cast<const char16_t*>(imagePath.utf16()),
                          &UpgradeFixture::progress, infoText, this);
}

QString UpgradeFixture::writeImage(const QByteArray& content, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

void UpgradeFixture::progress(const VexloChar* text, void* user)
{
    static_cast<UpgradeFixture*>(user)->texts << QString::fromUtf16(text);
}

QString lastText(const QStringList& texts)
{
    return texts.isEmpty() ? QString() : texts.last();
}
