/* Pemberly, the camera-selection dialog library: three exports that show a modal picker of the
 * video or audio capture devices and hand the chosen device's name back to the caller. Each runs the
 * dialog on the caller's thread; a caller without a QApplication gets one for the dialog's time.
 * The dialog shows only where a person sees it (an X server, a Wayland compositor, a screen device,
 * VNC). Where Qt would start no platform (no display answering, or something other than a display
 * server answering on its socket, a platform plug-in that is not there, an EGL or frame-buffer
 * platform without its device) or one that nobody sees (offscreen, minimal), no dialog is shown:
 * the call returns at once with an empty name and 0, says why on Qt's log, and the caller lives on.
 *
 * A display server is checked within 10 s on a connection of the library's own, and then Qt makes
 * its own connection, whose set-up reply goes to libxcb unchecked: while the server has not finished
 * that reply when the check's 10 s are over (3 s after Qt began to connect at the soonest), Qt's X
 * connection is cut and the call returns with nothing. What a display server can still do to the
 * caller after the check, on Qt's own connection:
 * - an X server on a local socket that reads Qt's set-up request (as X servers do) and then sends
 *   part of its reply or none, or that sends 32 bytes or more of a Success before the request has
 *   come (libxcb then never sends it), holds the call: the kernel cannot tell that connection from
 *   one that is set up and waiting for a reply;
 * - an X server over TCP that keeps sending parts of a reply it never finishes, never pausing for
 *   0.2 s, holds the call;
 * - an X server whose refusal (Failed) gives a reason longer than its reply has libxcb read past
 *   its buffer in the caller's heap and print those bytes; the call then returns with nothing;
 * - an X server whose set-up reply libxcb and Xlib take (a Success, or another status but Failed
 *   and Authenticate with the body of one) is Qt's server from then on, as for any X program: it
 *   holds the call while it leaves Qt's requests unanswered, and ends the caller's process (Xlib
 *   exits with 1) when it closes or breaks the connection, the dialog showing or not;
 * - a Wayland compositor that answers the check and then leaves Qt's connection unanswered holds
 *   the call, and one that closes it, or breaks the protocol on it, ends the caller's process. */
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
