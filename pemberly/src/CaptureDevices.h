#pragma once
// The capture devices a dialog lists: video-capture nodes and ALSA capture devices of the system,
// or a scripted list that a test installed (PemberlyTestControl.h).
#include <QString>
#include <QVector>

#include <functional>

namespace pemberly {

enum DeviceKind
{
    VideoInput = 0,
    AudioInput = 1,
};

struct CaptureDevice
{
    QString name;         // what the caller gets back: the device path (video) or ALSA name (audio)
    QString friendlyName; // the card name
};

// Any kind but AudioInput lists the video-input devices.
QVector<CaptureDevice> captureDevices(int kind);

// The system's devices, through libudev.
QVector<CaptureDevice> systemCaptureDevices(int kind);

// Copies name into the caller's buffer, terminated; its length, or 0 and an empty buffer when the
// name does not fit. A null buffer or a capacity below 1 is left untouched and gives 0.
int copyChoice(const QString& name, char16_t* buffer, int capacity);

using DeviceSource = std::function<QVector<CaptureDevice>(int kind)>;

} // namespace pemberly
