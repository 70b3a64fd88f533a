/*
 * Runs channels on their stream threads and keeps the process-wide table that maps handles to
 * them. add registers a channel under the next handle and hooks the exit of each new application
 * object. find, take and stopLogin read or remove entries under one mutex, and channels are
 * stopped outside that lock. A channel stopped on its own thread is parked in a retired list, and
 * reap releases it once called from another thread. The file also keeps each login's preview
 * position and, behind a test switch, each channel's copy of its last frame.
 */
#include "Channels.h"

#include <QCoreApplication>

#include <atomic>

namespace trellis {
namespace channels {

void Channel::run()
{
    // The thread calls produce with each frame's index at m_fps frames per second; produce
    // returning false ends the stream.
    m_thread.start(m_fps, [this](uint32_t index) { return produce(index); });
}

bool Channel::stop(int* /*error*/)
{
    // The base channel has nothing to finish beyond its thread, so it never reports an error.
    m_thread.stop();
    return true;
}

namespace {
std::atomic<bool> g_keepLastFrames{false};
} // namespace

bool KeepingLastFrames()
{
    return g_keepLastFrames;
}

void SetKeepingLastFrames(bool on)
{
    g_keepLastFrames = on;
    // Turning the switch off drops the kept frames of every channel in the table; retired channels
    // are not in that list.
    if (!on) {
        for (const auto& channel : ChannelManager::Instance().all()) {
            channel->dropLastFrame();
        }
    }
}

void Channel::keepLast(uint32_t streamType, int width, int height, uint32_t index, bool key,
                       const uint8_t* data, size_t size, const QImage& picture)
{
    // The switch is read before anything is copied, so with it off no frame data is copied.
    if (!g_keepLastFrames) {
        return;
    }
    KeptFrame kept;
    kept.streamType = streamType;
    kept.width = width;
    kept.height = height;
    kept.index = index;
    kept.key = key;
    // With no data or a size of 0, the kept data stays empty and only the picture is kept.
    if (data && size > 0) {
        kept.data = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    kept.picture = picture;
    // The copy is built before the lock, so the lock covers only the move.
    std::lock_guard<std::mutex> lock(m_lastMutex);
    m_last = std::move(kept);
    m_hasLast = true;
}

bool Channel::lastFrame(KeptFrame* out) const
{
    std::lock_guard<std::mutex> lock(m_lastMutex);
    if (!m_hasLast) {
        return false;
    }
    *out = m_last;
    return true;
}

void Channel::dropLastFrame()
{
    std::lock_guard<std::mutex> lock(m_lastMutex);
    m_last = KeptFrame();
    m_hasLast = false;
}

namespace {

// The application the exit hook is registered with (guarded by the manager's lock).
QCoreApplication* g_hookedApp = nullptr;

// Channels draw with Qt; they end while the application object is being destroyed, before Qt's own
// statics go away at process exit.
void stopAllAtApplicationExit()
{
    // -1 stops every channel. Forgetting the application then lets a later application object get
    // the hook again.
    ChannelManager::Instance().stopLogin(-1);
    ChannelManager::Instance().forgetApplication();
}

} // namespace

void ChannelManager::forgetApplication()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    g_hookedApp = nullptr;
}

ChannelManager& ChannelManager::Instance()
{
    // Destroyed at exit, which stops every channel still running.
    static ChannelManager manager;
    return manager;
}

ChannelManager::ChannelManager()
{
    // Registers a cleanup with the core that stops all channels of the login it is given.
    detail::SetChannelCleanup([](int loginId) { ChannelManager::Instance().stopLogin(loginId); });
}

ChannelManager::~ChannelManager()
{
    // The tables are swapped out under the lock, so no lock is held while the channels are stopped
    // and their last references dropped.
    std::map<int, std::shared_ptr<Channel>> channels;
    std::vector<std::shared_ptr<Channel>> retired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        channels.swap(m_channels);
        retired.swap(m_retired);
    }
    int error = 0;
    for (auto& c : channels) {
        c.second->stop(&error);
    }
    // Dropping the last references joins the threads.
    channels.clear();
    retired.clear();
}

int ChannelManager::add(const std::shared_ptr<Channel>& channel)
{
    reap();
    std::lock_guard<std::mutex> lock(m_mutex);
    QCoreApplication* app = QCoreApplication::instance();
    // The post routine is added once for each application object; after forgetApplication, the
    // same check lets a new one be hooked.
    if (app && app != g_hookedApp) {
        g_hookedApp = app;
        qAddPostRoutine(&stopAllAtApplicationExit);
    }
    // Handles start at 0 and grow by one for each channel added.
    const int handle = m_nextHandle++;
    channel->setHandle(handle);
    m_channels[handle] = channel;
    return handle;
}

std::shared_ptr<Channel> ChannelManager::find(int handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second;
}

std::shared_ptr<Channel> ChannelManager::take(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channels.find(handle);
    if (it == m_channels.end()) {
        return nullptr;
    }
    auto channel = it->second;
    m_channels.erase(it);
    return channel;
}

void ChannelManager::stopLogin(int loginId)
{
    std::vector<std::shared_ptr<Channel>> stopping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_channels.begin(); it != m_channels.end();) {
            // A negative loginId matches every channel.
            if (loginId < 0 || it->second->loginId() == loginId) {
                stopping.push_back(it->second);
                it = m_channels.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : stopping) {
        int error = 0;
        c->stop(&error);
        // A channel stopped from its own thread is retired rather than released here.
        if (c->onOwnThread()) {
            retire(c);
        }
    }
    stopping.clear();
    // reap then releases every retired channel whose thread is not the caller's.
    reap();
}

void ChannelManager::retire(const std::shared_ptr<Channel>& channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_retired.push_back(channel);
}

void ChannelManager::reap()
{
    std::vector<std::shared_ptr<Channel>> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            // A channel whose stream thread is the caller stays retired, since releasing it here
            // could mean joining the current thread.
            if ((*it)->onOwnThread()) {
                ++it;
            } else {
                done.push_back(*it);
                it = m_retired.erase(it);
            }
        }
    }
    // The released channels are destroyed here, after the lock has been let go.
    done.clear(); // joins outside the lock
}

std::vector<std::shared_ptr<Channel>> ChannelManager::all() const
{
    std::vector<std::shared_ptr<Channel>> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& c : m_channels) {
        out.push_back(c.second);
    }
    return out;
}

void ChannelManager::setPosition(int loginId, const FramePosition& position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later position for the same login replaces the earlier one.
    m_positions[loginId] = position;
}

bool ChannelManager::position(int loginId, FramePosition* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_positions.find(loginId);
    if (it == m_positions.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

void ChannelManager::clearPosition(int loginId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_positions.erase(loginId);
}

usbsim::VideoMode CurrentMode(const usbsim::Camera& camera)
{
    usbsim::VideoMode mode = camera.videoMode();
    // A mode counts as set only when width, height and frame rate are all positive. Otherwise the
    // first listed format is used, at its first frame rate, or at 30 when it lists none.
    if (mode.width > 0 && mode.height > 0 && mode.frameRate > 0) {
        return mode;
    }
    const auto formats = camera.videoFormats();
    // With no formats listed, the incomplete mode is returned as it is.
    if (!formats.empty()) {
        mode.streamType = formats.front().streamType;
        mode.width = formats.front().width;
        mode.height = formats.front().height;
        mode.frameRate = formats.front().frameRates.empty() ? 30 : formats.front().frameRates.front();
    }
    return mode;
}

QString CameraName(const usbsim::Device& device)
{
    return QString::fromLocal8Bit(device.desc().name.c_str());
}

} // namespace channels
} // namespace trellis
