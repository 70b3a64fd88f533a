/*
 * Draws the synthetic camera picture. Seven colour bars fill the top two thirds, a grey ramp strip
 * runs below them, and a black box steps along the ramp with the frame index. In a GUI
 * application, lines of text below give the camera name, the mode, the running time and the frame
 * number. background draws and caches the still part once per size, and RenderTestPatternInto
 * copies it into the caller's picture and paints the moving parts over it. Small helpers also name
 * the stream types and give raw frame sizes.
 */
#include "usbsim/UsbStream.h"

#include "stream/SceneInto.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstring>
#include <map>
#include <mutex>

namespace usbsim {

namespace {

const QRgb kBars[7] = {qRgb(235, 235, 235), qRgb(235, 235, 16), qRgb(16, 235, 235), qRgb(16, 235, 16),
                       qRgb(235, 16, 235),  qRgb(235, 16, 16),  qRgb(16, 16, 235)};

// The still part of the picture, drawn once per size.
QImage background(int width, int height)
{
    // Never destroyed: stream threads may still draw while statics are torn down at exit.
    static auto* mutexPtr = new std::mutex;
    // Keyed by width and height and shared by all threads under the mutex.
    static auto* cachePtr = new std::map<std::pair<int, int>, QImage>;
    std::mutex& mutex = *mutexPtr;
    auto& cache = *cachePtr;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(width, height);
    auto it = cache.find(key);
    if (it != cache.end()) {
        // The returned QImage shares its pixels with the cache, so callers copy before painting.
        return it->second;
    }
    if (cache.size() >= 16) {
        // At 16 sizes the whole cache is dropped, which keeps its memory bounded.
        cache.clear();
    }
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(qRgb(16, 16, 16));
    QPainter p(&img);
    // Bar edges at width*i/7 make the widths differ by at most a pixel and end exactly at width.
    // At 640x480 the bars fill rows 0..319 and the ramp rows 320..359.
    const int barsBottom = height * 2 / 3;
    for (int i = 0; i < 7; ++i) {
        const int x0 = width * i / 7;
        const int x1 = width * (i + 1) / 7;
        p.fillRect(x0, 0, x1 - x0, barsBottom, QColor(kBars[i]));
    }
    // A grey ramp under the bars.
    const int rampBottom = barsBottom + height / 12;
    for (int x = 0; x < width; x += 4) {
        // Runs from 16 at the left to 235 at the last pixel, in columns 4 pixels wide; max guards
        // a width of 1.
        const int v = 16 + (219 * x) / std::max(1, width - 1);
        p.fillRect(x, barsBottom, 4, rampBottom - barsBottom, QColor(v, v, v));
    }
    p.end();
    cache[key] = img;
    return img;
}

} // namespace

const char* StreamTypeName(int32_t type)
{
    switch (type) {
    case StreamPcm:
        return "PCM";
    case StreamMjpeg:
        return "MJPEG";
    case StreamH264:
        return "H.264";
    case StreamYuy2:
        return "YUY2";
    case StreamNv12:
        return "NV12";
    default:
        return "?";
    }
}

bool IsVideoStreamType(int32_t type)
{
    // Counts on the video types being consecutive from StreamMjpeg to StreamNv12.
    return type >= StreamMjpeg && type <= StreamNv12;
}

size_t RawFrameLength(int32_t type, int width, int height)
{
    // Odd sizes are refused: both raw layouts pair pixels horizontally, and NV12 also pairs them
    // vertically.
    if (width <= 0 || height <= 0 || width % 2 || height % 2) {
        return 0;
    }
    const size_t pixels = size_t(width) * size_t(height);
    if (type == StreamYuy2) {
        return pixels * 2;
    }
    if (type == StreamNv12) {
        return pixels * 3 / 2;
    }
    return 0;
}

QRgb TestPatternBarColor(int i)
{
    // Out-of-range indices are clamped to the first or last bar.
    return kBars[std::max(0, std::min(6, i))];
}

QImage RenderTestPattern(const QString& cameraName, const VideoMode& format, int64_t runningMs,
                         uint32_t frameIndex, const QSize& size)
{
    QImage img;
    // The result is ignored; img stays null for a refused size.
    RenderTestPatternInto(&img, cameraName, format, runningMs, frameIndex, size);
    return img;
}

bool RenderTestPatternInto(QImage* target, const QString& cameraName, const VideoMode& format,
                           int64_t runningMs, uint32_t frameIndex, const QSize& size)
{
    // An empty size falls back to the mode's own size.
    const int w = size.isEmpty() ? format.width : size.width();
    const int h = size.isEmpty() ? format.height : size.height();
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        *target = QImage();
        return false;
    }
    const QImage still = background(w, h);
    // Only a picture with the same layout and no other holder is reused, so bits() writes its own
    // pixels without forcing a copy.
    if (target->size() == still.size() && target->format() == still.format() &&
        target->bytesPerLine() == still.bytesPerLine() && target->isDetached()) {
        // Pixels the caller keeps for the next frame: no new pages for every frame.
        std::memcpy(target->bits(), still.constBits(), size_t(still.sizeInBytes()));
    } else {
        *target = still.copy();
    }
    QImage& img = *target;
    QPainter p(&img);
    const int barsBottom = h * 2 / 3;
    const int rampBottom = barsBottom + h / 12;

    // The moving box crosses the ramp once every four seconds at 25 steps a second.
    const int box = std::max(4, h / 12);
    const int travel = std::max(1, w - box);
    const int step = int(frameIndex % 100);
    // The box repeats every 100 frames, and step 99 puts it at the right edge. At 640x480, frame
    // 150 gives step 50, a 40-pixel box and x = 600*50/99 = 303.
    const int x = travel * step / 99;
    p.fillRect(x, barsBottom, box, rampBottom - barsBottom, Qt::black);

    // Text needs the font database of a GUI application; without one the picture has no text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        p.end();
        return true;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    // 26 pixels at a height of 480.
    font.setPixelSize(std::max(8, h / 18));
    p.setFont(font);
    p.setPen(Qt::white);
    // Negative running times show as zero.
    const qint64 ms = runningMs < 0 ? 0 : runningMs;
    // Hours do not wrap: 3723456 ms reads 01:02:03.456.
    const QString time = QStringLiteral("%1:%2:%3.%4")
                             .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                             .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
                             .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    // Shows the mode's size, which can differ from the drawn size.
    const QString lines = QStringLiteral("%1\n%2 %3x%4 %5fps\n%6  #%7")
                              .arg(cameraName, QString::fromLatin1(StreamTypeName(format.streamType)))
                              .arg(format.width)
                              .arg(format.height)
                              .arg(format.frameRate)
                              .arg(time)
                              .arg(frameIndex);
    // The text box starts below the ramp, with a margin of h/40 on each side.
    p.drawText(QRect(h / 40, rampBottom, w - h / 20, h - rampBottom), Qt::AlignLeft | Qt::AlignVCenter,
               lines);
    p.end();
    return true;
}

} // namespace usbsim
