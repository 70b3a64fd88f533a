#include "Channels.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>

#include "V4l2Feed.h"
#include "keelson/Log.h"
#include "keelson/QtHandOff.h"
#include "trellis/TrellisPlayerPort.h"
#include "usbsim/CameraPicture.h"
#include "v4l2/V4l2FrameDecoder.h"

namespace trellis {
namespace channels {

namespace {

std::atomic<int64_t> g_painted{0};
std::atomic<int> g_nextPort{0};

struct PreviewState;

// Paints the frames into a widget that is not a label; removed when the preview stops, and silent
// from the moment the stop began.
class FramePainter : public QObject
{
public:
    FramePainter(QWidget* target, std::weak_ptr<PreviewState> state)
        : QObject(target), m_target(target), m_state(std::move(state))
    {
        target->installEventFilter(this);
    }
    void setFrame(const QImage& frame)
    {
        m_frame = frame;
        m_target->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    std::weak_ptr<PreviewState> m_state;
    QImage m_frame;
};

struct Overlay
{
    QImage picture;
    QRectF area;
    double opacity = 1.0;
};

// Shared by the stream thread and the GUI thread's queued paints. `live` is read and cleared under
// `paintMutex`, so once the stop has cleared it no queued paint draws again.
struct PreviewState
{
    std::mutex paintMutex;
    bool live = true;
    QPointer<QWidget> widget; // GUI thread only
    QPointer<FramePainter> painter;

    std::mutex frameMutex;
    QImage pending;
    bool posted = false;
    Overlay overlay;

    // Held while the hook runs, so that replacing it waits for the running call; recursive, so the
    // hook may replace itself.
    std::recursive_mutex hookMutex;
    std::shared_ptr<PortFrameHook> hook;

    std::atomic<int> targetWidth{0};
    std::atomic<int> targetHeight{0};
};

bool FramePainter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Paint && !m_frame.isNull()) {
        const std::shared_ptr<PreviewState> state = m_state.lock();
        if (!state) {
            return QObject::eventFilter(watched, event);
        }
        std::lock_guard<std::mutex> lock(state->paintMutex);
        if (!state->live) {
            return QObject::eventFilter(watched, event);
        }
        QPainter p(m_target);
        p.fillRect(m_target->rect(), Qt::black);
        const QSize size = m_frame.size();
        p.drawImage(QPoint((m_target->width() - size.width()) / 2, (m_target->height() - size.height()) / 2),
                    m_frame);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

std::mutex g_portsMutex;
std::map<int, std::weak_ptr<PreviewState>> g_ports;

void paintPending(const std::shared_ptr<PreviewState>& state)
{
    QImage frame;
    {
        std::lock_guard<std::mutex> lock(state->frameMutex);
        frame = std::move(state->pending);
        state->pending = QImage();
        state->posted = false;
    }
    std::lock_guard<std::mutex> lock(state->paintMutex);
    QWidget* widget = state->widget.data();
    if (!state->live || !widget || frame.isNull()) {
        return;
    }
    state->targetWidth = widget->width();
    state->targetHeight = widget->height();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setPixmap(QPixmap::fromImage(frame));
    } else {
        if (!state->painter) {
            state->painter = new FramePainter(widget, state);
        }
        state->painter->setFrame(frame);
    }
    ++g_painted;
}

// Shows pictures in the preview's window: the frame hook, the overlay, then a queued paint. Where the
// pictures come from is the subclass's: the simulated camera's renderer or a V4L2 camera's frames.
class PreviewChannel : public Channel
{
public:
    PreviewChannel(int loginId, int fps, std::shared_ptr<PreviewState> state)
        : Channel(loginId, fps), m_state(std::move(state)), m_port(g_nextPort++)
    {
        std::lock_guard<std::mutex> lock(g_portsMutex);
        g_ports[m_port] = m_state;
    }

    ~PreviewChannel() override
    {
        m_thread.stop();
        std::lock_guard<std::mutex> lock(g_portsMutex);
        g_ports.erase(m_port);
    }

    int port() const { return m_port; }

    bool stop(int* error) override
    {
        {
            std::lock_guard<std::mutex> lock(m_state->paintMutex);
            m_state->live = false;
        }
        Channel::stop(error);
        ChannelManager::Instance().clearPosition(m_loginId);
        // A painter of a plain widget goes with the preview.
        std::shared_ptr<PreviewState> state = m_state;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            auto dropPainter = [state] {
                if (state->painter) {
                    QWidget* w = state->widget.data();
                    delete state->painter.data();
                    if (w) {
                        w->update();
                    }
                }
            };
            QMetaObject::invokeMethod(app, keelson::QtHandOff(dropPainter), Qt::QueuedConnection);
        }
        return true;
    }

protected:
    // The size to draw a picture of `source` size at: the window's once known, keeping the shape.
    QSize drawSize(QSize source) const
    {
        const int tw = m_state->targetWidth;
        const int th = m_state->targetHeight;
        QSize size = source;
        if (tw > 0 && th > 0) {
            size.scale(tw, th, Qt::KeepAspectRatio);
            size = size.expandedTo(QSize(2, 2));
        }
        return size;
    }

    // Hands a picture drawn for the window to the frame hook, the overlay and the window.
    void present(QImage shown, uint32_t index)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_state->hookMutex);
            if (const std::shared_ptr<PortFrameHook> hook = m_state->hook) {
                (*hook)(m_port, shown);
                if (shown.isNull()) {
                    return;
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_state->frameMutex);
            const Overlay& o = m_state->overlay;
            if (!o.picture.isNull()) {
                QPainter p(&shown);
                p.setOpacity(o.opacity);
                const QRectF r(o.area.x() * shown.width(), o.area.y() * shown.height(),
                               o.area.width() * shown.width(), o.area.height() * shown.height());
                p.drawImage(r, o.picture);
            }
            keepLast(0, shown.width(), shown.height(), index, true, nullptr, 0, shown);
            m_state->pending = std::move(shown);
            if (m_state->posted) {
                return; // the GUI has not painted the previous one yet: it takes this one instead
            }
            m_state->posted = true;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        std::shared_ptr<PreviewState> state = m_state;
        QMetaObject::invokeMethod(app, keelson::QtHandOff([state] { paintPending(state); }),
                                  Qt::QueuedConnection);
    }

    std::shared_ptr<PreviewState> m_state;
    int m_port;
};

// The simulated camera's picture, drawn straight at the window's size.
class SimulatedPreview final : public PreviewChannel
{
public:
    SimulatedPreview(int loginId, std::shared_ptr<usbsim::Camera> camera, const usbsim::VideoMode& mode,
                     std::shared_ptr<PreviewState> state)
        : PreviewChannel(loginId, mode.frameRate, std::move(state)), m_camera(std::move(camera)),
          m_mode(mode), m_name(CameraName(*m_camera))
    {
    }
    ~SimulatedPreview() override { m_thread.stop(); }

protected:
    bool produce(uint32_t index) override
    {
        if (!m_camera->plugged()) {
            return true; // an unplugged camera sends nothing; the window keeps its last picture
        }
        const int64_t running = int64_t(index) * 1000 / std::max(1, m_mode.frameRate);
        QImage shown =
            usbsim::RenderCameraPicture(m_name, m_mode, running, index, m_camera->pictureSettings(),
                                        drawSize(QSize(m_mode.width, m_mode.height)));
        if (shown.isNull()) {
            return true;
        }
        ChannelManager::Instance().setPosition(m_loginId, {m_mode, running, index});
        present(std::move(shown), index);
        return true;
    }

private:
    std::shared_ptr<usbsim::Camera> m_camera;
    usbsim::VideoMode m_mode;
    QString m_name;
};

// A V4L2 camera's frames, decoded to about the window's size (an H.264 stream from its next key frame).
class V4l2Preview final : public V4l2Channel<PreviewChannel>
{
public:
    using V4l2Channel<PreviewChannel>::V4l2Channel;
    ~V4l2Preview() override { m_feed.detach(); }

protected:
    bool produce(uint32_t) override { return false; }
    void deliver(const v4l2::CapturedFrame& frame) override
    {
        QImage shown =
            m_decoder.picture(v4l2::ViewOf(frame), drawSize(QSize(int(frame.width), int(frame.height))));
        if (shown.isNull()) {
            return; // a frame that cannot be read: the window keeps its last picture
        }
        present(std::move(shown), m_index++);
    }

private:
    v4l2::FrameDecoder m_decoder; // capture thread only
    uint32_t m_index = 0;
};

// QWidget::find on the GUI thread.
QPointer<QWidget> resolveWindow(uintptr_t windowId)
{
    QPointer<QWidget> found;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return found;
    }
    auto lookup = [&found, windowId] {
        found = QWidget::find(WId(windowId));
        // The caller reads the answer once Qt has woken it.
        keelson::handOffRelease(&found);
    };
    if (QThread::currentThread() == app->thread()) {
        lookup();
    } else {
        QMetaObject::invokeMethod(app, keelson::QtHandOff(lookup), Qt::BlockingQueuedConnection);
        keelson::handOffAcquire(&found);
    }
    return found;
}

// A preview's state for the window of `windowId`; null with *error when there is no such window.
std::shared_ptr<PreviewState> previewState(uintptr_t windowId, int* error)
{
    QPointer<QWidget> widget = windowId ? resolveWindow(windowId) : nullptr;
    if (!widget) {
        KLOG_ERROR("preview window 0x%llx is unknown", static_cast<unsigned long long>(windowId));
        *error = USB_ERR_PARAMETER;
        return nullptr;
    }
    auto state = std::make_shared<PreviewState>();
    state->widget = widget;
    return state;
}

} // namespace

std::shared_ptr<Channel> StartPreview(int loginId, const std::shared_ptr<usbsim::Camera>& camera,
                                      uintptr_t windowId, int* error)
{
    std::shared_ptr<PreviewState> state = previewState(windowId, error);
    if (!state) {
        return nullptr;
    }
    const usbsim::VideoMode mode = CurrentMode(*camera);
    if (mode.width <= 0 || mode.height <= 0) {
        *error = USB_ERR_NOT_SUPPORT;
        return nullptr;
    }
    return std::make_shared<SimulatedPreview>(loginId, camera, mode, state);
}

std::shared_ptr<Channel> StartV4l2Preview(int loginId, uintptr_t windowId, int* error)
{
    std::shared_ptr<PreviewState> state = previewState(windowId, error);
    if (!state) {
        return nullptr;
    }
    // The driver sets the pace; the rate is only the simulated channels'.
    auto channel = std::make_shared<V4l2Preview>(loginId, 30, state);
    if (!channel->attachTo(loginId, error)) {
        return nullptr;
    }
    return channel;
}

int PlayerPortOf(const std::shared_ptr<Channel>& channel)
{
    auto* preview = dynamic_cast<PreviewChannel*>(channel.get());
    return preview ? preview->port() : -1;
}

} // namespace channels

namespace channels {

int64_t PaintedFrameCount()
{
    return g_painted;
}

} // namespace channels

bool SetPortOverlay(int port, const QImage& picture, const QRectF& area, double opacity)
{
    std::shared_ptr<channels::PreviewState> state;
    {
        std::lock_guard<std::mutex> lock(channels::g_portsMutex);
        auto it = channels::g_ports.find(port);
        if (it != channels::g_ports.end()) {
            state = it->second.lock();
        }
    }
    if (!state) {
        return false;
    }
    std::lock_guard<std::mutex> lock(state->frameMutex);
    state->overlay.picture = picture;
    state->overlay.area = area;
    state->overlay.opacity = std::max(0.0, std::min(1.0, opacity));
    return true;
}

bool SetPortFrameHook(int port, PortFrameHook hook)
{
    std::shared_ptr<channels::PreviewState> state;
    {
        std::lock_guard<std::mutex> lock(channels::g_portsMutex);
        auto it = channels::g_ports.find(port);
        if (it != channels::g_ports.end()) {
            state = it->second.lock();
        }
    }
    if (!state) {
        return false;
    }
    std::shared_ptr<PortFrameHook> next = hook ? std::make_shared<PortFrameHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(state->hookMutex);
    state->hook = std::move(next);
    return true;
}

} // namespace trellis
