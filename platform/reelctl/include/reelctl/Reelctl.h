#pragma once
// The player library: what it does to the live preview of a player port (the port USB_GetPlayerPort
// gave). The plug-in loads it at run time from the program folder's "Reelctl" folder and finds these
// functions by name; nothing links against it.
//
// Every function answers 1 for success and 0 for failure; Reelo_GetLastError(port) then tells why.
// A port is only valid while its preview runs: settings made on it end with the preview.
//
// Records without pointers keep their exact byte size (checked below); a pointer is a native field.
#include <cstddef>
#include <cstdint>

#if defined(REELCTL_BUILD)
#define REELCTL_API __attribute__((visibility("default")))
#else
#define REELCTL_API
#endif

// A dropped result hides a failure: callers check it, or cast it to void saying why.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define REELCTL_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define REELCTL_NODISCARD __attribute__((warn_unused_result))
#else
#define REELCTL_NODISCARD
#endif

extern "C" {

enum ReeloError
{
    REELO_ERR_OK = 0,
    REELO_ERR_PARAMETER = 1,   // null record, bad size or value
    REELO_ERR_NO_PORT = 2,     // no running preview has that port
    REELO_ERR_BAD_PICTURE = 3, // the picture bytes are not a picture of the format given
    REELO_ERR_NO_MEMORY = 4
};

// Pixel formats of an overlay picture (its third picture int).
enum ReeloPictureFormat
{
    REELO_PIC_ENCODED = 0, // an image file's bytes (PNG, JPEG, BMP); width and height are read from it
    REELO_PIC_BGRA32 = 1,  // width x height pixels of blue, green, red, alpha
    REELO_PIC_BGR24 = 2    // width x height pixels of blue, green, red, rows without padding
};

// The picture of Reelo_OverlayPicture.
typedef struct REELO_PICTURE
{
    const uint8_t* pData; // the picture bytes; read during the call only
    uint32_t nLength;     // bytes at pData
    int32_t nWidth;       // pixels (raw formats)
    int32_t nHeight;
    int32_t nFormat; // ReeloPictureFormat
} REELO_PICTURE;

// Where and how the picture lies over the preview. The area is given in fractions of the preview
// (0..1) and clipped to it; an area without width or height removes the overlay.
typedef struct REELO_PLACEMENT
{
    int32_t nLayer;        // one overlay per port: not used
    int32_t nTransparency; // 0 opaque .. 100 invisible (clamped)
    float fLeft;
    float fTop;
    float fWidth;
    float fHeight;
} REELO_PLACEMENT;
static_assert(sizeof(REELO_PLACEMENT) == 24, "placement record is 24 bytes");

// The stream-open record of the player's own stream input (kept for its layout; the camera SDK draws
// the previews itself).
typedef struct REELO_STREAM_OPEN
{
    uintptr_t hWnd;
    uint32_t dwRes;
    const uint8_t* pHeader;
    uint32_t dwHeaderLength;
    uint32_t dwBufferSize; // 6 MiB
    uint32_t dwFrameRate;  // 15
} REELO_STREAM_OPEN;

// One frame handed to a frame-processing callback: BGRA pixels that may be changed in place.
typedef struct REELO_FU_FRAME
{
    uint8_t* pData;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStride; // bytes per row
    int32_t nRes;
} REELO_FU_FRAME;

// Called on the preview's stream thread with every frame of the port, the user pointer and the value
// given at registration. The result is not used.
typedef int (*ReeloFuProcessFrameCallBack)(REELO_FU_FRAME* frame, void* user, int value);

// Skin effects of Reelo_FU_SetFaceBeautyEffect; levels 0..100.
typedef struct FuBeautyParam
{
    int32_t iWhiten;           // 0
    int32_t iRed;              // 4
    int32_t iSharpen;          // 8
    int32_t iEyeBright;        // 12
    int32_t iToothWhiten;      // 16
    int32_t iRemovePouch;      // 20
    int32_t iRemoveNasolabial; // 24
    int32_t iBuff;             // 28: skin smoothing
    int32_t iBuffMode;         // 32: 0
    int32_t iBuffRadius;       // 36: 4
    int32_t iBuffEnable;       // 40: 1
    int32_t iRes[9];           // 44
} FuBeautyParam;
static_assert(sizeof(FuBeautyParam) == 80, "skin record is 80 bytes");
static_assert(offsetof(FuBeautyParam, iBuff) == 28, "buff level at 28");
static_assert(offsetof(FuBeautyParam, iBuffEnable) == 40, "buff switch at 40");

// Face-shape effects of Reelo_FU_SetFaceShapeEffect; levels 0..100.
typedef struct FuShapeParam
{
    int32_t iShapeMode;   // 0: 0, or 4 once a detailed level was set
    int32_t iIntensity;   // 4: 100
    int32_t iCheekThin;   // 8
    int32_t iBigEye;      // 12
    int32_t iRes1[2];     // 16
    int32_t iNose;        // 24
    int32_t iMouth;       // 28
    int32_t iCheekV;      // 32
    int32_t iCheekNarrow; // 36
    int32_t iRes2;        // 40
    int32_t iCheekBones;  // 44
    int32_t iLowerJaw;    // 48
    int32_t iRes3[3];     // 52
    int32_t iLongNose;    // 64
    int32_t iRes4;        // 68
    int32_t iSmile;       // 72
    int32_t iEyeCircle;   // 76
    int32_t iRes5[14];    // 80
} FuShapeParam;
static_assert(sizeof(FuShapeParam) == 136, "shape record is 136 bytes");
static_assert(offsetof(FuShapeParam, iCheekBones) == 44, "cheek bones at 44");
static_assert(offsetof(FuShapeParam, iLongNose) == 64, "long nose at 64");
static_assert(offsetof(FuShapeParam, iEyeCircle) == 76, "eye circle at 76");

// Filter of Reelo_FU_SetFilterEffect.
typedef struct FuFilterParam
{
    int32_t iFilterId; // 0: 0 none, 1..10
    int32_t iLevel;    // 4: 0..100
    int32_t iVariant;  // 8
    int32_t iRes[2];   // 12
} FuFilterParam;
static_assert(sizeof(FuFilterParam) == 20, "filter record is 20 bytes");

REELCTL_NODISCARD REELCTL_API unsigned char Reelo_OverlayPicture(int port, const REELO_PICTURE* picture,
                                                                 const REELO_PLACEMENT* placement);
REELCTL_API int Reelo_GetLastError(int port);
// A null callback removes the registration.
REELCTL_NODISCARD REELCTL_API unsigned char
Reelo_Fu_SetFuProcessFrameCallBack(int port, ReeloFuProcessFrameCallBack callBack, void* user, int value);

REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFaceBeautyEnable(int port, int enable);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetLightMakeupEnable(int port, int enable);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFaceBeautyEffect(int port,
                                                                         const FuBeautyParam* param);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFaceShapeEffect(int port, const FuShapeParam* param);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFilterEffect(int port, const FuFilterParam* param);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetMakeupEffects(int port, int makeupId, int level);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFaceBeautyEffectsDefault(int port);
REELCTL_NODISCARD REELCTL_API unsigned char Reelo_FU_SetFaceShapeEffectsDefault(int port);

} // extern "C"
