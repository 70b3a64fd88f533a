/* Pemberly, the camera-selection dialog library: three exports that show a modal picker of the
 * video or audio capture devices and hand the chosen device's name back to the caller. Each returns
 * only when the dialog is closed, on the caller's thread.
 *
 * A caller with its own QApplication, calling on its thread, gets the dialog there. Any other caller
 * (a program without Qt, say) gets it in the library's helper program, PemberlyDialog, which must
 * stand in the folder of the library's file: the helper connects to the display server, shows the
 * dialog and hands the choice back on a pipe. No display server can end or hold the caller: whatever
 * a server does (never answers, answers in part, refuses, closes or garbles the connection), it does
 * to the helper. The call waits at most 30 s for the dialog to show; where nothing has shown by then
 * the helper is ended, and the call returns with an empty name and 0. Once the dialog shows, the call
 * waits for the person without a bound.
 *
 * Where no dialog can show (no display, a platform nobody sees such as offscreen or minimal, the
 * helper missing or not executable, a helper that ends before it answers), the call returns with an
 * empty name and 0, at once where the helper ends at once, and says why on Qt's log. */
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
