#pragma once
// Trellis, the USB camera SDK: records, codes and the exported functions.
//
// Records keep the field order and fixed-width types of the SDK's 32-bit layout, packed to 4 bytes as
// that layout was. A pointer or a window handle is a native field; where a record carries one, its
// reserved tail shrinks by the pointer's extra bytes so that the record keeps its size. Fields after a
// pointer sit later by those bytes (noted "32-bit layout"). Records without pointers keep their
// exact byte sizes (checked below).
#include <cstddef>
#include <cstdint>

#if defined(TRELLIS_BUILD)
#define TRELLIS_API __attribute__((visibility("default")))
#else
#define TRELLIS_API
#endif

// Extra bytes of a native pointer over the 32-bit layout (0 on 32-bit, 4 on 64-bit).
#define TRELLIS_PTR_EXTRA (sizeof(void*) - 4)

// ---------------------------------------------------------------------------------------------
// Error codes (USB_GetLastError)
enum UsbErrorCode : int32_t
{
    USB_NOERROR = 0,
    USB_ERR_NOT_INIT = 3,          // USB_Init was not called
    USB_ERR_DEVICE_OFFLINE = 7,    // the device of the login is unplugged
    USB_ERR_NOT_SUPPORT = 23,      // the device does not know the command or value
    USB_ERR_PARAMETER = 17,        // null or malformed argument
    USB_ERR_ORDER = 12,            // call out of order (e.g. private read without a read session)
    USB_ERR_ALLOC = 41,            // out of resources
    USB_ERR_BUF_SIZE = 43,         // record length does not match the command
    USB_ERR_USER_NOT_EXIST = 47,   // unknown login id
    USB_ERR_DEVICE_NOT_FOUND = 48, // no device matches the login request
    USB_ERR_CHANNEL = 49,          // unknown or foreign channel handle
    USB_ERR_FILE = 50,             // a file could not be created or written
    USB_ERR_INJECTED = 99          // default code of an injected test failure
};

// Device types of tagUSB_DEVICE_INFO::byDeviceType.
enum UsbDeviceType : uint8_t
{
    USB_DEVICE_TYPE_MICROPHONE = 4,
    USB_DEVICE_TYPE_CAMERA = 5
};

// Stream types.
enum UsbStreamType : int32_t
{
    USB_STREAM_PCM = 1,
    USB_STREAM_MJPEG = 101,
    USB_STREAM_H264 = 102,
    USB_STREAM_YUY2 = 103,
    USB_STREAM_NV12 = 104,
    USB_STREAM_PS_H264 = 201,
    USB_STREAM_PS_MJPEG = 202,
    USB_STREAM_PS_YUY2 = 203,
    USB_STREAM_PS_NV12 = 204,
    USB_STREAM_MP4 = 304 // the SDK's own recording
};

// Device configuration commands.
enum UsbConfigCommand : uint32_t
{
    USB_GET_VIDEO_CAP = 3001,    // 100 UsbVideoCap
    USB_GET_AUDIO_CAP = 3002,    // 100 UsbAudioParam (microphone)
    USB_GET_VIDEO_PARAM = 3003,  // UsbVideoParam
    USB_SET_VIDEO_PARAM = 3004,  // UsbVideoParam
    USB_GET_AUDIO_PARAM = 3005,  // UsbAudioParam (microphone)
    USB_SET_AUDIO_PARAM = 3006,  // UsbAudioParam (microphone)
    USB_SET_STREAM_PARAM = 3007, // UsbStreamParam
    USB_GET_ROTATE = 3009,       // UsbRotateParam
    USB_SET_ROTATE = 3010,       // UsbRotateParam
    USB_GET_PROPERTY_CAP = 3014, // UsbPropertyCap
    USB_GET_BRIGHTNESS = 3015,
    USB_SET_BRIGHTNESS = 3016,
    USB_GET_CONTRAST = 3017,
    USB_SET_CONTRAST = 3018,
    USB_GET_HUE = 3019,
    USB_SET_HUE = 3020,
    USB_GET_SATURATION = 3021,
    USB_SET_SATURATION = 3022,
    USB_GET_SHARPNESS = 3023,
    USB_SET_SHARPNESS = 3024,
    USB_GET_GAMMA = 3025,
    USB_SET_GAMMA = 3026,
    USB_GET_BACKLIGHT = 3027,
    USB_SET_BACKLIGHT = 3028,
    USB_GET_WHITE_BALANCE = 3029,
    USB_SET_WHITE_BALANCE = 3030,
    USB_GET_GAIN = 3031,
    USB_SET_GAIN = 3032,
    USB_SET_PRIVATE_MODE = 3034, // UsbPrivateParam: 0 idle, 0xFF read session, else the register to write
    USB_GET_ROLL = 3035,
    USB_SET_ROLL = 3036,
    USB_GET_TILT = 3037,
    USB_SET_TILT = 3038,
    USB_GET_PAN = 3039,
    USB_SET_PAN = 3040,
    USB_GET_PRIVATE_VALUE = 3041, // UsbPrivateParam: value of the selected register
    USB_SET_PRIVATE_VALUE = 3042, // UsbPrivateParam: value to write, or register to read
    USB_GET_ZOOM = 3043,
    USB_SET_ZOOM = 3044,
    USB_GET_EXPOSURE = 3045,
    USB_SET_EXPOSURE = 3046,
    USB_GET_IRIS = 3047,
    USB_SET_IRIS = 3048,
    USB_GET_FOCUS = 3049,
    USB_SET_FOCUS = 3050,
    USB_GET_LOW_LIGHT = 3051,
    USB_SET_LOW_LIGHT = 3052,
    USB_GET_MIC_VOLUME = 3053,
    USB_SET_MIC_VOLUME = 3054,
    USB_SET_OSD = 3100 // UsbOsdConfig
};

// Number of tagUSB_PROPERTY entries of the property block; entry k belongs to get command 3015 + 2k.
#define USB_PROPERTY_COUNT 24
#define USB_VIDEO_CAP_COUNT 100
#define USB_AUDIO_CAP_COUNT 100
#define USB_FRAME_RATE_COUNT 50

// Private parameter types 1..24 and the register ids that select them in the 3034/3042/3041 protocol.
#define USB_PRIVATE_TYPE_MIN 1
#define USB_PRIVATE_TYPE_MAX 24
#define USB_PRIVATE_MODE_IDLE 0x00
#define USB_PRIVATE_MODE_READ 0xFF
#define USB_PRIVATE_SELECT_END 0xFF

enum UsbPrivateId : uint8_t
{
    USB_PRIVATE_ID_WHITE_BALANCE = 0x84,  // type 1; calibration state 3 running, 4 done, other failure
    USB_PRIVATE_ID_PIC_MODE = 0x89,       // type 2
    USB_PRIVATE_ID_WDR = 0x80,            // type 3
    USB_PRIVATE_ID_MIRROR = 0x85,         // type 4
    USB_PRIVATE_ID_TYPE5 = 0x81,          // type 5
    USB_PRIVATE_ID_TYPE6 = 0x83,          // type 6
    USB_PRIVATE_ID_COLOR_GAMUT = 0x8D,    // type 7
    USB_PRIVATE_ID_TYPE8 = 0x8B,          // type 8
    USB_PRIVATE_ID_TYPE9 = 0x8C,          // type 9
    USB_PRIVATE_ID_PIC_RESET = 0x8E,      // type 10
    USB_PRIVATE_ID_CTRL_RESET = 0x8F,     // type 11
    USB_PRIVATE_ID_ANTI_FLICKER = 0x91,   // type 12
    USB_PRIVATE_ID_FOCUS_SENS = 0x93,     // type 13
    USB_PRIVATE_ID_UPGRADE = 0x92,        // type 14
    USB_PRIVATE_ID_AUDIO_RESET = 0x94,    // type 15
    USB_PRIVATE_ID_TYPE16 = 0x96,         // type 16
    USB_PRIVATE_ID_TYPE17 = 0x95,         // type 17
    USB_PRIVATE_ID_BEST_VIEW = 0x97,      // type 18
    USB_PRIVATE_ID_SPEAKER_FOLLOW = 0x98, // type 19
    USB_PRIVATE_ID_AI_RESET = 0x99,       // type 20
    USB_PRIVATE_ID_TYPE21 = 0x9A,         // type 21
    USB_PRIVATE_ID_TYPE22 = 0x9B,         // type 22
    USB_PRIVATE_ID_DEVICE_KIND = 0x9C,    // type 23
    USB_PRIVATE_ID_TYPE24 = 0x9D          // type 24
};

#pragma pack(push, 4)

// ---------------------------------------------------------------------------------------------
// Enumeration and login

typedef struct tagUSB_DEVICE_INFO
{
    uint32_t dwSize;         // 0: sizeof, filled by the SDK
    uint32_t dwIndex;        // 4: passed back in the login request
    uint32_t dwVID;          // 8
    uint32_t dwPID;          // 12
    char szManufacturer[32]; // 16
    char szDeviceName[32];   // 48: NUL-terminated, local 8-bit code page
    char szSerialNumber[48]; // 80: NUL-terminated; carries the private capability bits
    uint8_t byChannel;       // 128: handed back in preview, record and stream requests
    uint8_t byRes1;          // 129
    char szDevicePath[260];  // 130: NUL-terminated, zero-padded
    uint8_t byDeviceType;    // 390: UsbDeviceType
    uint8_t byRes2;          // 391
    uint32_t dwBCD;          // 392: bcdDevice
    char szParentId[64];     // 396: id of the USB parent device
    uint8_t byRes3[188];     // 460
} USB_DEVICE_INFO;

typedef struct UsbLoginRequest
{
    uint32_t dwSize;         // 0: 372
    uint32_t dwTimeout;      // 4: milliseconds (the plug-in passes 5000)
    uint32_t dwDevIndex;     // 8: dwIndex of the enumeration record
    uint32_t dwVID;          // 12
    uint32_t dwPID;          // 16
    char szUserName[48];     // 20: zero
    char szSerialNumber[48]; // 68: copied from the enumeration record
    uint8_t byLoginMode;     // 116: 1
    uint8_t byRes[255];      // 117
} UsbLoginRequest;

typedef struct UsbLoginResult
{
    uint32_t dwSize;       // 0: 356, set by the caller
    uint8_t byDeviceType;  // 4: UsbDeviceType of the logged-in device
    uint8_t byChannel;     // 5
    uint8_t byRes1[2];     // 6
    char szDeviceName[32]; // 8
    uint32_t dwBCD;        // 40
    uint8_t byRes2[312];   // 44
} UsbLoginResult;

// ---------------------------------------------------------------------------------------------
// Configuration descriptors (64 bytes each). A read passes an all-zero input descriptor, a write an
// all-zero output descriptor.

typedef struct UsbConfigInputInfo
{
    uint32_t dwRes1;         // 0
    uint32_t dwRes2;         // 4
    void* lpInBuffer;        // 8: record to write
    uint32_t dwInBufferSize; // 12 (32-bit layout): its length
    uint8_t byRes[48 - TRELLIS_PTR_EXTRA];
} UsbConfigInputInfo;

typedef struct UsbConfigOutputInfo
{
    void* lpOutBuffer;        // 0: buffer to read into
    uint32_t dwOutBufferSize; // 4 (32-bit layout): its length
    uint8_t byRes[56 - TRELLIS_PTR_EXTRA];
} UsbConfigOutputInfo;

// ---------------------------------------------------------------------------------------------
// Configuration records

typedef struct UsbVideoCap
{
    uint8_t byRes1;                            // 0
    int8_t byStreamType;                       // 1: UsbStreamType (101..104)
    uint8_t byRes2[2];                         // 2
    int32_t dwWidth;                           // 4
    int32_t dwHeight;                          // 8
    int32_t dwFrameRateNum;                    // 12: 0 ends the table
    int64_t llFrameRate[USB_FRAME_RATE_COUNT]; // 16: low 32 bits hold the rate
} UsbVideoCap;

typedef struct UsbVideoParam
{
    int32_t dwStreamType; // 0
    int32_t dwWidth;      // 4
    int32_t dwHeight;     // 8
    int32_t dwFrameRate;  // 12
    uint8_t byRes[140];   // 16
} UsbVideoParam;

typedef struct UsbAudioParam
{
    uint16_t wFormatTag;      // 0: 1 = PCM
    uint16_t nChannels;       // 2
    uint32_t nSamplesPerSec;  // 4
    uint32_t nAvgBytesPerSec; // 8: nonzero in every valid entry
    uint16_t nBlockAlign;     // 12
    uint16_t wBitsPerSample;  // 14
    uint32_t dwRes;           // 16
} UsbAudioParam;

typedef struct UsbStreamParam
{
    int32_t dwStreamType; // 0
    uint8_t byRes[8];     // 4
} UsbStreamParam;

typedef struct UsbRotateParam
{
    int32_t iRotate;    // 0: 0 none, 1, 2, -1
    uint8_t byRes[124]; // 4
} UsbRotateParam;

typedef struct tagUSB_PROPERTY
{
    int32_t lMin;     // 0
    int32_t lMax;     // 4
    int32_t lStep;    // 8
    int32_t lDefault; // 12
    uint8_t byMode;   // 16: 0 not adjustable, 3 automatic and manual, other manual only
    uint8_t byRes[7]; // 17
} USB_PROPERTY;

typedef struct UsbPropertyCap
{
    tagUSB_PROPERTY struProperty[USB_PROPERTY_COUNT]; // entry k: get command 3015 + 2k
    uint8_t byRes[8];
} UsbPropertyCap;

typedef struct tagUSB_VIDEO_PROPERTY
{
    int32_t lValue;    // 0
    uint8_t byMode;    // 4: 1 automatic, 2 manual
    uint8_t byRes[31]; // 5
} USB_VIDEO_PROPERTY;

typedef struct UsbPrivateParam
{
    int32_t lValue;    // 0
    uint8_t byRes[32]; // 4
} UsbPrivateParam;

typedef struct UsbOsdLine
{
    int32_t x;       // 0
    int32_t y;       // 4
    char szText[92]; // 8: NUL-terminated, local 8-bit code page
} UsbOsdLine;

#define USB_OSD_LINE_COUNT 2

typedef struct UsbOsdConfig
{
    uint8_t byEnable;                        // 0
    uint8_t byRes1[3];                       // 1
    uint16_t wLineCount;                     // 4
    uint16_t wRes2;                          // 6
    uint32_t dwPlaneWidth;                   // 8
    uint32_t dwPlaneHeight;                  // 12
    uint8_t byRes3[128];                     // 16
    UsbOsdLine struLine[USB_OSD_LINE_COUNT]; // 144
    uint8_t byRes4[4024];                    // 344
} UsbOsdConfig;

// ---------------------------------------------------------------------------------------------
// Channels: preview, stream callbacks, capture, recording

typedef struct UsbPreviewParam
{
    uint32_t dwSize;        // 0: sizeof
    uint32_t dwPreviewType; // 4: UsbStreamType 201..204
    uint32_t dwRes;         // 8
    uintptr_t hWnd;         // 12: native window id to draw into
    uint8_t byChannel;      // 16 (32-bit layout): byChannel of the device record
    uint8_t byRes[127 - TRELLIS_PTR_EXTRA];
} UsbPreviewParam;

typedef struct tagUSB_FRAME_INFO
{
    int32_t nTimeStamp;    // 0: milliseconds
    uint32_t dwStreamType; // 4: UsbStreamType of the frame
    uint32_t dwWidth;      // 8
    uint32_t dwHeight;     // 12
    uint32_t dwFrameRate;  // 16
    uint32_t dwRes1;       // 20
    uint32_t dwPacketType; // 24: 1 stream header
    uint32_t dwFrameNum;   // 28
    uint8_t* pBuffer;      // 32: the frame's data, valid during the callback only
    uint32_t dwBufSize;    // 36 (32-bit layout)
    uint8_t byRes[128 - TRELLIS_PTR_EXTRA];
} USB_FRAME_INFO;

typedef void (*UsbStreamDataCallBack)(int lHandle, tagUSB_FRAME_INFO* pFrameInfo, void* pUser);

typedef struct UsbStreamCallbackParam
{
    uint32_t dwSize;                        // 0: sizeof
    uint32_t dwStreamType;                  // 4: 101..104 for a camera, 1 for a microphone
    UsbStreamDataCallBack fnStreamCallBack; // 8
    void* pUser;                            // 12 (32-bit layout): handed back with every frame
    uint8_t byChannel;                      // 16 (32-bit layout): the device's byChannel, 1 for a microphone
    uint8_t byRes[127 - 2 * TRELLIS_PTR_EXTRA];
} UsbStreamCallbackParam;

#define USB_CAPTURE_BUFFER_SIZE (10 * 1024 * 1024)
#define USB_CAPTURE_MODE_BUFFER 1

typedef struct UsbCaptureParam
{
    uint32_t dwRes1;        // 0
    uint32_t dwCaptureMode; // 4: 1 = the picture is returned in the buffer
    uint8_t* pBuffer;       // 8: picture buffer
    uint32_t dwBufferSize;  // 12 (32-bit layout): its size
    uint32_t dwPicLength;   // 16 (32-bit layout): filled by the SDK
    char szFilePath[256];   // 20 (32-bit layout): NUL-terminated
    uint8_t byRes[32 - TRELLIS_PTR_EXTRA];
} UsbCaptureParam;

typedef struct UsbRecordParam
{
    uint32_t dwSize;       // 0: 396
    uint32_t dwStreamType; // 4: 304
    uint8_t byChannel;     // 8
    uint8_t byRes1[3];     // 9
    char szFilePath[256];  // 12: NUL-terminated, the ".mp4" file the SDK writes
    uint8_t byRes2[128];   // 268
} UsbRecordParam;

// Where a running recording stands (USB_GetRecordState).
typedef struct UsbRecordState
{
    uint32_t dwSize;      // 0: sizeof, set by the caller
    uint8_t byFullDisk;   // 4: 1 once a full disk ended the recording; the file keeps what came before
    uint8_t byRes1[3];    // 5
    int64_t llRecordedMs; // 8: the time of video the file holds, in milliseconds
    uint8_t byRes2[16];   // 16
} UsbRecordState;

#pragma pack(pop)

static_assert(sizeof(tagUSB_DEVICE_INFO) == 648, "device information is 648 bytes");
static_assert(offsetof(tagUSB_DEVICE_INFO, dwIndex) == 4, "dwIndex at 4");
static_assert(offsetof(tagUSB_DEVICE_INFO, szDeviceName) == 48, "name at 48");
static_assert(offsetof(tagUSB_DEVICE_INFO, szSerialNumber) == 80, "serial at 80");
static_assert(sizeof(tagUSB_DEVICE_INFO::szSerialNumber) == 48, "serial is 48 bytes");
static_assert(offsetof(tagUSB_DEVICE_INFO, byChannel) == 128, "channel byte at 128");
static_assert(offsetof(tagUSB_DEVICE_INFO, szDevicePath) == 130, "path at 130");
static_assert(offsetof(tagUSB_DEVICE_INFO, byDeviceType) == 390, "type at 390");
static_assert(offsetof(tagUSB_DEVICE_INFO, dwBCD) == 392, "bcd at 392");
static_assert(sizeof(UsbLoginRequest) == 372, "login request is 372 bytes");
static_assert(offsetof(UsbLoginRequest, szSerialNumber) == 68, "serial at 68");
static_assert(offsetof(UsbLoginRequest, byLoginMode) == 116, "login mode at 116");
static_assert(sizeof(UsbLoginResult) == 356, "login result is 356 bytes");
static_assert(sizeof(UsbConfigInputInfo) == 64, "input descriptor is 64 bytes");
static_assert(sizeof(UsbConfigOutputInfo) == 64, "output descriptor is 64 bytes");
static_assert(sizeof(UsbVideoCap) == 416, "video capability is 416 bytes");
static_assert(offsetof(UsbVideoCap, llFrameRate) == 16, "frame rates at 16");
static_assert(sizeof(UsbVideoCap) * USB_VIDEO_CAP_COUNT == 41600, "capability table is 41,600 bytes");
static_assert(sizeof(UsbVideoParam) == 156, "video parameters are 156 bytes");
static_assert(sizeof(UsbAudioParam) == 20, "audio parameters are 20 bytes");
static_assert(sizeof(UsbAudioParam) * USB_AUDIO_CAP_COUNT == 2000, "audio table is 2,000 bytes");
static_assert(sizeof(UsbStreamParam) == 12, "stream record is 12 bytes");
static_assert(sizeof(UsbRotateParam) == 128, "rotation record is 128 bytes");
static_assert(sizeof(tagUSB_PROPERTY) == 24, "property capability is 24 bytes");
static_assert(sizeof(UsbPropertyCap) == 584, "property block is 584 bytes");
static_assert(sizeof(tagUSB_VIDEO_PROPERTY) == 36, "property is 36 bytes");
static_assert(sizeof(UsbPrivateParam) == 36, "private record is 36 bytes");
static_assert(sizeof(UsbOsdLine) == 100, "OSD line is 100 bytes");
static_assert(offsetof(UsbOsdConfig, struLine) == 144, "OSD lines at 144");
static_assert(sizeof(UsbOsdConfig) == 4368, "OSD record is 4,368 bytes");
static_assert(sizeof(UsbCaptureParam) == 308, "capture record keeps 308 bytes");
static_assert(offsetof(UsbCaptureParam, pBuffer) == 8, "capture buffer at 8");
static_assert(offsetof(UsbPreviewParam, hWnd) == 12, "window at 12");
static_assert(offsetof(UsbStreamCallbackParam, fnStreamCallBack) == 8, "callback at 8");
static_assert(offsetof(tagUSB_FRAME_INFO, pBuffer) == 32, "frame data at 32");
static_assert(sizeof(UsbRecordParam) == 396, "recording request is 396 bytes");
static_assert(sizeof(UsbRecordState) == 32, "recording state is 32 bytes");
static_assert(offsetof(UsbRecordState, llRecordedMs) == 8, "recorded time at 8");
static_assert(sizeof(UsbPreviewParam) == 144, "preview request keeps 144 bytes");
static_assert(sizeof(UsbStreamCallbackParam) == 144, "stream request keeps 144 bytes");
static_assert(sizeof(tagUSB_FRAME_INFO) == 168, "frame record keeps 168 bytes");

// ---------------------------------------------------------------------------------------------
// Exported functions. Status results are nonzero on success; handles and login ids are >= 0 on
// success and -1 on failure. After every failure USB_GetLastError (per thread) tells why.

// A dropped result hides a failure: callers check it, or cast it to void saying why.
#if defined(__cplusplus) && __cplusplus >= 201703L
#define TRELLIS_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define TRELLIS_NODISCARD __attribute__((warn_unused_result))
#else
#define TRELLIS_NODISCARD
#endif

extern "C" {

TRELLIS_NODISCARD TRELLIS_API int USB_Init(void);
TRELLIS_NODISCARD TRELLIS_API int USB_Cleanup(void);
// level 0..5 (3 = info), folder for the SDK's own log, autoDelete nonzero to keep one file per run.
TRELLIS_NODISCARD TRELLIS_API int USB_SetLogToFile(int level, const char* logDir, int autoDelete);
TRELLIS_API int USB_GetLastError(void);

TRELLIS_NODISCARD TRELLIS_API int USB_GetDeviceCount(void);
// *pbyFlag == 1: count cameras and microphones.
TRELLIS_NODISCARD TRELLIS_API int USB_GetDeviceCountEx(uint8_t* pbyFlag);
TRELLIS_NODISCARD TRELLIS_API int USB_EnumDevices(int count, tagUSB_DEVICE_INFO* pDevices);

TRELLIS_NODISCARD TRELLIS_API int USB_Login(UsbLoginRequest* pRequest, UsbLoginResult* pResult);
TRELLIS_NODISCARD TRELLIS_API int USB_Logout(int lUserID);

TRELLIS_NODISCARD TRELLIS_API int USB_GetDeviceConfig(int lUserID, uint32_t dwCommand,
                                                      UsbConfigInputInfo* pInput,
                                                      UsbConfigOutputInfo* pOutput);
TRELLIS_NODISCARD TRELLIS_API int USB_SetDeviceConfig(int lUserID, uint32_t dwCommand,
                                                      UsbConfigInputInfo* pInput,
                                                      UsbConfigOutputInfo* pOutput);

// Channels. A handle belongs to the login that started it.
TRELLIS_NODISCARD TRELLIS_API int USB_StartPreview(int lUserID, UsbPreviewParam* pParam);
TRELLIS_NODISCARD TRELLIS_API int USB_GetPlayerPort(int lUserID, int lPreviewHandle);
TRELLIS_NODISCARD TRELLIS_API int USB_StartStreamCallback(int lUserID, UsbStreamCallbackParam* pParam);
TRELLIS_NODISCARD TRELLIS_API int USB_StartRecord(int lUserID, UsbRecordParam* pParam);
TRELLIS_NODISCARD TRELLIS_API int USB_Capture(int lUserID, UsbCaptureParam* pParam);
// Once it returns nonzero, no callback of the channel runs again.
TRELLIS_NODISCARD TRELLIS_API int USB_StopChannel(int lUserID, int lHandle);
// The state of a recording of USB_StartRecord until it is stopped; cheap and thread-safe, for polling
// while it runs. A recording that a full disk ended writes nothing more; its stop keeps the file.
TRELLIS_NODISCARD TRELLIS_API int USB_GetRecordState(int lUserID, int lRecordHandle, UsbRecordState* pState);

} // extern "C"
