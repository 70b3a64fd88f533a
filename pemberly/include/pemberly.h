/* Pemberly, the camera-selection dialog library: three exports that show a modal picker of the
 * video or audio capture devices and hand the chosen device's name back to the caller. Each runs the
 * dialog on the caller's thread; a caller without a QApplication gets one for the dialog's time.
 * The dialog shows only where a person sees it (an X server, a Wayland compositor, a screen device,
 * VNC). Where Qt would start no platform (no display answering, or something other than a display
 * server answering on its socket, a platform plug-in that is not there, an EGL or frame-buffer
 * platform without its device) or one that nobody sees (offscreen, minimal), no dialog is shown:
 * the call returns at once with an empty name and 0, says why on Qt's log, and the caller lives on. */
#ifndef PEMBERLY_H
#define PEMBERLY_H

#include <uchar.h>

#if defined(PEMBERLY_BUILD)
#define PEMBERLY_API __attribute__((visibility("default")))
#else
#define PEMBERLY_API
#endif

/* A dropped result hides a failure: callers check it, or cast it to void saying why. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#define PEMBERLY_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define PEMBERLY_NODISCARD __attribute__((warn_unused_result))
#else
#define PEMBERLY_NODISCARD
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the video-input list; the choice is discarded. Always 0. */
PEMBERLY_API int ShowTestDlg(void);
/* The chosen device's name into buffer (capacity in characters, terminator included) and its
 * length; 0 and an empty buffer when nothing was chosen or the name does not fit. A null buffer or
 * a capacity below 1 is refused with 0 and no dialog. */
PEMBERLY_NODISCARD PEMBERLY_API int ShowVideoDevDlg(char16_t* buffer, int capacity);
PEMBERLY_NODISCARD PEMBERLY_API int ShowAudioDevDlg(char16_t* buffer, int capacity);

#ifdef __cplusplus
}
#endif

#endif
