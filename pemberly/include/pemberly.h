/* Pemberly, the camera-selection dialog library: three exports that show a modal picker of the
 * video or audio capture devices and hand the chosen device's name back to the caller. Each returns
 * only when the dialog is closed, on the caller's thread.
 *
 * A caller with its own QApplication, calling on its thread, gets the dialog there. Any other caller
 * (a program without Qt, say) gets it in the library's helper program, PemberlyDialog, which must
 * stand in the folder of the library's file: the helper connects to the display server, shows the
 * dialog and hands the choice back on a pipe. Its path is fixed when the library is loaded, from the
 * library's own file; neither the current folder nor PATH is ever searched.
 *
 * What may hold the caller, in one place:
 * - Until the dialog shows: at most 30 s. No display server can end or hold the caller: whatever a
 *   server does (never answers, answers in part, refuses, closes or garbles the connection), it does
 *   to the helper. Where nothing has shown by then the helper is ended, and the call returns with an
 *   empty name and 0.
 * - Once the dialog shows: the person, without a bound. A display server that stops answering then
 *   holds the call as it would hold any program on that display, until it answers again, closes the
 *   connection, or the helper is ended.
 * The helper never outlives its caller: it ends when the caller's process ends, at every stage, and
 * until its dialog shows it ends itself shortly after the bound above.
 *
 * No dialog, and an empty name and 0 (at once, unless the display takes the bound to fail):
 * - no display, or a platform that does not start;
 * - a platform nobody in front of the caller sees: offscreen, minimal, any platform this library
 *   does not know, and vnc, also where it stands anywhere in a QT_QPA_PLATFORM list: its server
 *   takes any viewer on the network without a password, so the helper never starts it;
 * - the helper missing or not executable, or ending before it answers.
 * The call says why on Qt's log (the caller's stderr where the caller has no Qt). What the helper
 * prints, a refusing server's reason among it, comes there as "Pemberly: helper: " lines, at most
 * 4 KiB a call, every byte but printable ASCII escaped. The helper gets descriptors 0-2 of its own
 * (0 and 1 on /dev/null), whatever the caller has open or closed. */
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
