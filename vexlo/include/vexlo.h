/* Vexlo: finds the maker's UVC cameras and the devices they turn into while updating, reads and
 * writes their identification, and burns firmware images into them.
 *
 * A flat C interface: every export is an undecorated extern "C" function, so a program can bind it
 * by name with dlopen/dlsym. Texts are UTF-16 (char16_t, two bytes, as the records were laid out
 * for). Every export runs on the caller's thread; the library starts no thread of its own.
 *
 * Call order: KT_UVC_Init, then KT_UVC_EnumDevice, KT_UVC_GetDevCount and KT_UVC_GetDevInst for each
 * index, then the per-device functions with those pointers, KT_UVC_Deinit last. A record keeps its
 * meaning only until the next KT_UVC_EnumDevice.
 */
#ifndef VEXLO_H
#define VEXLO_H

#include <stdint.h>

#ifdef __cplusplus
#define VEXLO_CHAR16 char16_t
#else
#include <uchar.h>
#define VEXLO_CHAR16 char16_t
#endif

#if defined(VEXLO_BUILD)
#define VEXLO_API __attribute__((visibility("default")))
#else
#define VEXLO_API
#endif

/* A dropped result hides a failure: callers check it, or cast it to void saying why. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#define VEXLO_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define VEXLO_NODISCARD __attribute__((warn_unused_result))
#else
#define VEXLO_NODISCARD
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef VEXLO_CHAR16 VexloChar;

/* The library's own reference-counted camera handle; opaque to callers. */
typedef struct VexloCamera VexloCamera;

/* Device kinds of UvcDevInst.devType. */
enum UvcDevType
{
    UvcDevCamera = 1,     /* camera that answered the identification request */
    UvcDevSerialMode = 2, /* camera in serial update mode; devName the tty node */
    UvcDevDrive = 3,      /* camera presenting its update drive; devName the mount point */
    UvcDevDfu = 4,        /* DFU device; devName "DFU Device" */
    UvcDevHidMode = 5,    /* camera in HID update mode; devName the hidraw node */
    UvcDevHidAudio = 6,   /* HID audio update device; check holds its open descriptor */
    UvcDevSerialAudio = 7 /* serial audio update device; devName the tty node */
};

/* One device record. The library owns a table of 256 and hands out pointers into it.
 * The four fields keep their order; on a 64-bit build check and the two pointers are 8 bytes wide,
 * so the record is 32 bytes (devType is followed by 4 bytes of padding). */
typedef struct UvcDevInst
{
    uintptr_t check;          /* camera: bitwise NOT of pDev; devType 6: the open HID descriptor; else 0 */
    VexloCamera* pDev;        /* camera handle (holds one reference); null for non-camera records */
    int devType;              /* enum UvcDevType */
    const VexloChar* devName; /* non-camera records: the device text; null for cameras */
} UvcDevInst;

/* Identification strings of a device, 356 bytes. Texts hold at most 30 characters, audioIntf up to
 * 32 and then carries no terminator: read it bounded by its size. */
typedef struct UvcDevInfo
{
    uint32_t manuFactureValid;
    uint32_t productValid;
    uint32_t serialValid;
    uint32_t videoIntfValid;
    uint32_t audioIntfValid;
    uint32_t vidPidBcdValid;
    uint32_t vid;
    uint32_t pid;
    uint32_t bcd;
    VexloChar manuFacture[32];
    VexloChar product[32];
    VexloChar serial[32];
    VexloChar videoIntf[32];
    VexloChar audioIntf[32];
} UvcDevInfo;

/* Firmware version word: bits 0-7 year - 2000, 8-13 month, 14-19 day, 20-25 hour, 26-31 minute.
 * Values of 4096 and below mean "no version". */
typedef uint32_t UvcFwVersion;

/* Receives the whole composed progress text of an upgrade and the caller's user value. */
typedef void (*UvcProgressCallback)(const VexloChar* text, void* user);

/* Length in characters (terminator included) of the buffers the caller passes. */
#define VEXLO_INFO_MSG_CHARS 66
#define VEXLO_VERSION_STR_CHARS 16

VEXLO_NODISCARD VEXLO_API int KT_UVC_Init(int reserved, const VexloChar* iniPath);
VEXLO_NODISCARD VEXLO_API int KT_UVC_Deinit(void);
VEXLO_NODISCARD VEXLO_API int KT_UVC_EnumDevice(void);
VEXLO_API unsigned char KT_UVC_GetDevCount(void);
VEXLO_NODISCARD VEXLO_API UvcDevInst* KT_UVC_GetDevInst(int index);
VEXLO_NODISCARD VEXLO_API int KT_UVC_SetUpdateAll(int flag);
VEXLO_NODISCARD VEXLO_API int KT_UVC_Upgrade(UvcDevInst* inst, const VexloChar* imagePath,
                                             UvcProgressCallback cb, const VexloChar* infoText, void* user);
VEXLO_NODISCARD VEXLO_API int KT_UVC_GetDevInfo(UvcDevInst* inst, UvcDevInfo* out);
VEXLO_NODISCARD VEXLO_API int KT_UVC_SetDevInfo(UvcDevInst* inst, const UvcDevInfo* info);
/* out must hold VEXLO_INFO_MSG_CHARS characters. which 1: the set task's text, else the get task's. */
VEXLO_API void KT_UVC_GetInfoMsg(int which, VexloChar* out);
VEXLO_NODISCARD VEXLO_API int KT_UVC_RebootDev(UvcDevInst* inst);
VEXLO_NODISCARD VEXLO_API int KT_UVC_SetSerial(UvcDevInst* inst, const VexloChar* serial);
VEXLO_API UvcFwVersion KT_UVC_GetFirmwareVersion(UvcDevInst* inst);
VEXLO_API UvcFwVersion KT_UVC_GetFileVersion(const VexloChar* imagePath);
/* out must hold VEXLO_VERSION_STR_CHARS characters. */
VEXLO_NODISCARD VEXLO_API int KT_UVC_VersionToStr(UvcFwVersion v, VexloChar* out);

#ifdef __cplusplus
}
#endif

#endif /* VEXLO_H */
